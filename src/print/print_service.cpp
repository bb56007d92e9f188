#include "print/print_service.h"

#include <exception>
#include <utility>

#include "print/print_error.h"
#include "receipt/order_parser.h"
#include "receipt/receipt_builder.h"

namespace printchannel {

PrintService::PrintService(std::vector<PrinterSink*> printers, ReceiptComposer composeReceipt)
    : _printers(std::move(printers)),
      _composeReceipt(composeReceipt ? std::move(composeReceipt)
                                     : ReceiptComposer([](const auto& customer, const auto& order) {
                                           return buildReceipt(customer, order);
                                       })) {}

QCoro::Task<PrinterSink*> PrintService::_readyPrinter() {
    for (PrinterSink* printer : _printers) {
        // Awaited into a local: g++ 12 mishandles a co_await inside a condition when the
        // awaited task suspends.
        const bool ready = co_await printer->isReady();
        if (ready)
            co_return printer;
    }
    co_return nullptr;
}

QCoro::Task<void> PrintService::print(QString message, PrinterChooser choosePrinter) {
    PrintLogEntry logEntry;
    std::optional<QString> failure;
    try {
        const auto [customer, order] = parseOrderFromJsMessage(message.toStdString());
        if (_preview) {
            const ReceiptBytes bytes = _composeReceipt(customer, order);
            co_await _preview->send(bytes);
            co_return;
        }

        PrinterSink* printer = co_await _readyPrinter();
        if (!printer) {
            if (choosePrinter)
                printer = co_await choosePrinter();
            if (!printer)
                co_return;  // nothing picked: the message is dropped without a word
        }

        logEntry.transport = printer->transport();
        logEntry.printer = printer->name();
        const ReceiptBytes bytes = _composeReceipt(customer, order);
        if (bytes.empty())
            co_return;
        logEntry.receiptSize = bytes.size();
        co_await printer->send(bytes);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("The receipt could not be printed.");
    }

    if (_printLog) {
        logEntry.failure = failure;
        _printLog->append(logEntry);
    }
    if (failure)
        throw PrintError(failure->toStdString());
}

}  // namespace printchannel
