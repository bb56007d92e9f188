/*
 * Fake spooler that the spooler service calls on worker threads: every FakeSpooler the factory
 * makes works on one shared State, whose mutex guards its lists and maps and whose counters are
 * atomic. Taken jobs go into taken; followJob and cancelJob block in 5 ms steps while the test's
 * hold flags are set, so a test can watch jobs in flight.
 */
#include "fake_spooler.h"

#include <functional>
#include <thread>

namespace printchannel::fakes {

void FakeSpooler::State::setPrinters(std::optional<std::vector<std::string>> names) {
    const std::lock_guard lock(mutex);
    printers = std::move(names);
}

void FakeSpooler::State::setKind(const std::string& printer, QueueKind kind) {
    const std::lock_guard lock(mutex);
    kinds[printer] = kind;
}

std::vector<FakeSpooler::Job> FakeSpooler::State::jobs() const {
    const std::lock_guard lock(mutex);
    return taken;
}

// The check comes before the count, so created counts only spoolers actually made.
std::function<std::unique_ptr<Spooler>()> FakeSpooler::factory(std::shared_ptr<State> state) {
    return [state]() -> std::unique_ptr<Spooler> {
        if (state->factoryThrows)
            throw SpoolerError("The print spooler is not available.");
        ++state->created;
        return std::make_unique<FakeSpooler>(state);
    };
}

std::optional<std::vector<std::string>> FakeSpooler::localPrinters() {
    ++_state->enumerations;
    std::this_thread::sleep_for(_state->enumerationDelay);
    if (_state->enumerationThrows)
        throw SpoolerError("The print spooler did not answer.");
    const std::lock_guard lock(_state->mutex);
    return _state->printers;
}

std::optional<std::vector<ListedQueue>> FakeSpooler::localQueues() {
    // Goes through localPrinters(), so each listing also counts as an enumeration and takes its
    // delay and failure.
    const std::optional<std::vector<std::string>> names = localPrinters();
    if (!names)
        return std::nullopt;
    const std::lock_guard lock(_state->mutex);
    std::vector<ListedQueue> queues;
    for (const std::string& name : *names) {
        const auto kind = _state->kinds.find(name);
        queues.push_back({name, kind == _state->kinds.end() ? QueueKind::other : kind->second});
    }
    return queues;
}

SpoolerJob FakeSpooler::submitRaw(const std::string& printerName, const std::string& documentName,
                                  const std::vector<std::uint8_t>& bytes, Deadline) {
    // Each call spends one counted failure before any refusal is looked at; with notTakenFailures
    // 2 the first two submits throw SpoolerNotTakenError and the third is taken or refused.
    if (_state->notTakenFailures > 0) {
        --_state->notTakenFailures;
        throw SpoolerNotTakenError("Printer \"" + printerName +
                                   "\" cannot be opened: the print server closed the connection.");
    }
    if (_state->refusal)
        throw SpoolerError("Printer \"" + printerName +
                           "\" did not take the receipt: " + *_state->refusal + ".");
    const std::lock_guard lock(_state->mutex);
    _state->taken.push_back({printerName, documentName, bytes});
    // The id is the job's position in taken after the push, so the first job taken gets 1.
    return SpoolerJob{printerName, static_cast<int>(_state->taken.size())};
}

void FakeSpooler::followJob(const SpoolerJob& job, Deadline) {
    // Raises mostFollowing to the count followed now; compare_exchange_weak reloads most on
    // failure, so the loop ends once the stored most is at least now.
    const int now = ++_state->following;
    int most = _state->mostFollowing;
    while (now > most && !_state->mostFollowing.compare_exchange_weak(most, now)) {
    }
    while (_state->holdJobs)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The job stops counting as followed before any failure is thrown, so following drops back on
    // every path.
    --_state->following;
    ++_state->followed;
    if (_state->jobFailure)
        throw SpoolerError("Printer \"" + job.printerName +
                           "\" did not print the receipt: " + *_state->jobFailure + ".");
    if (_state->waitingReason)
        throwJobWaiting(job, "has not printed the receipt yet", *_state->waitingReason);
}

std::vector<SpoolerJob> FakeSpooler::State::takenBack() const {
    const std::lock_guard lock(mutex);
    return cancels;
}

TakeBack FakeSpooler::cancelJob(const SpoolerJob& job, Deadline deadline) {
    {
        // Recorded before any hang, so takenBack() lists the job even when cancelJob answers
        // failed or throws.
        const std::lock_guard lock(_state->mutex);
        _state->cancels.push_back(job);
    }
    while (_state->takeBackHangs) {
        if (std::chrono::steady_clock::now() >= deadline)
            return TakeBack::failed;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (_state->takeBackThrows)
        throw SpoolerError("The print spooler did not answer.");
    return _state->takeBackAnswer;
}

void FakeSpooler::State::setQueueState(const std::string& printer, QueueState state) {
    const std::lock_guard lock(mutex);
    queues[printer] = std::move(state);
}

std::optional<QueueState> FakeSpooler::queueState(const std::string& printerName, Deadline) {
    const std::lock_guard lock(_state->mutex);
    const auto queue = _state->queues.find(printerName);
    if (queue == _state->queues.end())
        return std::nullopt;
    return queue->second;
}

}  // namespace printchannel::fakes
