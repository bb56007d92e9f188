#include "print/bluetooth_printer.h"

#include <utility>

namespace printchannel {

QString BluetoothPrinter::name() const {
    const BluetoothPrintingLayer& layer = _bluetooth->printingLayer();
    const QString address = layer.connectedAddress();
    for (const PairedDevice& device : layer.scanList()) {
        if (device.macAddress == address)
            return printerLabel(device.name, address);
    }
    return address;
}

QCoro::Task<bool> BluetoothPrinter::isReady() {
    return _bluetooth->isConnected();
}

QCoro::Task<void> BluetoothPrinter::send(ReceiptBytes bytes) {
    return _bluetooth->print(std::move(bytes));
}

}  // namespace printchannel
