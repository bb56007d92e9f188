#pragma once

#include <QString>
#include <QThreadPool>

#include <optional>
#include <string>

#include <QCoro/QCoroTask>

#include "devices/serial/device_address.h"
#include "devices/serial/device_transport.h"
#include "print/printer_sink.h"

namespace printchannel {

// A receipt printer attached to this machine on a serial port or on USB (the kernel's printer
// driver), printed to straight from its device. The blocking transport runs on a worker thread of
// its own, one job at a time, so that receipts keep the order they were sent in.
class AttachedPrinter : public PrinterSink {
public:
    explicit AttachedPrinter(SerialPort port, DevicePrinterTimings timings = {});
    // A USB printer is looked up under `sysfsRoot` each time it is used: it may be plugged in
    // later, or into another socket.
    explicit AttachedPrinter(UsbPrinterId id, DevicePrinterTimings timings = {},
                             std::string sysfsRoot = "/sys");
    ~AttachedPrinter() override;

    QString transport() const override;
    // The serial device, or "usb:VENDOR:PRODUCT[:SERIAL]".
    QString name() const override;
    // Sends the receipt after the printer's state allowed it. Throws PrinterNotReadyError when
    // nothing was sent because the printer is not plugged in or its state refuses receipts (the
    // receipt can wait for it), PrintError otherwise; the texts name the printer.
    QCoro::Task<SendResult> send(ReceiptBytes bytes) override;
    // The bytes whatever the printer's state: a drawer pulse needs no paper.
    QCoro::Task<SendResult> sendAnyState(ReceiptBytes bytes) override;
    // The printer's state, read in the printer's line. Throws PrintError when it cannot be
    // opened.
    QCoro::Task<PrinterState> readState(DevicePrinterTimings timings);

private:
    QCoro::Task<SendResult> _send(ReceiptBytes bytes, StateGate gate);
    std::optional<SerialPort> _port;
    std::optional<UsbPrinterId> _usb;
    std::string _sysfsRoot;
    DevicePrinterTimings _timings;
    // Last, so that it goes first: its destructor waits for the running job.
    QThreadPool _line;
};

}  // namespace printchannel
