#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "devices/spooler/spooler.h"

namespace printchannel::fakes {

// A spooler whose printers, refusals and job outcomes the test sets. The state is shared, so a
// test keeps a handle to it after the service took the spooler:
//
//   auto spooler = std::make_shared<FakeSpooler::State>();
//   spooler->setPrinters({{"Kitchen", "Bar"}});     // std::nullopt: the enumeration fails
//   SpoolerService spoolerService(FakeSpooler::factory(spooler));
//   ... spooler->jobs() holds every raw job taken (the job ids count from 1 in that order),
//   spooler->takenBack() every job asked back, spooler->created counts spooler creations.
//
// The service calls the spooler on worker threads: what a test changes while a poll runs goes
// through the setters, and the counters are atomic.
class FakeSpooler : public Spooler {
public:
    struct Job {
        std::string printer;
        std::string document;
        std::vector<std::uint8_t> bytes;
    };

    struct State {
        bool enumerationThrows = false;  // localPrinters() throws instead of answering
        // localPrinters() blocks this long before answering, as a spooler on a slow print server.
        std::chrono::milliseconds enumerationDelay{0};
        // When set, submitRaw refuses every job with this reason (a SpoolerError naming the
        // printer and the reason), as a spooler that refuses the job would.
        std::optional<std::string> refusal;
        // followJob waits while `holdJobs` is true, as for a job still at the printer; then it
        // fails with `jobFailure` when that is set.
        std::atomic<bool> holdJobs = false;
        std::optional<std::string> jobFailure;
        // When set (and `jobFailure` is not), followJob fails with this reason as for a job that
        // the spooler still holds: a SpoolerJobWaitingError that carries the job.
        std::optional<std::string> waitingReason;
        // What cancelJob answers. While `takeBackHangs` is true it answers failed at its deadline
        // instead, as a print server that does not answer; `takeBackThrows` makes it throw.
        TakeBack takeBackAnswer = TakeBack::canceled;
        std::atomic<bool> takeBackHangs = false;
        bool takeBackThrows = false;
        // submitRaw fails this many times as the spooler does before it takes any of a job (no
        // connection), then takes jobs again.
        std::atomic<int> notTakenFailures = 0;
        std::atomic<int> following = 0;      // jobs being followed now
        std::atomic<int> mostFollowing = 0;  // the most followed at once
        std::atomic<int> enumerations = 0;
        std::atomic<int> followed = 0;  // jobs whose following has ended
        int created = 0;
        bool factoryThrows = false;  // the factory throws instead of creating a spooler

        // What queueState() answers for a queue; a queue not set here answers std::nullopt, as a
        // spooler that does not answer.
        void setQueueState(const std::string& printer, QueueState state);

        // What localPrinters() answers.
        void setPrinters(std::optional<std::vector<std::string>> names);
        // How a queue reaches its printer in localQueues(); a queue not set here is `other`.
        void setKind(const std::string& printer, QueueKind kind);
        std::vector<Job> jobs() const;
        // Every job that cancelJob was asked to take back, in call order.
        std::vector<SpoolerJob> takenBack() const;

    private:
        friend class FakeSpooler;
        mutable std::mutex mutex;
        std::optional<std::vector<std::string>> printers;
        std::vector<Job> taken;
        std::map<std::string, QueueState> queues;
        std::map<std::string, QueueKind> kinds;
        std::vector<SpoolerJob> cancels;
    };

    explicit FakeSpooler(std::shared_ptr<State> state) : _state(std::move(state)) {}

    // A factory for SpoolerService that creates FakeSpoolers over `state`.
    static std::function<std::unique_ptr<Spooler>()> factory(std::shared_ptr<State> state);

    std::optional<std::vector<std::string>> localPrinters() override;
    std::optional<std::vector<ListedQueue>> localQueues() override;
    SpoolerJob submitRaw(const std::string& printerName, const std::string& documentName,
                         const std::vector<std::uint8_t>& bytes, Deadline deadline) override;
    void followJob(const SpoolerJob& job, Deadline deadline) override;
    TakeBack cancelJob(const SpoolerJob& job, Deadline deadline) override;
    std::optional<QueueState> queueState(const std::string& printerName,
                                         Deadline deadline) override;

private:
    std::shared_ptr<State> _state;
};

}  // namespace printchannel::fakes
