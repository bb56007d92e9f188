#include "devices/network/network_transport.h"

#include "devices/network/bounded_call.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace printchannel {

namespace {

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;

// The bounds of every read from the printer besides the answers themselves. Before a query: the
// quiet that ends the dropping of what came before it, and the bytes dropped at most. At the
// close: the bytes and the time given to what is still coming.
constexpr std::chrono::milliseconds quiet{20};
constexpr std::size_t staleBytes = 4096;
constexpr std::size_t closingBytes = 64 * 1024;
constexpr std::chrono::milliseconds closingTime{500};

#ifdef _WIN32
using Socket = SOCKET;
constexpr Socket noSocket = INVALID_SOCKET;
constexpr int sendFlags = 0;

int lastError() {
    return WSAGetLastError();
}
bool wouldBlock(int error) {
    return error == WSAEWOULDBLOCK || error == WSAEINPROGRESS;
}
void closeSocket(Socket s) {
    closesocket(s);
}

// Winsock wants one WSAStartup per process before any other call.
void startSockets() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
}

std::string errorText(int error) {
    switch (error) {
    case WSAECONNREFUSED: return "the connection was refused";
    case WSAEHOSTUNREACH:
    case WSAENETUNREACH: return "there is no route to it";
    case WSAECONNRESET:
    case WSAECONNABORTED: return "the connection was reset";
    default: return "Winsock error " + std::to_string(error);
    }
}
#else
using Socket = int;
constexpr Socket noSocket = -1;
constexpr int sendFlags = MSG_NOSIGNAL;  // a closed connection is an error, not a SIGPIPE

int lastError() {
    return errno;
}
bool wouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EINPROGRESS;
}
void closeSocket(Socket s) {
    ::close(s);
}
void startSockets() {}

std::string errorText(int error) {
    switch (error) {
    case ECONNREFUSED: return "the connection was refused";
    case EHOSTUNREACH:
    case ENETUNREACH: return "there is no route to it";
    case ECONNRESET:
    case EPIPE: return "the connection was reset";
    default: return std::strerror(error);
    }
}
#endif

std::string quoted(const std::string& label) {
    return "Printer \"" + label + "\"";
}

std::string seconds(std::chrono::milliseconds duration) {
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
    if (whole >= 1 && std::chrono::milliseconds(std::chrono::seconds(whole)) == duration)
        return std::to_string(whole) + (whole == 1 ? " second" : " seconds");
    return std::to_string(duration.count()) + " ms";
}

int millisecondsUntil(Deadline deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 24 * 3600 * 1000));
}

// Waits until `s` can be read (or written); false when the deadline came first. A socket in error
// counts as ready: the next call on it tells the error.
bool waitFor(Socket s, bool write, Deadline deadline) {
    for (;;) {
        const int timeout = millisecondsUntil(deadline);
#ifdef _WIN32
        fd_set ready;
        fd_set failed;
        FD_ZERO(&ready);
        FD_ZERO(&failed);
        FD_SET(s, &ready);
        FD_SET(s, &failed);
        timeval wait{timeout / 1000, (timeout % 1000) * 1000};
        const int result = select(0, write ? nullptr : &ready, write ? &ready : nullptr, &failed,
                                  &wait);
#else
        pollfd entry{s, static_cast<short>(write ? POLLOUT : POLLIN), 0};
        const int result = ::poll(&entry, 1, timeout);
        if (result < 0 && errno == EINTR)
            continue;
#endif
        if (result != 0)
            return true;
        if (Clock::now() >= deadline)
            return false;
    }
}

// What getaddrinfo gave: its status and, when it found the name, the list it made.
struct NameLookup {
    int status = 0;
    std::shared_ptr<addrinfo> found;
};

NameLookup lookUp(const std::string& host, const std::string& port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    NameLookup lookup;
    lookup.status = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    if (lookup.status == 0 && found)
        lookup.found.reset(found, freeaddrinfo);
    return lookup;
}

// The printer closed the connection (an end of stream or a reset, whichever came first): the
// caller says what that meant.
struct ConnectionLost {};

// One TCP connection to the printer, closed when it goes.
class Connection {
public:
    Connection(const NetworkAddress& address, const std::string& label,
               std::chrono::milliseconds bound) {
        startSockets();
        // One bound for the name lookup and the connect: a name server that never answers must
        // not hold up the print longer than a printer that never answers.
        const Deadline deadline = Clock::now() + bound;
        const std::optional<NameLookup> lookup = callWithin<NameLookup>(
            bound, [host = address.host, port = std::to_string(address.port)] {
                return lookUp(host, port);
            });
        if (!lookup) {
            throw NetworkPrinterError(NetworkPrinterError::Kind::unreachable,
                                      quoted(label) + " cannot be reached: the name \"" +
                                          address.host + "\" could not be looked up within " +
                                          seconds(bound) + ".");
        }
        if (lookup->status != 0 || !lookup->found) {
            throw NetworkPrinterError(NetworkPrinterError::Kind::unreachable,
                                      quoted(label) + " cannot be reached: the name \"" +
                                          address.host + "\" is not known.");
        }
        const addrinfo* found = lookup->found.get();

        // Every address of the name in turn, all within the one bound.
        int failure = 0;
        bool timedOut = false;
        for (const addrinfo* entry = found; entry && _socket == noSocket; entry = entry->ai_next) {
            const Socket s = ::socket(entry->ai_family, entry->ai_socktype, entry->ai_protocol);
            if (s == noSocket) {
                failure = lastError();
                continue;
            }
            _socket = s;
            makeNonBlocking();
            if (::connect(s, entry->ai_addr, static_cast<int>(entry->ai_addrlen)) != 0) {
                failure = lastError();
                if (!wouldBlock(failure)) {
                    drop();
                    continue;
                }
                if (!waitFor(s, true, deadline)) {
                    timedOut = true;
                    drop();
                    break;
                }
                failure = pendingError();
                if (failure != 0) {
                    drop();
                    continue;
                }
            }
        }
        if (_socket == noSocket) {
            throw NetworkPrinterError(
                NetworkPrinterError::Kind::unreachable,
                quoted(label) + " cannot be reached: " +
                    (timedOut ? "it did not answer within " + seconds(bound) : errorText(failure)) +
                    ".");
        }
        // The state queries are a few bytes each and wait for their answer: send them at once.
        int on = 1;
        setsockopt(_socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on),
                   sizeof on);
    }

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    ~Connection() {
        if (_socket == noSocket)
            return;
        // Unread answers would make the close a reset, which may throw away receipt bytes that
        // the printer has not read yet: read what has come, then close gently. A printer that
        // keeps sending is read no longer than the bounds of a close.
        std::size_t read = 0;
        const Deadline deadline = Clock::now() + closingTime;
        while (read < closingBytes && Clock::now() < deadline) {
            const auto result =
                ::recv(_socket, _buffer.data(), static_cast<int>(_buffer.size()), 0);
            if (result <= 0)
                break;
            read += static_cast<std::size_t>(result);
        }
#ifdef _WIN32
        shutdown(_socket, SD_SEND);
#else
        shutdown(_socket, SHUT_WR);
#endif
        drop();
    }

    // Sends all of `bytes`; false when the deadline came first. Throws ConnectionLost.
    bool sendAll(const std::uint8_t* data, std::size_t size, Deadline deadline) {
        std::size_t sent = 0;
        while (sent < size) {
            const int chunk = static_cast<int>(std::min<std::size_t>(size - sent, 1 << 20));
            const auto result =
                ::send(_socket, reinterpret_cast<const char*>(data + sent), chunk, sendFlags);
            if (result > 0) {
                sent += static_cast<std::size_t>(result);
                continue;
            }
            if (!wouldBlock(lastError()))
                throw ConnectionLost{};
            if (!waitFor(_socket, true, deadline))
                return false;
        }
        return true;
    }

    // The answer to DLE EOT n, or nothing when none came within `bound`. What the printer sent
    // before the query (the second byte of an answer given twice, a late answer, a state it sends
    // on its own) is read and dropped first, until it has been quiet for a moment; the answer is
    // then the first byte after the query. A printer that does not fall quiet within `bound` or
    // within staleBytes gives no answer. Throws ConnectionLost.
    std::optional<std::uint8_t> ask(std::uint8_t n, std::chrono::milliseconds bound) {
        const Deadline deadline = Clock::now() + bound;
        if (!dropWhatCame(deadline))
            return std::nullopt;
        const std::uint8_t query[] = {dle, eot, n};
        if (!sendAll(query, sizeof query, deadline))
            return std::nullopt;
        for (;;) {
            if (!waitFor(_socket, false, deadline))
                return std::nullopt;
            // More than one byte at once: the rest came after the answer, and the next query
            // would drop it anyway.
            const auto result =
                ::recv(_socket, _buffer.data(), static_cast<int>(_buffer.size()), 0);
            if (result > 0)
                return static_cast<std::uint8_t>(_buffer[0]);
            if (result == 0 || !wouldBlock(lastError()))
                throw ConnectionLost{};
        }
    }

    // DLE EOT 1, 2 and 4; unknown as soon as one of them is not answered.
    PrinterState readState(std::chrono::milliseconds bound) {
        const auto printer = ask(stateOfPrinter, bound);
        if (!printer)
            return {};
        const auto offlineCause = ask(stateOfOfflineCause, bound);
        if (!offlineCause)
            return {};
        const auto paperSensor = ask(stateOfPaperSensor, bound);
        if (!paperSensor)
            return {};
        return PrinterState::fromAnswers(*printer, *offlineCause, *paperSensor);
    }

private:
    // Reads until nothing has come for `quiet`; false when that did not happen within `deadline`
    // or within staleBytes. Throws ConnectionLost.
    bool dropWhatCame(Deadline deadline) {
        std::size_t dropped = 0;
        for (;;) {
            const auto result =
                ::recv(_socket, _buffer.data(), static_cast<int>(_buffer.size()), 0);
            if (result > 0) {
                dropped += static_cast<std::size_t>(result);
                if (dropped > staleBytes)
                    return false;
                continue;
            }
            if (result == 0 || !wouldBlock(lastError()))
                throw ConnectionLost{};
            const Deadline now = Clock::now();
            if (now >= deadline)
                return false;
            if (!waitFor(_socket, false, std::min(deadline, now + quiet)))
                return Clock::now() < deadline;
        }
    }

    void makeNonBlocking() {
#ifdef _WIN32
        u_long on = 1;
        ioctlsocket(_socket, FIONBIO, &on);
#else
        fcntl(_socket, F_SETFL, fcntl(_socket, F_GETFL) | O_NONBLOCK);
#endif
    }

    int pendingError() {
        int error = 0;
        socklen_t size = sizeof error;
        if (getsockopt(_socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0)
            return lastError();
        return error;
    }

    void drop() {
        closeSocket(_socket);
        _socket = noSocket;
    }

    Socket _socket = noSocket;
    std::array<char, 512> _buffer{};
};

}  // namespace

std::string NetworkPrintReport::note() const {
    if (!before.known)
        return "state unknown";
    if (before.paperNearEnd || after.paperNearEnd)
        return "paper near end";
    return {};
}

std::string networkPrinterLabel(const std::string& name, const NetworkAddress& address) {
    return name.empty() ? address.text() : name + " (" + address.text() + ")";
}

PrinterState readNetworkPrinterState(const NetworkAddress& address, const std::string& label,
                                     const NetworkPrinterTimings& timings) {
    Connection connection(address, label, timings.connect);
    try {
        return connection.readState(timings.answer);
    } catch (const ConnectionLost&) {
        throw NetworkPrinterError(NetworkPrinterError::Kind::unreachable,
                                  quoted(label) + " closed the connection.");
    }
}

NetworkPrintReport printToNetworkPrinter(const NetworkAddress& address, const std::string& label,
                                         const std::vector<std::uint8_t>& bytes,
                                         const NetworkPrinterTimings& timings, StateGate gate) {
    using Kind = NetworkPrinterError::Kind;
    const bool gated = gate == StateGate::receipt;
    Connection connection(address, label, timings.connect);
    NetworkPrintReport report;
    try {
        report.before = connection.readState(timings.answer);
    } catch (const ConnectionLost&) {
        throw NetworkPrinterError(Kind::unreachable,
                                  quoted(label) + " closed the connection; the receipt was not sent.");
    }
    if (gated && report.before.refusesReceipts())
        throw NetworkPrinterError(Kind::refused, quoted(label) + " " + report.before.words() + ".");

    const std::string incomplete = "; the receipt may be incomplete.";
    try {
        if (!connection.sendAll(bytes.data(), bytes.size(), Clock::now() + timings.write)) {
            throw NetworkPrinterError(Kind::incomplete, quoted(label) +
                                                            " did not take the receipt within " +
                                                            seconds(timings.write) + incomplete);
        }
        // A printer that answered before is asked again: paper can run out, or the cover be
        // opened, in the middle of a receipt. One that did not answer is not kept waiting for.
        if (report.before.known)
            report.after = connection.readState(timings.answer);
    } catch (const ConnectionLost&) {
        throw NetworkPrinterError(Kind::incomplete,
                                  quoted(label) + " closed the connection while printing" + incomplete);
    }
    // Taken into the socket's buffers is not printed: a printer that stopped reading after its
    // state (jammed, hung) leaves the receipt there. Only its answer after the receipt says that
    // it read the receipt.
    if (report.before.known && !report.after.known) {
        throw NetworkPrinterError(Kind::incomplete,
                                  quoted(label) +
                                      " did not answer after the receipt; the receipt may not "
                                      "have printed.");
    }
    if (gated && report.after.refusesReceipts()) {
        throw NetworkPrinterError(Kind::incomplete,
                                  quoted(label) + " " + report.after.words() + incomplete);
    }
    return report;
}

}  // namespace printchannel
