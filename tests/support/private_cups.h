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

// One raw queue of the private daemon with the folder in which its listener leaves each job.
class PrivateCupsQueue {
public:
    // An existing queue; jobs already in its folder count as seen.
    explicit PrivateCupsQueue(std::string name);

    // Creates (or re-creates) a queue with a listener of its own.
    static PrivateCupsQueue add(const std::string& name);

    const std::string& name() const { return name_; }
    std::filesystem::path folder() const;

    // The bytes of the next job that reaches the listener; throws when none comes in time.
    std::vector<std::uint8_t> nextJob(std::chrono::milliseconds timeout = std::chrono::seconds(30));

    void disable() const;
    void enable() const;
    void remove() const;

    // Every job of this queue, completed ones included, oldest first.
    std::vector<PrivateCupsJob> jobs() const;

private:
    std::string name_;
    std::size_t seen_ = 0;
};

}  // namespace printchannel::test
