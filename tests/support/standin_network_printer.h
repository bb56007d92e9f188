#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <atomic>
#include <vector>

namespace printchannel::test {

// How the stand-in behaves; the states are what it answers to DLE EOT 1, 2 and 4.
enum class NetworkScenario {
    ready,
    paperNearEnd,
    paperOut,
    coverOpen,
    offline,
    silent,                  // takes receipts, never answers a state query
    refusesConnections,      // nothing listens on its port
    neverReads,              // accepts the connection and never reads from it
    closesMidReceipt,        // closes the connection after `cutAfter` bytes of receipt
    paperRunsOutMidReceipt,  // out of paper after `cutAfter` bytes; the rest is lost
    stalls,                  // answers the state queries, then reads nothing more (a jam, hung
                             // firmware); keeps the connection until the client closes it
    streams,                 // ready, and sends ready answers (0x12) without end, unasked
    answersTwice,            // ready, and sends every answer twice; its DLE EOT 1 answer has the
                             // drawer bit (0x16), which in the place of DLE EOT 2 means cover open
    trickles,                // ready, with the drawer bit of answersTwice, and sends that answer
                             // unasked for every 100 bytes of receipt it takes, as it prints
};

// A network receipt printer on 127.0.0.1 (a port of its own), served by a thread of the test:
// like the printers, it takes one connection at a time and answers DLE EOT in the byte stream as
// it reads it. It keeps the receipt bytes of each connection (the state queries taken out).
class StandInNetworkPrinter {
public:
    explicit StandInNetworkPrinter(NetworkScenario scenario, std::size_t cutAfter = 64);
    ~StandInNetworkPrinter();
    StandInNetworkPrinter(const StandInNetworkPrinter&) = delete;
    StandInNetworkPrinter& operator=(const StandInNetworkPrinter&) = delete;

    std::uint16_t port() const { return _port; }
    // "network:127.0.0.1:PORT"
    std::string reference() const;

    // The receipt bytes of each connection that has ended, in the order the connections came.
    std::vector<std::string> jobs() const;
    // Waits until `count` connections have ended; false when `bound` passed first.
    bool waitForJobs(std::size_t count, std::chrono::milliseconds bound) const;
    // State queries answered so far.
    int answeredQueries() const;
    // True when a connection came while the client still held open the one being served.
    bool sawOverlappingConnections() const;
    // From the next state query on, answers as in `scenario` (paper put back, say). Only
    // between scenarios that listen and answer: ready, paper near end, paper out, cover open,
    // offline.
    void setScenario(NetworkScenario scenario) { _scenario = scenario; }
    // The cash drawer on its socket: a drawer pulse (ESC p) in the stream opens it, and its
    // switch then reads high in DLE EOT 1 until the test shuts it.
    bool drawerOpen() const { return _drawerOpen; }
    void shutDrawer() { _drawerOpen = false; }

private:
    void _run();
    void _serve(int connection);
    std::uint8_t _answer(std::uint8_t n, bool paperGone) const;
    void _stream(int connection);

    std::atomic<NetworkScenario> _scenario;
    std::atomic<bool> _drawerOpen = false;
    std::size_t _cutAfter;
    int _listener = -1;
    int _stop[2] = {-1, -1};
    std::uint16_t _port = 0;

    mutable std::mutex _mutex;
    mutable std::condition_variable _changed;
    std::vector<std::string> _jobs;
    int _answered = 0;
    bool _sawOverlap = false;

    std::thread _thread;
};

}  // namespace printchannel::test
