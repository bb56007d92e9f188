#include "print/print_service.h"

#include <QTimer>
#include <exception>
#include <memory>
#include <utility>

#include "async/wake_once.h"
#include "print/logo_source.h"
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

const char* const closedText = "PrintChannel closed before the receipt was printed.";

// Thrown inside a print that resumes after its service has gone.
struct ServiceGone {};

// The receipt as many times as asked, each one whole with its own feed and cut.
ReceiptBytes repeated(const ReceiptBytes& receipt, int copies) {
    ReceiptBytes bytes;
    bytes.reserve(receipt.size() * static_cast<std::size_t>(copies));
    for (int i = 0; i < copies; ++i)
        bytes.insert(bytes.end(), receipt.begin(), receipt.end());
    return bytes;
}

// The states being read for one printerStates(): filled in as the printers answer.
struct StateReads {
    std::vector<RolePrinterState> states;
    std::size_t left = 0;
    WakeOnce done;
};

// One printer's state into its place; the last answer wakes the reader. Runs on by itself, so a
// printer that answers after the bound writes into reads that nobody waits for any more.
QCoro::Task<void> readStateInto(std::shared_ptr<StateReads> reads, std::size_t index,
                                Printers* printers, PrinterReference printer,
                                std::chrono::milliseconds bound) {
    PrinterStatus status = PrinterStatus::unknown;
    try {
        status = co_await printers->status(printer, bound);
    } catch (...) {
    }
    reads->states[index].status = status;
    if (--reads->left == 0)
        reads->done.wake();
}

}  // namespace

PrintService::PrintService(PrinterRoles& roles, Printers& printers, ReceiptComposer composeReceipt)
    : _roles(&roles),
      _printers(&printers),
      _composeReceipt(composeReceipt ? std::move(composeReceipt)
                                     : ReceiptComposer([](const auto& customer, const auto& order,
                                                          const PrinterProfile& profile,
                                                          const ReceiptExtras& extras) {
                                           return buildReceipt(customer, order, profile, extras);
                                       })) {}

PrintService::~PrintService() {
    *_alive = false;
}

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
    const std::shared_ptr<bool> alive = _alive;
    while (_sheet) {
        // One sheet at a time: wait for the open one; its pick serves its own role.
        const std::shared_ptr<Sheet> open = _sheet;
        co_await open->closed.wait();
        if (!*alive)
            co_return std::nullopt;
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
        if (*alive)
            _sheet.reset();
        sheet->closed.wake();
        throw;
    }
    if (!*alive) {
        // The waiters see that the service has gone, too.
        sheet->closed.wake();
        co_return std::nullopt;
    }
    if (sheet->pick)
        _roles->remember(role, *sheet->pick);
    _sheet.reset();
    sheet->closed.wake();
    std::optional<PrinterReference> pick = sheet->pick;
    co_return pick;
}

std::optional<QString> PrintService::rememberedBluetoothPrinter() const {
    const auto& printers = _roles->printers();
    const auto receipt = printers.find(defaultRole);
    if (receipt != printers.end() && receipt->second.kind == PrinterReference::Kind::bluetooth)
        return QString::fromStdString(receipt->second.target);
    for (const auto& [role, printer] : printers) {
        if (printer.kind == PrinterReference::Kind::bluetooth)
            return QString::fromStdString(printer.target);
    }
    return std::nullopt;
}

QCoro::Task<PrintService::Route> PrintService::_route(QString role, bool choose) {
    const std::shared_ptr<bool> alive = _alive;
    Route route;
    if (choose) {
        route.printer = co_await _choose(role);
        co_return route;
    }
    route.printer = _roles->printerFor(role);
    if (route.printer)
        co_return route;
    // While a sheet for this role is open, wait for its pick rather than look elsewhere.
    if (!(_sheet && _sheet->role == role) && role == QLatin1String(defaultRole)) {
        route.printer = co_await _printers->connectedPrinter();
        if (!*alive)
            co_return Route{};
        if (route.printer) {
            route.connectedFallback = true;
            co_return route;
        }
    }
    route.printer = co_await _choose(role);
    co_return route;
}

QCoro::Task<LogoRaster> PrintService::_logo(const PrintMessage& message,
                                            const PrinterProfile& profile) {
    if (!profile.logo() || !message.order || !message.order->header.businessLogo)
        co_return LogoRaster{};
    co_return co_await _logos->logo(QString::fromStdString(*message.order->header.businessLogo),
                                    profile.paperDots());
}

ReceiptBytes PrintService::_compose(const PrintMessage& message, const PrinterProfile& profile,
                                    const LogoRaster& logo, QString& notes) {
    std::vector<std::string> left;
    if (!logo.failure.empty())
        left.push_back(logo.failure);
    ReceiptBytes receipt = _composeReceipt(
        message.customer, message.order, profile,
        {.logo = logo.image ? &*logo.image : nullptr, .notes = &left});
    // A logo or QR code left out never fails the receipt; the print log says why.
    for (const std::string& note : left)
        notes += (notes.isEmpty() ? QString() : QStringLiteral("; ")) + QString::fromStdString(note);
    return receipt;
}

QCoro::Task<PrintOutcome> PrintService::_print(QString message, bool choose) {
    const std::shared_ptr<bool> alive = _alive;
    const auto stillThere = [&alive] {
        if (!*alive)
            throw ServiceGone{};
    };
    PrintLogEntry logEntry;
    PrintOutcome outcome;
    std::optional<QString> failure;
    bool read = false;
    bool canceled = false;
    try {
        const PrintMessage parsed = parsePrintMessage(message.toStdString());
        read = true;
        outcome.role = QString::fromStdString(parsed.target.role);
        outcome.copies = parsed.target.copies;
        if (parsed.order)
            outcome.order = QString::fromStdString(parsed.order->header.orderNoValue);

        const PrinterProfile& profile = _roles->profileFor(outcome.role);
        LogoRaster logo;
        if (_logos) {
            const QCoro::Task<void> turn = _logoTurns.acquire();
            co_await turn;
            stillThere();
            FifoGateSlot held(&_logoTurns);
            const QCoro::Task<LogoRaster> fetching = _logo(parsed, profile);
            logo = co_await fetching;
            if (!*alive)
                held.forget();
            stillThere();
        }
        if (_preview) {
            QString notes;
            _preview(repeated(_compose(parsed, profile, logo, notes), parsed.target.copies),
                     profile);
            outcome.status = PrintOutcome::Status::previewed;
            co_return outcome;
        }

        const QCoro::Task<Route> routing = _route(outcome.role, choose);
        const Route route = co_await routing;
        stillThere();
        const std::optional<PrinterReference>& reference = route.printer;
        if (!reference) {
            // The sheet was closed: nothing is printed and nothing is shown, but the log says so.
            outcome.status = PrintOutcome::Status::noPrinter;
            logEntry.failure = QString::fromUtf8(noPrinterText);
            _log(logEntry);
            co_return outcome;
        }
        outcome.printer = QString::fromStdString(reference->text());
        PrinterSink& printer = _printers->printer(*reference);
        logEntry.transport = printer.transport();
        logEntry.printer = printer.name();

        const ReceiptBytes receipt = _compose(parsed, profile, logo, logEntry.note);
        if (receipt.empty()) {
            outcome.status = PrintOutcome::Status::empty;
            co_return outcome;
        }
        const ReceiptBytes bytes = repeated(receipt, parsed.target.copies);
        logEntry.receiptSize = bytes.size();
        // Handed over without a pause since the routing, so receipts reach each printer's queue
        // in the order their messages came.
        const QCoro::Task<SendResult> sending = printer.send(bytes);
        const SendResult sent = co_await sending;
        stillThere();
        // The printer's word joins what the composition left out.
        if (!sent.note.isEmpty())
            logEntry.note += (logEntry.note.isEmpty() ? QString() : QStringLiteral("; ")) + sent.note;
        // The connected Bluetooth printer that printed is kept for the role, so that the next
        // start connects it and no look-alike.
        if (route.connectedFallback && !_roles->printerFor(outcome.role))
            _roles->remember(outcome.role, *reference);
    } catch (const ServiceGone&) {
        throw PrintCanceledError(closedText);
    } catch (const PrintCanceledError& error) {
        failure = error.text();
        canceled = true;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("The receipt could not be printed.");
    }
    if (!*alive)
        throw PrintCanceledError(closedText);  // a failure that came as the service went

    if (failure && !outcome.order.isEmpty())
        failure = QStringLiteral("Order %1: %2").arg(outcome.order, *failure);
    logEntry.failure = failure;
    _log(logEntry);
    if (failure) {
        if (read)
            throw ReceiptPrintError(failure->toStdString(), outcome.role, canceled);
        throw PrintError(failure->toStdString());
    }
    co_return outcome;
}

void PrintService::logFailure(const QString& failure) {
    if (!_printLog)
        return;
    PrintLogEntry entry;
    entry.failure = failure;
    _printLog->append(entry);
}

QCoro::Task<std::vector<RolePrinterState>> PrintService::printerStates(
    std::chrono::milliseconds bound) {
    auto reads = std::make_shared<StateReads>();
    std::vector<PrinterReference> printers;
    for (const auto& [role, printer] : _roles->printers()) {
        reads->states.push_back({QString::fromStdString(role),
                                 QString::fromStdString(printer.text()), PrinterStatus::unknown});
        printers.push_back(printer);
    }
    reads->left = printers.size();
    if (printers.empty())
        co_return reads->states;
    for (std::size_t i = 0; i < printers.size(); ++i)
        readStateInto(reads, i, _printers, printers[i], bound);  // runs on by itself
    // Those that have not answered by the bound stay unknown.
    QTimer::singleShot(bound, &reads->done, [done = &reads->done] { done->wake(); });
    co_await reads->done.wait();
    std::vector<RolePrinterState> states = reads->states;
    co_return states;
}

}  // namespace printchannel
