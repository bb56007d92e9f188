#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>

#include "print/print_log.h"
#include "print/printer_sink.h"
#include "receipt/customer.h"
#include "receipt/order.h"
#include "receipt/receipt_bytes.h"

namespace printchannel {

// The print path: turns one posted message into a receipt on a printer. It parses the message,
// picks the first ready printer (else asks the caller's chooser), composes, sends and writes the
// print log's line. Every failure reaches the caller as a PrintError.
class PrintService {
public:
    // Composes one receipt; buildReceipt unless a test supplies another.
    using ReceiptComposer =
        std::function<ReceiptBytes(const std::optional<Customer>&, const std::optional<Order>&)>;

    // Asked when no printer is ready: the printer that the user picked, or nullptr when none was
    // (the message is then dropped without a word).
    using PrinterChooser = std::function<QCoro::Task<PrinterSink*>()>;

    // `printers` in the order in which they are preferred; they must outlive every print.
    explicit PrintService(std::vector<PrinterSink*> printers, ReceiptComposer composeReceipt = {});

    // Where each print leaves its line; none by default. The log must outlive every print.
    void setPrintLog(PrintLog* log) { _printLog = log; }

    // With a preview, every receipt goes there and no printer is asked for or chosen.
    void setPreview(PrinterSink* preview) { _preview = preview; }

    // One print. Throws PrintError with the user's text when it fails; returns quietly when the
    // chooser picked nothing or the receipt came out empty.
    QCoro::Task<void> print(QString message, PrinterChooser choosePrinter);

    // A message that failed before it could reach print(): its failure line, like a print's.
    void logFailure(const QString& failure);

private:
    QCoro::Task<PrinterSink*> _readyPrinter();

    std::vector<PrinterSink*> _printers;
    ReceiptComposer _composeReceipt;
    PrintLog* _printLog = nullptr;
    PrinterSink* _preview = nullptr;
};

}  // namespace printchannel
