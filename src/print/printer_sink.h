#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include "receipt/receipt_bytes.h"

namespace printchannel {

// Somewhere a composed receipt can go: a printer of the spooler, a Bluetooth printer, the preview
// window. The print service routes to the first one that is ready.
class PrinterSink {
public:
    virtual ~PrinterSink() = default;

    // The kind of printer as the print log names it ("usb", "bluetooth").
    virtual QString transport() const = 0;
    // The printer as the print log names it; empty when there is none at the moment.
    virtual QString name() const = 0;

    // True when a receipt sent now has a printer to go to.
    virtual QCoro::Task<bool> isReady() = 0;

    // Hands the receipt over and completes when the printer has taken it. Throws, with a text
    // for the user, when it has not.
    virtual QCoro::Task<void> send(ReceiptBytes bytes) = 0;
};

}  // namespace printchannel
