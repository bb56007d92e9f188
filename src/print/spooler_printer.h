#pragma once

#include "async/fifo_gate.h"
#include "devices/spooler_service/spooler_service.h"
#include "print/printer_sink.h"

namespace printchannel {

// One queue of the spooler, as a place for receipts.
class SpoolerPrinter : public PrinterSink {
public:
    SpoolerPrinter(SpoolerService& spooler, QString queue)
        : _spooler(&spooler), _queue(std::move(queue)) {}

    QString transport() const override { return QStringLiteral("spooler"); }
    // The queue's name with invisible and direction characters written out.
    QString name() const override;
    // A stopped queue, or one that refuses jobs, is sent nothing: PrinterNotReadyError.
    QCoro::Task<SendResult> send(ReceiptBytes bytes) override;

private:
    SpoolerService* _spooler;
    QString _queue;
    FifoGate _asking{1};  // the queue's state is asked for one receipt at a time
};

}  // namespace printchannel
