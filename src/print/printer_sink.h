#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include "receipt/receipt_bytes.h"

namespace printchannel {

// What a printer said of a receipt that it took.
struct SendResult {
    // Its word for the print log ("paper near end", "state unknown"); empty when it has none.
    QString note;
};

// Somewhere a composed receipt can go: a queue of the spooler, a Bluetooth printer, a network
// printer, the preview window.
class PrinterSink {
public:
    virtual ~PrinterSink() = default;

    // The kind of printer as the print log names it ("spooler", "bluetooth", "network", "preview").
    virtual QString transport() const = 0;
    // The printer as the print log and the user read it.
    virtual QString name() const = 0;

    // Hands the receipt over and completes when the printer has taken it. Receipts sent to one
    // printer leave in the order of the calls. Throws, with a text for the user, when it has not.
    // The result travels with the completion: the sink may be gone once the caller reads it.
    virtual QCoro::Task<SendResult> send(ReceiptBytes bytes) = 0;

    // Hands over bytes that need no paper (a drawer pulse): a printer that reports its state
    // takes them whatever it says, in the same order as receipts. Where the printer reports no
    // such state, the same as send().
    virtual QCoro::Task<SendResult> sendAnyState(ReceiptBytes bytes) {
        return send(std::move(bytes));
    }
};

}  // namespace printchannel
