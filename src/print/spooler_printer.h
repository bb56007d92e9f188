#pragma once

#include "devices/usb/usb_service.h"
#include "print/printer_sink.h"

namespace printchannel {

// The printer selected in the spooler, as a place for receipts.
class SpoolerPrinter : public PrinterSink {
public:
    explicit SpoolerPrinter(UsbService& usb) : _usb(&usb) {}

    UsbService& service() const { return *_usb; }

    QString transport() const override { return QStringLiteral("usb"); }
    QString name() const override;
    QCoro::Task<bool> isReady() override;
    QCoro::Task<void> send(ReceiptBytes bytes) override;

private:
    UsbService* _usb;
};

}  // namespace printchannel
