#include "print/spooler_printer.h"

#include <QPointer>
#include <utility>

#include "names/visible_name.h"
#include "print/print_error.h"

namespace printchannel {

namespace {

// IPP's printer-state of a stopped queue (winspool's paused queue is given so too).
constexpr int ippStoppedState = 5;
// How long the queue's state may take before the receipt goes to it all the same.
constexpr std::chrono::milliseconds queueStateBound{2000};

// The job back from its queue: only a job that the spooler canceled may go elsewhere.
QCoro::Task<TakenBack> takeBackFrom(QPointer<SpoolerService> service, SpoolerJob job) {
    if (!service)
        co_return TakenBack::notTaken;
    const QCoro::Task<TakeBack> asking = service->takeBack(job);
    switch (co_await asking) {
        case TakeBack::canceled:
            co_return TakenBack::canceled;
        case TakeBack::alreadyPrinted:
            co_return TakenBack::alreadyPrinted;
        default:
            co_return TakenBack::notTaken;  // it may print there, or may have printed
    }
}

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
    } catch (const SpoolerJobWaitingError& waiting) {
        // The job stays in the queue: whoever sends the receipt elsewhere takes it back first.
        throw ReceiptWaitingError(waiting.what(),
                                  [service = QPointer<SpoolerService>(_spooler), job = waiting.job()] {
                                      return takeBackFrom(service, job);
                                  });
    }
    co_return SendResult{};
}

}  // namespace printchannel
