#include "print/bluetooth_printer.h"

#include <utility>

namespace printchannel {

QString BluetoothPrinter::name() const {
    const BluetoothPrintingLayer& layer = _bluetooth->printingLayer();
    const QString address = layer.connectedAddress();
    QString name = address;
    for (const PairedDevice& device : layer.scanList()) {
        if (device.macAddress == address && !device.name.isEmpty())
            name = device.name + QStringLiteral(" (") + address + QLatin1Char(')');
    }
    return name;
}

QCoro::Task<bool> BluetoothPrinter::isReady() {
    return _bluetooth->isConnected();
}

QCoro::Task<void> BluetoothPrinter::send(ReceiptBytes bytes) {
    return _bluetooth->print(std::move(bytes));
}

}  // namespace printchannel
