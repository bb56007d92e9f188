#include "standin_network_printer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <stdexcept>

namespace printchannel::test {

namespace {

// The fixed bits of every answer (0xx1xx10) and the flags on top.
constexpr std::uint8_t base = 0x12;
constexpr std::uint8_t offlineBit = 0x08;    // DLE EOT 1
constexpr std::uint8_t coverOpenBit = 0x04;  // DLE EOT 2
constexpr std::uint8_t paperStopBit = 0x20;  // DLE EOT 2
constexpr std::uint8_t nearEndBits = 0x0C;   // DLE EOT 4
constexpr std::uint8_t paperEndBits = 0x60;  // DLE EOT 4
constexpr std::uint8_t drawerBit = 0x04;     // DLE EOT 1: the drawer connector's pin 3 is high

}  // namespace

StandInNetworkPrinter::StandInNetworkPrinter(NetworkScenario scenario, std::size_t cutAfter)
    : _scenario(scenario), _cutAfter(cutAfter) {
    _listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (_listener < 0 || ::pipe(_stop) != 0)
        throw std::runtime_error("stand-in printer: no socket");
    if (scenario == NetworkScenario::neverReads) {
        // Small buffers, so that a receipt that is never read soon fills them.
        int size = 4096;
        setsockopt(_listener, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof address;
    if (::bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("stand-in printer: no port");
    _port = ntohs(address.sin_port);
    // A bound socket that does not listen: connects to its port are refused, and no other program
    // takes the port meanwhile.
    if (scenario == NetworkScenario::refusesConnections)
        return;
    if (::listen(_listener, 8) != 0)
        throw std::runtime_error("stand-in printer: cannot listen");
    _thread = std::thread([this] { _run(); });
}

StandInNetworkPrinter::~StandInNetworkPrinter() {
    if (_thread.joinable()) {
        const char stop = 1;
        (void)::write(_stop[1], &stop, 1);
        _thread.join();
    }
    ::close(_listener);
    ::close(_stop[0]);
    ::close(_stop[1]);
}

std::string StandInNetworkPrinter::reference() const {
    return "network:127.0.0.1:" + std::to_string(_port);
}

std::vector<std::string> StandInNetworkPrinter::jobs() const {
    const std::lock_guard lock(_mutex);
    return _jobs;
}

bool StandInNetworkPrinter::waitForJobs(std::size_t count, std::chrono::milliseconds bound) const {
    std::unique_lock lock(_mutex);
    return _changed.wait_for(lock, bound, [&] { return _jobs.size() >= count; });
}

int StandInNetworkPrinter::answeredQueries() const {
    const std::lock_guard lock(_mutex);
    return _answered;
}

bool StandInNetworkPrinter::sawOverlappingConnections() const {
    const std::lock_guard lock(_mutex);
    return _sawOverlap;
}

void StandInNetworkPrinter::_run() {
    for (;;) {
        std::array<pollfd, 2> wait{{{_listener, POLLIN, 0}, {_stop[0], POLLIN, 0}}};
        if (::poll(wait.data(), wait.size(), -1) < 0)
            continue;
        if (wait[1].revents)
            return;
        const int connection = ::accept(_listener, nullptr, nullptr);
        if (connection < 0)
            continue;
        _serve(connection);
        ::close(connection);
    }
}

std::uint8_t StandInNetworkPrinter::_answer(std::uint8_t n, bool paperGone) const {
    using enum NetworkScenario;
    const NetworkScenario state = paperGone ? paperOut : _scenario.load();
    const bool isOffline = state == paperOut || state == coverOpen || state == offline;
    const bool drawerHigh = _drawerOpen || state == answersTwice || state == trickles;
    switch (n) {
    case 1: return base | (isOffline ? offlineBit : 0) | (drawerHigh ? drawerBit : 0);
    case 2:
        return base | (state == coverOpen ? coverOpenBit : 0) |
               (state == paperOut ? paperStopBit : 0);
    case 4:
        return base | (state == paperNearEnd ? nearEndBits : 0) |
               (state == paperOut ? paperEndBits : 0);
    default: return base;
    }
}

void StandInNetworkPrinter::_stream(int connection) {
    static const std::string answers(4096, static_cast<char>(base));
    (void)::send(connection, answers.data(), answers.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

void StandInNetworkPrinter::_serve(int connection) {
    using enum NetworkScenario;
    std::string job;
    std::string recent;  // the bytes of a state query being read
    bool paperGone = false;
    bool listenerWatched = true;
    int answered = 0;           // on this connection
    std::size_t trickled = 0;   // receipt bytes that a trickled answer went out for
    for (;;) {
        // A printer that has stopped reading only watches for the client's close.
        const bool reads = _scenario != neverReads && !(_scenario == stalls && answered >= 3);
        // The listener is watched to see whether another connection comes meanwhile.
        // A printer that never reads is not watched at all (a negative descriptor is skipped).
        const short events = reads ? POLLIN : (_scenario == stalls ? POLLRDHUP : 0);
        std::array<pollfd, 3> wait{
            {{events != 0 || _scenario == streams ? connection : -1,
              static_cast<short>(events | (_scenario == streams ? POLLOUT : 0)), 0},
             {_stop[0], POLLIN, 0},
             {listenerWatched ? _listener : -1, POLLIN, 0}}};
        if (::poll(wait.data(), wait.size(), -1) < 0)
            continue;
        if (wait[1].revents)
            break;
        if (wait[2].revents) {
            // Another connection waits. It overlaps only when the client still holds this one
            // open: one that it has closed (its FIN came first) is just not read to its end yet.
            listenerWatched = false;
            tcp_info info{};
            socklen_t size = sizeof info;
            if (getsockopt(connection, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 &&
                info.tcpi_state == TCP_ESTABLISHED) {
                const std::lock_guard lock(_mutex);
                _sawOverlap = true;
            }
        }
        if (!reads && (wait[0].revents & (POLLRDHUP | POLLHUP | POLLERR)))
            break;
        if (wait[0].revents & POLLOUT)
            _stream(connection);
        if (!reads || !(wait[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        std::array<char, 4096> buffer;
        const ssize_t got = ::recv(connection, buffer.data(), buffer.size(), 0);
        if (got <= 0)
            break;
        std::string out;  // what this printer sends for these bytes, in their order
        bool cut = false;
        for (ssize_t i = 0; i < got && !cut; ++i) {
            const char byte = buffer[static_cast<std::size_t>(i)];
            recent += byte;
            // DLE EOT n is answered at once, wherever it stands; anything else is receipt.
            if (recent == "\x10" || recent == "\x10\x04")
                continue;
            if (recent.size() == 3 && (byte >= 1 && byte <= 4)) {
                if (_scenario != silent) {
                    const char answer =
                        static_cast<char>(_answer(static_cast<std::uint8_t>(byte), paperGone));
                    out.append(_scenario == answersTwice ? 2 : 1, answer);
                    ++answered;
                    const std::lock_guard lock(_mutex);
                    ++_answered;
                }
                recent.clear();
                if (_scenario == stalls && answered >= 3)
                    break;  // the rest of what came stays unread
                continue;
            }
            if (!paperGone)
                job += recent;
            recent.clear();
            // ESC p m t1 t2: the pulse opens the drawer.
            if (job.size() >= 5 && job.compare(job.size() - 5, 2, "\x1Bp") == 0)
                _drawerOpen = true;
            if (_scenario == trickles && job.size() >= trickled + 100) {
                trickled += 100;
                out += static_cast<char>(_answer(1, false));
            }
            if (job.size() >= _cutAfter) {
                if (_scenario == closesMidReceipt)
                    cut = true;
                else if (_scenario == paperRunsOutMidReceipt)
                    paperGone = true;
            }
        }
        if (!out.empty())
            (void)::send(connection, out.data(), out.size(), MSG_NOSIGNAL);
        if (cut)
            break;
    }
    const std::lock_guard lock(_mutex);
    _jobs.push_back(job);
    _changed.notify_all();
}

}  // namespace printchannel::test
