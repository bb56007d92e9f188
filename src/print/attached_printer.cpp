/*
 * Sends receipt bytes to a printer on a serial port or USB, and reads its state, by running
 * blocking device jobs on a one-thread pool and awaiting them from the event loop. send and
 * sendAnyState differ only in the state gate they pass to _send. Each job finds the device again
 * from the port or USB id it captured, then prints or reads. A job returns its outcome as a value,
 * which the coroutine turns back into PrinterNotReadyError or PrintError. Receipts and state reads
 * share the one pool, so a state read waits behind receipts already queued.
 */
#include "print/attached_printer.h"

#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <utility>

#include <QCoro/QCoroFuture>

#include "print/print_error.h"

namespace printchannel {

namespace {

// What a job on the worker gives back to the loop: its result, or else the failure's text and,
// when nothing was sent and the receipt can wait, the printer's state in words.
template <typename T>
struct Outcome {
    // Set only when the job returned; when it is empty, failure holds the exception's text.
    std::optional<T> result;
    std::string failure;
    // Set only for failures that sent nothing: a not-plugged-in printer or a refusing state.
    std::optional<std::string> notReady;
};

// Exactly one of `port` and `usb` is set, because each constructor fills one of them. A USB id is
// looked up under `sysfsRoot` again on every call.
PrinterDevice deviceOf(const std::optional<SerialPort>& port,
                       const std::optional<UsbPrinterId>& usb, const std::string& label,
                       const std::string& sysfsRoot) {
    if (port)
        return {port->device, *port};
    return usbPrinterDevice(*usb, label, sysfsRoot);
}

// Catches every std::exception inside the worker, so the awaiting coroutine gets a value and
// rethrows the error on the loop's own thread.
template <typename T, typename Job>
QFuture<Outcome<T>> runOn(QThreadPool& line, Job job) {
    return QtConcurrent::run(&line, [job = std::move(job)]() -> Outcome<T> {
        try {
            return {job(), {}, {}};
        } catch (const DevicePrinterError& error) {
            using Kind = DevicePrinterError::Kind;
            // Other DevicePrinterError kinds may have sent part of the receipt, so they are not
            // offered as retryable.
            const bool nothingSent =
                error.kind() == Kind::notPluggedIn || error.kind() == Kind::refused;
            return {std::nullopt, error.what(),
                    nothingSent ? std::optional(error.state()) : std::nullopt};
        } catch (const std::exception& error) {
            return {std::nullopt, error.what(), std::nullopt};
        }
    });
}

}  // namespace

AttachedPrinter::AttachedPrinter(SerialPort port, DevicePrinterTimings timings)
    : _port(std::move(port)), _timings(timings) {
    // A single thread runs jobs one at a time, in the order they were queued.
    _line.setMaxThreadCount(1);
}

AttachedPrinter::AttachedPrinter(UsbPrinterId id, DevicePrinterTimings timings,
                                 std::string sysfsRoot)
    : _usb(std::move(id)), _sysfsRoot(std::move(sysfsRoot)), _timings(timings) {
    _line.setMaxThreadCount(1);
}

AttachedPrinter::~AttachedPrinter() = default;

QString AttachedPrinter::transport() const {
    return _port ? QStringLiteral("serial") : QStringLiteral("usb");
}

QString AttachedPrinter::name() const {
    // A USB printer's name is the "usb:" prefix followed by the id's text.
    return QString::fromStdString(_port ? _port->device : "usb:" + _usb->text());
}

QCoro::Task<SendResult> AttachedPrinter::send(ReceiptBytes bytes) {
    return _send(std::move(bytes), StateGate::receipt);
}

QCoro::Task<SendResult> AttachedPrinter::sendAnyState(ReceiptBytes bytes) {
    return _send(std::move(bytes), StateGate::none);
}

QCoro::Task<SendResult> AttachedPrinter::_send(ReceiptBytes bytes, StateGate gate) {
    // Queued before the first pause, so that receipts keep the order of the calls.
    QFuture<Outcome<std::string>> job = runOn<std::string>(
        _line, [port = _port, usb = _usb, sysfsRoot = _sysfsRoot, label = name().toStdString(),
                bytes = std::move(bytes), timings = _timings, gate] {
            // The job captured copies of the members, so it touches nothing of this object while
            // it runs on the worker.
            const PrinterDevice device = deviceOf(port, usb, label, sysfsRoot);
            return printToDevicePrinter(device, label, bytes, timings, gate).note();
        });
    const Outcome<std::string> outcome = co_await job;
    // Checked before result, because a not-ready failure also leaves result empty.
    if (outcome.notReady)
        throw PrinterNotReadyError(outcome.failure, QString::fromStdString(*outcome.notReady));
    if (!outcome.result)
        throw PrintError(outcome.failure);
    co_return SendResult{QString::fromStdString(*outcome.result)};
}

// The job is queued in the same line as the receipts, so a state read never overlaps a print.
QCoro::Task<PrinterState> AttachedPrinter::readState(DevicePrinterTimings timings) {
    QFuture<Outcome<PrinterState>> job = runOn<PrinterState>(
        _line, [port = _port, usb = _usb, sysfsRoot = _sysfsRoot, label = name().toStdString(),
                timings] {
            return readDevicePrinterState(deviceOf(port, usb, label, sysfsRoot), label, timings);
        });
    const Outcome<PrinterState> outcome = co_await job;
    if (!outcome.result)
        throw PrintError(outcome.failure);
    co_return *outcome.result;
}

}  // namespace printchannel
