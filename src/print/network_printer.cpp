#include "print/network_printer.h"

#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <optional>
#include <utility>

#include <QCoro/QCoroFuture>

#include "print/print_error.h"

namespace printchannel {

namespace {

QString labelOf(const NetworkAddress& address, const QString& name) {
    return QString::fromStdString(networkPrinterLabel(name.toStdString(), address));
}

// The state in the words that follow the printer's name: a refusal's text is
// `Printer "LABEL" is out of paper.`; a printer out of reach "cannot be reached".
std::string stateWords(const NetworkPrinterError& error, const std::string& label) {
    const std::string text = error.what();
    const std::string prefix = "Printer \"" + label + "\" ";
    if (error.kind() == NetworkPrinterError::Kind::refused && text.starts_with(prefix) &&
        text.ends_with('.'))
        return text.substr(prefix.size(), text.size() - prefix.size() - 1);
    return "cannot be reached";
}

// What a job on a worker gives back to the loop: its result, or else the failure's text.
template <typename T>
struct Outcome {
    std::optional<T> result;
    std::string failure;
};

template <typename T, typename Job>
QFuture<Outcome<T>> runOn(QThreadPool& line, Job job) {
    return QtConcurrent::run(&line, [job = std::move(job)]() -> Outcome<T> {
        try {
            return {job(), {}};
        } catch (const std::exception& error) {
            return {std::nullopt, error.what()};
        }
    });
}

// The printer's state, read by a job in `line`; a printer out of reach throws PrintError.
QCoro::Task<PrinterState> readStateOn(QThreadPool& line, NetworkAddress address, std::string label,
                                      NetworkPrinterTimings timings) {
    QFuture<Outcome<PrinterState>> job = runOn<PrinterState>(
        line, [address = std::move(address), label = std::move(label), timings] {
            return readNetworkPrinterState(address, label, timings);
        });
    const Outcome<PrinterState> outcome = co_await job;
    if (!outcome.result)
        throw PrintError(outcome.failure);
    co_return *outcome.result;
}

}  // namespace

NetworkPrinter::NetworkPrinter(NetworkAddress address, QString name, NetworkPrinterTimings timings)
    : _address(std::move(address)), _name(std::move(name)), _timings(timings) {
    _line.setMaxThreadCount(1);
}

NetworkPrinter::~NetworkPrinter() = default;

QString NetworkPrinter::name() const {
    return labelOf(_address, _name);
}

QCoro::Task<SendResult> NetworkPrinter::send(ReceiptBytes bytes) {
    return _send(std::move(bytes), StateGate::receipt);
}

QCoro::Task<SendResult> NetworkPrinter::sendAnyState(ReceiptBytes bytes) {
    return _send(std::move(bytes), StateGate::none);
}

QCoro::Task<SendResult> NetworkPrinter::_send(ReceiptBytes bytes, StateGate gate) {
    // What a print that sent nothing found: the printer's state in words.
    struct Sent {
        std::string note;
        std::optional<std::string> notReady;
    };
    // Queued before the first pause, so that receipts keep the order of the calls.
    QFuture<Outcome<Sent>> job = runOn<Sent>(
        _line,
        [address = _address, label = name().toStdString(), bytes = std::move(bytes),
         timings = _timings, gate]() -> Sent {
            try {
                return {printToNetworkPrinter(address, label, bytes, timings, gate).note(), {}};
            } catch (const NetworkPrinterError& error) {
                // Nothing left for the printer: the receipt can wait until it is ready.
                if (error.kind() == NetworkPrinterError::Kind::incomplete)
                    throw;
                return {error.what(), stateWords(error, label)};
            }
        });
    const Outcome<Sent> outcome = co_await job;
    if (!outcome.result)
        throw PrintError(outcome.failure);
    if (outcome.result->notReady)
        throw PrinterNotReadyError(outcome.result->note,
                                   QString::fromStdString(*outcome.result->notReady));
    co_return SendResult{QString::fromStdString(outcome.result->note)};
}

QCoro::Task<PrinterState> readNetworkPrinterStateOffThread(NetworkAddress address, QString name,
                                                           NetworkPrinterTimings timings) {
    std::string label = labelOf(address, name).toStdString();
    return readStateOn(*QThreadPool::globalInstance(), std::move(address), std::move(label),
                       timings);
}

QCoro::Task<PrinterState> NetworkPrinter::readState() {
    return readState(_timings);
}

QCoro::Task<PrinterState> NetworkPrinter::readState(NetworkPrinterTimings timings) {
    return readStateOn(_line, _address, name().toStdString(), timings);
}

}  // namespace printchannel
