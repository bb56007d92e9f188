#pragma once

#include "devices/bluetooth/bluetooth_service.h"
#include "print/printer_sink.h"

namespace printchannel {

// The connected Bluetooth LE printer, as a place for receipts.
class BluetoothPrinter : public PrinterSink {
public:
    explicit BluetoothPrinter(BluetoothService& bluetooth) : _bluetooth(&bluetooth) {}

    BluetoothService& service() const { return *_bluetooth; }

    QString transport() const override { return QStringLiteral("bluetooth"); }
    // The connected device's address, after its advertised name when the last scan saw one.
    QString name() const override;
    QCoro::Task<bool> isReady() override;
    QCoro::Task<void> send(ReceiptBytes bytes) override;

private:
    BluetoothService* _bluetooth;
};

}  // namespace printchannel
