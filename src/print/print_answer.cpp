/*
 * Turns how a print ended into the answer a page reads. of() maps a PrintOutcome or a PrintError
 * to either a value or a code with its text, while failed() and timedOut() build failures
 * directly. toJson() writes one of two shapes, chosen by whether a code is set, using codeName()
 * for the code's string.
 */
#include "print/print_answer.h"

#include <utility>

namespace printchannel {

QString codeName(PrintAnswerCode code) {
    switch (code) {
        case PrintAnswerCode::invalidMessage:
            return QStringLiteral("invalid-message");
        case PrintAnswerCode::noPrinter:
            return QStringLiteral("no-printer");
        case PrintAnswerCode::printerFailed:
            return QStringLiteral("printer-failed");
        case PrintAnswerCode::timeout:
            return QStringLiteral("timeout");
        case PrintAnswerCode::canceled:
            return QStringLiteral("canceled");
    }
    // A value outside the named cases falls past the switch and reads as a printer failure.
    return QStringLiteral("printer-failed");
}

QJsonObject PrintAnswer::toJson() const {
    // A set code means failure: the value object is left out, even if filled.
    if (code)
        return {{QStringLiteral("ok"), false},
                {QStringLiteral("code"), codeName(*code)},
                {QStringLiteral("message"), message}};
    return {{QStringLiteral("ok"), true}, {QStringLiteral("value"), value}};
}

PrintAnswer PrintAnswer::failed(PrintAnswerCode code, QString message) {
    PrintAnswer answer;
    answer.code = code;
    answer.message = std::move(message);
    return answer;
}

PrintAnswer PrintAnswer::of(const PrintOutcome& outcome) {
    switch (outcome.status) {
        case PrintOutcome::Status::noPrinter:
            return failed(PrintAnswerCode::noPrinter, QString::fromUtf8(noPrinterText));
        case PrintOutcome::Status::empty:
            return failed(PrintAnswerCode::invalidMessage,
                          QStringLiteral("The message holds nothing to print."));
        case PrintOutcome::Status::printed:
        case PrintOutcome::Status::previewed:
            break;
    }
    PrintAnswer answer;
    // Only printed and previewed reach here. Printer and order are omitted when empty, while role
    // and copies are always present.
    const bool printed = outcome.status == PrintOutcome::Status::printed;
    answer.value.insert(QStringLiteral("status"),
                        printed ? QStringLiteral("printed") : QStringLiteral("previewed"));
    if (!outcome.printer.isEmpty())
        answer.value.insert(QStringLiteral("printer"), outcome.printer);
    answer.value.insert(QStringLiteral("role"), outcome.role);
    if (!outcome.order.isEmpty())
        answer.value.insert(QStringLiteral("order"), outcome.order);
    answer.value.insert(QStringLiteral("copies"), outcome.copies);
    return answer;
}

PrintAnswer PrintAnswer::of(const PrintError& failure) {
    const auto* receipt = dynamic_cast<const ReceiptPrintError*>(&failure);
    // Staff cancels count here too, since StaffCanceledError derives from PrintCanceledError.
    const bool canceled = (receipt && receipt->canceled()) ||
                          dynamic_cast<const PrintCanceledError*>(&failure) != nullptr;
    // A ReceiptPrintError means the message was read, so an uncanceled one blames the printer. Any
    // other uncanceled PrintError blames the message.
    const PrintAnswerCode code = canceled  ? PrintAnswerCode::canceled
                                 : receipt ? PrintAnswerCode::printerFailed
                                           : PrintAnswerCode::invalidMessage;
    return PrintAnswer::failed(code, failure.text());
}

PrintAnswer PrintAnswer::timedOut(std::chrono::milliseconds bound) {
    // Rounds up to whole seconds: 1500 ms gives 2, 1000 ms gives 1, 1 ms gives 1.
    const auto seconds = (bound.count() + 999) / 1000;
    return failed(PrintAnswerCode::timeout,
                  QStringLiteral("The printer has not confirmed the receipt within %1 seconds; it "
                                 "may still print.")
                      .arg(seconds));
}

}  // namespace printchannel
