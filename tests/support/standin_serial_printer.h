#pragma once

// A receipt printer on a serial line for the tests: a pseudo-terminal pair whose far end (the
// master) a thread of the test holds. The program under test opens the near end by its path, as it
// would open /dev/ttyUSB0 or /dev/usb/lp0.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace printchannel::test {

// How the stand-in answers DLE EOT 1, 2 and 4.
enum class SerialScenario {
    ready,
    paperNearEnd,
    paperOut,
    coverOpen,
    silent,        // takes receipts, never answers a state query
    answersTwice,  // ready, and sends every answer twice; its DLE EOT 1 answer has the drawer bit
                   // (0x16), which read as the answer to DLE EOT 2 would mean cover open; the
                   // second copy comes a moment after the first
    answersOnce,   // answers the first three queries (ready), then never again
};

class StandInSerialPrinter {
public:
    explicit StandInSerialPrinter(SerialScenario scenario);
    ~StandInSerialPrinter();
    StandInSerialPrinter(const StandInSerialPrinter&) = delete;
    StandInSerialPrinter& operator=(const StandInSerialPrinter&) = delete;

    // The near end's path: /dev/pts/N.
    const std::string& device() const { return _device; }
    // "serial:/dev/pts/N?baud=9600"
    std::string reference() const;

    // Bytes the printer sends unasked from now on, before anything else it answers (a late
    // answer, a state of its own).
    void sendUnasked(const std::string& bytes);

    // What the printer received besides its state queries.
    std::string received() const;
    // Waits until `count` bytes besides queries have come; false when `bound` passed first.
    bool waitForBytes(std::size_t count, std::chrono::milliseconds bound) const;
    // State queries answered so far.
    int answeredQueries() const;

private:
    void _run();
    void _take(const std::uint8_t* data, std::size_t size);
    std::uint8_t _answer(std::uint8_t n) const;

    SerialScenario _scenario;
    int _master = -1;
    int _slave = -1;  // held open, so that the line stays up between the opens of the test
    int _stop[2] = {-1, -1};
    std::string _device;
    std::optional<std::uint8_t> _duplicate;  // the second copy of an answer, still to send
    int _queryStep = 0;  // 0: none, 1: DLE seen, 2: DLE EOT seen
    mutable std::mutex _mutex;
    mutable std::condition_variable _changed;
    std::string _received;
    int _answered = 0;
    int _queries = 0;
    std::thread _thread;
};

}  // namespace printchannel::test
