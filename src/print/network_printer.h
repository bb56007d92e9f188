#pragma once

#include <QString>
#include <QThreadPool>

#include <QCoro/QCoroTask>

#include "devices/network/network_address.h"
#include "devices/network/network_transport.h"
#include "print/printer_sink.h"

namespace printchannel {

// One receipt printer on the network (raw TCP, port 9100), as a place for receipts. The blocking
// transport runs on a worker thread of its own, one job at a time, so that the printer gets one
// connection at a time and its receipts in the order they were sent.
class NetworkPrinter : public PrinterSink {
public:
    // `name` (may be empty) is what the user calls the printer.
    explicit NetworkPrinter(NetworkAddress address, QString name = {},
                            NetworkPrinterTimings timings = {});
    ~NetworkPrinter() override;

    QString transport() const override { return QStringLiteral("network"); }
    // "NAME (ADDRESS)", or the address alone.
    QString name() const override;
    // Sends the receipt after the printer's state allowed it. Throws PrintError with the
    // transport's text (naming the printer) when it did not print.
    // Its note is "paper near end" or "state unknown" when the receipt printed so.
    QCoro::Task<SendResult> send(ReceiptBytes bytes) override;
    // The bytes whatever the printer's state: a drawer pulse needs no paper.
    QCoro::Task<SendResult> sendAnyState(ReceiptBytes bytes) override;

    // The printer's state, read over a connection of its own in the printer's line. Throws
    // PrintError when it cannot be reached.
    QCoro::Task<PrinterState> readState();
    // The same with timings of the caller's.
    QCoro::Task<PrinterState> readState(NetworkPrinterTimings timings);

private:
    QCoro::Task<SendResult> _send(ReceiptBytes bytes, StateGate gate);
    NetworkAddress _address;
    QString _name;
    NetworkPrinterTimings _timings;
    // Last, so that it goes first: its destructor waits for the running job.
    QThreadPool _line;
};

// The state of the printer at `address` for someone who has no NetworkPrinter for it yet (the
// printer sheet): read on a worker thread, so the UI loop never waits, within the timings' bounds.
// Throws PrintError with the transport's text (naming the printer) when it cannot be reached.
QCoro::Task<PrinterState> readNetworkPrinterStateOffThread(NetworkAddress address, QString name,
                                                           NetworkPrinterTimings timings = {});

}  // namespace printchannel
