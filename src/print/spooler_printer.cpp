#include "print/spooler_printer.h"

#include <utility>

#include "names/visible_name.h"
#include "print/print_error.h"

namespace printchannel {

namespace {

// IPP's printer-state of a stopped queue (winspool's paused queue is given so too).
constexpr int ippStoppedState = 5;
// How long the queue's state may take before the receipt goes to it all the same.
constexpr std::chrono::milliseconds queueStateBound{2000};

}  // namespace

QString SpoolerPrinter::name() const {
    return QString::fromStdString(visibleName(_queue.toStdString()));
}

QCoro::Task<SendResult> SpoolerPrinter::send(ReceiptBytes bytes) {
    // A stopped queue would keep the job and print it whenever someone starts it again: the
    // receipt waits here instead, where staff can cancel it or send it elsewhere without a
    // second copy. A queue that does not answer in time is tried all the same.
    // The question passes a gate in posted order, so that receipts still reach the queue in
    // the order of the calls.
    const QCoro::Task<void> turn = _asking.acquire();
    co_await turn;
    FifoGateSlot asking(&_asking);
    const QCoro::Task<std::optional<QueueState>> answer =
        _spooler->queueState(_queue, queueStateBound);
    const std::optional<QueueState> queue = co_await answer;
    if (queue && queue->exists && (queue->state == ippStoppedState || !queue->acceptingJobs)) {
        const char* state = queue->acceptingJobs ? "is stopped" : "does not accept jobs";
        throw PrinterNotReadyError("Printer \"" + name().toStdString() + "\" " + state + ".",
                                   QString::fromLatin1(state));
    }
    // Handed to the spooler service's line before the gate lets the next one ask.
    const QCoro::Task<void> printing = _spooler->print(_queue, std::move(bytes));
    asking.release();
    try {
        co_await printing;
    } catch (const SpoolerJobCanceledError& canceled) {
        throw PrintCanceledError(canceled.what());
    }
    co_return SendResult{};
}

}  // namespace printchannel
