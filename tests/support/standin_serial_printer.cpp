/*
 * Plays a serial receipt printer on the master end of a pseudo-terminal. A thread polls the
 * master, and _take splits what arrives into DLE EOT n state queries, answered at once through
 * _answer, and receipt bytes kept in _received. The mutex guards what _take changes and the test
 * reads, and the condition variable wakes waitForBytes. The destructor writes to the stop pipe so
 * that the thread returns before the descriptors close.
 */
#include "standin_serial_printer.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>

namespace printchannel::test {

StandInSerialPrinter::StandInSerialPrinter(SerialScenario scenario) : _scenario(scenario) {
    termios raw{};
    // Raw mode, so the line passes bytes unchanged, with no echo or line editing.
    cfmakeraw(&raw);
    char name[256] = {};
    if (openpty(&_master, &_slave, name, &raw, nullptr) != 0 || pipe(_stop) != 0)
        throw std::runtime_error("cannot open a pseudo-terminal");
    _device = name;
    // A read that finds nothing returns at once instead of holding the thread past a stop request.
    fcntl(_master, F_SETFL, fcntl(_master, F_GETFL) | O_NONBLOCK);
    _thread = std::thread([this] { _run(); });
}

StandInSerialPrinter::~StandInSerialPrinter() {
    const char stop = 's';
    (void)::write(_stop[1], &stop, 1);
    _thread.join();
    ::close(_stop[0]);
    ::close(_stop[1]);
    ::close(_slave);
    ::close(_master);
}

std::string StandInSerialPrinter::reference() const {
    return "serial:" + _device + "?baud=9600";
}

void StandInSerialPrinter::sendUnasked(const std::string& bytes) {
    (void)::write(_master, bytes.data(), bytes.size());
}

std::string StandInSerialPrinter::received() const {
    std::lock_guard lock(_mutex);
    return _received;
}

bool StandInSerialPrinter::waitForBytes(std::size_t count, std::chrono::milliseconds bound) const {
    std::unique_lock lock(_mutex);
    return _changed.wait_for(lock, bound, [&] { return _received.size() >= count; });
}

int StandInSerialPrinter::answeredQueries() const {
    std::lock_guard lock(_mutex);
    return _answered;
}

void StandInSerialPrinter::_run() {
    std::uint8_t buffer[4096];
    for (;;) {
        pollfd entries[] = {{_master, POLLIN, 0}, {_stop[0], POLLIN, 0}};
        // A second answer goes a moment after the first, as from a printer that repeats itself.
        const int ready = ::poll(entries, 2, _duplicate ? 5 : -1);
        if (ready < 0)
            continue;
        if (entries[1].revents)
            return;
        // A timeout only happens while a copy is pending, so _duplicate holds a value here.
        if (ready == 0) {
            (void)::write(_master, &*_duplicate, 1);
            _duplicate.reset();
            continue;
        }
        const ssize_t got = ::read(_master, buffer, sizeof buffer);
        if (got > 0)
            _take(buffer, static_cast<std::size_t>(got));
        else
            usleep(1000);  // the near end is closed between opens: the master reads EIO
    }
}

void StandInSerialPrinter::_take(const std::uint8_t* data, std::size_t size) {
    std::lock_guard lock(_mutex);
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t byte = data[i];
        // _queryStep lasts across calls, so a query split over reads, such as 0x10 and then 0x04
        // 0x01, is still recognized.
        if (_queryStep == 0 && byte == 0x10) {
            _queryStep = 1;
            continue;
        }
        if (_queryStep == 1 && byte == 0x04) {
            _queryStep = 2;
            continue;
        }
        if (_queryStep == 2) {
            _queryStep = 0;
            ++_queries;
            // _queries counts every query, answered or not, so answersOnce stays silent from the
            // fourth query on.
            if (_scenario == SerialScenario::silent ||
                (_scenario == SerialScenario::answersOnce && _queries > 3))
                continue;
            const std::uint8_t answer = _answer(byte);
            (void)::write(_master, &answer, 1);
            if (_scenario == SerialScenario::answersTwice)
                _duplicate = answer;
            ++_answered;
            continue;
        }
        // A DLE, or DLE EOT, that no query followed is receipt.
        if (_queryStep >= 1)
            _received.push_back(0x10);
        if (_queryStep == 2)
            _received.push_back(0x04);
        _queryStep = 0;
        _received.push_back(static_cast<char>(byte));
    }
    _changed.notify_all();
}

std::uint8_t StandInSerialPrinter::_answer(std::uint8_t n) const {
    constexpr std::uint8_t fixed = 0x12;  // 0xx1xx10 with no bit set
    // Flags are ORed onto 0x12: paperOut answers 0x32 to n=2, and answersTwice answers 0x16 to
    // n=1.
    switch (_scenario) {
        case SerialScenario::paperOut:
            return n == 1 ? fixed | 0x08 : n == 2 ? fixed | 0x20 : fixed | 0x60;
        case SerialScenario::coverOpen:
            return n == 1 ? fixed | 0x08 : n == 2 ? fixed | 0x04 : fixed;
        case SerialScenario::paperNearEnd:
            return n == 4 ? fixed | 0x0C : fixed;
        case SerialScenario::answersTwice:
            return n == 1 ? fixed | 0x04 : fixed;
        default:
            return fixed;
    }
}

}  // namespace printchannel::test
