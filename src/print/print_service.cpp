#include "print/print_service.h"

#include <exception>
#include <utility>

#include "async/wake_once.h"
#include "print/print_error.h"
#include "receipt/order_parser.h"
#include "receipt/receipt_builder.h"

namespace printchannel {

// An open printer sheet and the pick it closed with.
struct PrintService::Sheet {
    QString role;
    std::optional<PrinterReference> pick;
    WakeOnce closed;
};

namespace {

const QString noPrinterText = QStringLiteral("No printer was chosen.");

// The receipt as many times as asked, each one whole with its own feed and cut.
ReceiptBytes repeated(const ReceiptBytes& receipt, int copies) {
    ReceiptBytes bytes;
    bytes.reserve(receipt.size() * static_cast<std::size_t>(copies));
    for (int i = 0; i < copies; ++i)
        bytes.insert(bytes.end(), receipt.begin(), receipt.end());
    return bytes;
}

}  // namespace

PrintService::PrintService(PrinterRoles& roles, Printers& printers, ReceiptComposer composeReceipt)
    : _roles(&roles),
      _printers(&printers),
      _composeReceipt(composeReceipt ? std::move(composeReceipt) : ReceiptComposer(buildReceipt)) {}

PrintService::~PrintService() = default;

QCoro::Task<PrintOutcome> PrintService::print(QString message) {
    return _print(std::move(message), false);
}

QCoro::Task<PrintOutcome> PrintService::printOnChoice(QString message) {
    return _print(std::move(message), true);
}

void PrintService::_log(const PrintLogEntry& entry) {
    if (_printLog)
        _printLog->append(entry);
}

QCoro::Task<std::optional<PrinterReference>> PrintService::_choose(QString role) {
    while (_sheet) {
        // One sheet at a time: wait for the open one; its pick serves its own role.
        const std::shared_ptr<Sheet> open = _sheet;
        co_await open->closed.wait();
        if (open->role == role) {
            // A copy: QCoro moves what co_return names, and other waiters read the same pick.
            std::optional<PrinterReference> pick = open->pick;
            co_return pick;
        }
    }
    if (!_chooser)
        co_return std::nullopt;

    const auto sheet = std::make_shared<Sheet>();
    sheet->role = role;
    _sheet = sheet;
    try {
        const QCoro::Task<std::optional<PrinterReference>> choosing = _chooser(role);
        sheet->pick = co_await choosing;
    } catch (...) {
        _sheet.reset();
        sheet->closed.wake();
        throw;
    }
    if (sheet->pick)
        _roles->remember(role, *sheet->pick);
    _sheet.reset();
    sheet->closed.wake();
    std::optional<PrinterReference> pick = sheet->pick;
    co_return pick;
}

QCoro::Task<std::optional<PrinterReference>> PrintService::_route(QString role, bool choose) {
    if (choose)
        co_return co_await _choose(role);
    if (std::optional<PrinterReference> printer = _roles->printerFor(role))
        co_return printer;
    // While a sheet for this role is open, wait for its pick rather than look elsewhere.
    if (!(_sheet && _sheet->role == role) && role == QLatin1String(defaultRole)) {
        std::optional<PrinterReference> connected = co_await _printers->connectedPrinter();
        if (connected)
            co_return connected;
    }
    co_return co_await _choose(role);
}

QCoro::Task<PrintOutcome> PrintService::_print(QString message, bool choose) {
    PrintLogEntry logEntry;
    PrintOutcome outcome;
    std::optional<QString> failure;
    bool read = false;
    try {
        const PrintMessage parsed = parsePrintMessage(message.toStdString());
        read = true;
        outcome.role = QString::fromStdString(parsed.target.role);
        outcome.copies = parsed.target.copies;
        if (parsed.order)
            outcome.order = QString::fromStdString(parsed.order->header.orderNoValue);

        if (_preview) {
            const ReceiptBytes bytes = _composeReceipt(parsed.customer, parsed.order);
            co_await _preview->send(repeated(bytes, parsed.target.copies));
            outcome.status = PrintOutcome::Status::previewed;
            co_return outcome;
        }

        const QCoro::Task<std::optional<PrinterReference>> routing = _route(outcome.role, choose);
        const std::optional<PrinterReference> reference = co_await routing;
        if (!reference) {
            // The sheet was closed: nothing is printed and nothing is shown, but the log says so.
            outcome.status = PrintOutcome::Status::noPrinter;
            logEntry.failure = noPrinterText;
            _log(logEntry);
            co_return outcome;
        }
        outcome.printer = QString::fromStdString(reference->text());
        PrinterSink& printer = _printers->printer(*reference);
        logEntry.transport = printer.transport();
        logEntry.printer = printer.name();

        const ReceiptBytes receipt = _composeReceipt(parsed.customer, parsed.order);
        if (receipt.empty()) {
            outcome.status = PrintOutcome::Status::empty;
            co_return outcome;
        }
        const ReceiptBytes bytes = repeated(receipt, parsed.target.copies);
        logEntry.receiptSize = bytes.size();
        // Handed over without a pause since the routing, so receipts reach each printer's queue
        // in the order their messages came.
        const QCoro::Task<void> sending = printer.send(bytes);
        co_await sending;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("The receipt could not be printed.");
    }

    if (failure && !outcome.order.isEmpty())
        failure = QStringLiteral("Order %1: %2").arg(outcome.order, *failure);
    logEntry.failure = failure;
    _log(logEntry);
    if (failure) {
        if (read)
            throw ReceiptPrintError(failure->toStdString(), outcome.role);
        throw PrintError(failure->toStdString());
    }
    co_return outcome;
}

}  // namespace printchannel
