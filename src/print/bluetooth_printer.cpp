#include "print/bluetooth_printer.h"

#include "print/print_error.h"

#include <QPointer>
#include <utility>

namespace printchannel {

QString BluetoothPrinter::name() const {
    const BluetoothPrintingLayer& layer = _bluetooth->printingLayer();
    for (const PairedDevice& device : layer.scanList()) {
        if (device.macAddress == _address)
            return printerLabel(device.name, _address);
    }
    return _address;
}

QCoro::Task<SendResult> BluetoothPrinter::send(ReceiptBytes bytes) {
    co_await _link->acquire();
    FifoGateSlot link(_link);
    const QPointer<BluetoothService> bluetooth(_bluetooth);
    const QString address = _address;
    if (bluetooth->printingLayer().connectedAddress() != address) {
        const QCoro::Task<bool> connecting = bluetooth->connectToDevice(address);
        const bool connected = co_await connecting;
        if (!bluetooth)
            throw BluetoothPrintError("The Bluetooth service has gone away.");
        // Nothing was sent: the receipt can wait until the printer is in reach again.
        if (!connected)
            throw PrinterNotReadyError("Bluetooth printer \"" + name().toStdString() +
                                           "\" could not be connected.",
                                       QStringLiteral("could not be connected"));
    }
    // Made before it is awaited: g++ 12 mishandles temporaries inside a co_await expression.
    const QCoro::Task<void> printing = bluetooth->print(std::move(bytes));
    co_await printing;
    co_return SendResult{};
}

}  // namespace printchannel
