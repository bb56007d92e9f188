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
    // Queued before the first pause, so that receipts keep the order of the calls.
    QFuture<Outcome<std::string>> job = runOn<std::string>(
        _line, [address = _address, label = name().toStdString(), bytes = std::move(bytes),
                timings = _timings] {
            return printToNetworkPrinter(address, label, bytes, timings).note();
        });
    const Outcome<std::string> outcome = co_await job;
    if (!outcome.result)
        throw PrintError(outcome.failure);
    co_return SendResult{QString::fromStdString(*outcome.result)};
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
