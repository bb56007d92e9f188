#pragma once

#include "async/fifo_gate.h"
#include "devices/bluetooth/bluetooth_service.h"
#include "print/printer_sink.h"

namespace printchannel {

// A Bluetooth LE printer by its address, as a place for receipts. A receipt for a printer that is
// not the connected one connects it first.
class BluetoothPrinter : public PrinterSink {
public:
    // `link` is shared by every Bluetooth printer: the process holds one connection, so one
    // receipt at a time goes over it.
    BluetoothPrinter(BluetoothService& bluetooth, QString address, FifoGate& link)
        : _bluetooth(&bluetooth), _address(std::move(address)), _link(&link) {}

    QString transport() const override { return QStringLiteral("bluetooth"); }
    // The device's address, after its advertised name when the last scan saw one.
    QString name() const override;
    QCoro::Task<SendResult> send(ReceiptBytes bytes) override;

private:
    BluetoothService* _bluetooth;
    QString _address;
    FifoGate* _link;
};

}  // namespace printchannel
