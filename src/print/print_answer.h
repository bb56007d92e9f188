#pragma once

#include <QJsonObject>
#include <QString>
#include <chrono>
#include <optional>

#include "print/print_error.h"
#include "print/print_service.h"

namespace printchannel {

// Why a page's print did not end in a receipt, as the page reads it in Error.code.
enum class PrintAnswerCode {
    invalidMessage,  // "invalid-message": the message cannot be read, or holds nothing to print
    noPrinter,       // "no-printer": the printer sheet was closed without a pick
    printerFailed,   // "printer-failed": the printer, or the road to it, did not print it
    timeout,         // "timeout": no end within the bound; the receipt may still print later
    canceled,        // "canceled": the receipt's job was canceled, or PrintChannel closed, first
};

// The code as the page reads it ("invalid-message", "no-printer", …).
QString codeName(PrintAnswerCode code);

// What the page learns of one print: a value to resolve with, or a code and the "Print Error"
// text to reject with. Every outcome and failure of the print service maps here, and nowhere
// else.
struct PrintAnswer {
    std::optional<PrintAnswerCode> code;  // none: the print succeeded
    QString message;                      // the failure's text; empty on success
    QJsonObject value;                    // what the promise resolves with

    // {"ok": true, "value": {…}} or {"ok": false, "code": "…", "message": "…"}.
    QJsonObject toJson() const;

    static PrintAnswer of(const PrintOutcome& outcome);
    // A failure before the message was read is the message's fault; after it, the printer's; a
    // cancel is neither.
    static PrintAnswer of(const PrintError& failure);
    static PrintAnswer failed(PrintAnswerCode code, QString message);
    // The bound ran out before the print ended.
    static PrintAnswer timedOut(std::chrono::milliseconds bound);
};

}  // namespace printchannel
