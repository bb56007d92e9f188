#pragma once

// C++ side of the private CUPS daemon (private_cups.py, private_cups.cmake). Link
// `printchannel_private_cups`, require the fixture `private_cups`, and:
//
//     PrivateCupsQueue queue(privateCupsQueueServices());  // or PrivateCupsQueue::add("mine")
//     ... print to queue.name() through CUPS_SERVER ...
//     EXPECT_EQ(queue.nextJob(), expectedBytes);
//
// Failures of the harness itself throw std::runtime_error with a text that says what went wrong.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace printchannel::test {

// The daemon with the queues, and a second one without any queue.
std::string privateCupsServer();
std::string emptyCupsServer();

// Queues created when the fixture starts, one for each group of tests.
std::string privateCupsQueueSpooler();
std::string privateCupsQueueServices();
std::string privateCupsQueueApp();
std::string privateCupsQueueCli();
std::string privateCupsQueueWine();

// One job as the daemon reports it.
struct PrivateCupsJob {
    int id = 0;
    std::string title;
    int state = 0;  // ipp_jstate_t: 3 pending, 4 held, 5 processing, 9 completed, ...
};

// What stands behind a queue's socket:// address.
enum class PrivateCupsDevice {
    listener,  // stores each job's bytes (nextJob)
    refuse,    // refuses every connection
    silent,    // accepts connections and never reads from them
    abort,     // refuses every connection; the queue aborts the job after about 5 s
};

// One raw queue of the private daemon with the folder in which its listener leaves each job.
class PrivateCupsQueue {
public:
    // An existing queue; jobs already in its folder count as seen. `server`: the daemon's socket.
    explicit PrivateCupsQueue(std::string name, std::string server = privateCupsServer());

    // Creates (or re-creates) a queue with a device of its own on the main daemon.
    static PrivateCupsQueue add(const std::string& name,
                                PrivateCupsDevice device = PrivateCupsDevice::listener);

    const std::string& name() const { return name_; }
    std::filesystem::path folder() const;

    // The bytes of the next job that reaches the listener; throws when none comes in time.
    std::vector<std::uint8_t> nextJob(std::chrono::milliseconds timeout = std::chrono::seconds(30));

    void disable() const;  // stopped: jobs are accepted and wait
    void enable() const;
    void reject() const;  // new jobs are refused
    void accept() const;
    void remove() const;
    // Sets the queue's printer-state-reasons, as a printer reports them ("media-empty-error");
    // none clears them.
    void setReasons(const std::vector<std::string>& reasons) const;
    // Cancels every job of the queue as an administrator does. Purged, a job that is not being
    // processed leaves no trace; one being processed still ends as canceled.
    void cancelJobs(bool purge = false) const;

    // Every job of this queue, completed ones included, oldest first.
    std::vector<PrivateCupsJob> jobs() const;

private:
    std::string name_;
    std::string server_;
    std::size_t seen_ = 0;
};

// A daemon of one test's own, with one queue, for what the shared daemon must not suffer: being
// killed or frozen. The fixture's end stops it at the latest.
class PrivateCupsInstance {
public:
    PrivateCupsInstance(std::string name, const std::string& queue, PrivateCupsDevice device);

    std::string server() const;  // its Unix socket, for CUPS_SERVER
    PrivateCupsQueue queue() const { return PrivateCupsQueue(queue_, server()); }

    void kill() const;    // SIGKILL: the print server is gone
    void freeze() const;  // SIGSTOP: it accepts connections and never answers

private:
    std::string name_;
    std::string queue_;
};

}  // namespace printchannel::test
