#include "devices/serial/device_transport.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace printchannel {

namespace {

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;

// The bounds of every read besides the answers themselves, as for network printers: the quiet
// that ends the dropping of stale bytes before a query, and the bytes dropped at most.
constexpr std::chrono::milliseconds quiet{20};
constexpr std::size_t staleBytes = 4096;

constexpr const char* notPluggedIn = "is not plugged in";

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

speed_t speedOf(int baud) {
    switch (baud) {
        case 1200: return B1200;
        case 2400: return B2400;
        case 4800: return B4800;
        case 19200: return B19200;
        case 38400: return B38400;
        case 57600: return B57600;
        case 115200: return B115200;
        case 230400: return B230400;
        default: return B9600;
    }
}

tcflag_t sizeOf(int bits) {
    switch (bits) {
        case 5: return CS5;
        case 6: return CS6;
        case 7: return CS7;
        default: return CS8;
    }
}

// The device went away or failed while in use: the caller says what that meant.
struct DeviceLost {};

DevicePrinterError openError(int error, const PrinterDevice& device, const std::string& label) {
    using Kind = DevicePrinterError::Kind;
    const std::string printer = quoted(label);
    switch (error) {
        case EACCES:
        case EPERM:
            return {Kind::cannotOpen,
                    printer + " cannot be opened: permission denied. Add the user to the group "
                              "\"lp\" (or \"dialout\" for serial ports), or install "
                              "PrintChannel's udev rule."};
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return {Kind::notPluggedIn,
                    printer + " is not plugged in: there is no device " + device.path +
                        ". Plug it in and switch it on, or check its setting.",
                    notPluggedIn};
        case EBUSY:
            return {Kind::cannotOpen,
                    printer + " cannot be opened: another program is using it. Close that "
                              "program, or try again later."};
        case EISDIR:
        case ENOTTY:
            return {Kind::cannotOpen,
                    printer + " cannot be opened: " + device.path +
                        (device.serial ? " is not a serial port." : " is not a printer device.") +
                        " Check its setting."};
        default:
            return {Kind::cannotOpen,
                    printer + " cannot be opened: " + std::strerror(error) + "."};
    }
}

// One open printer device, closed when it goes.
class Device {
public:
    Device(const PrinterDevice& device, const std::string& label) {
        // Non-blocking: a port whose modem lines say nothing, or a printer that is switched off,
        // must not hold up the open.
        _fd = ::open(device.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (_fd < 0)
            throw openError(errno, device, label);
        if (device.serial && !setUp(*device.serial)) {
            const int error = errno;
            ::close(_fd);
            throw openError(error == EINVAL ? ENOTTY : error, device, label);
        }
        _isSerial = device.serial.has_value();
    }

    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    ~Device() {
        // What the port could not send in time will not go: closing a serial port would otherwise
        // wait for it (up to half a minute, with flow control held off). Bytes that are merely on
        // their way stay: a flush would drop them too.
        if (_isSerial && _stuck)
            tcflush(_fd, TCOFLUSH);
        ::close(_fd);
    }

    // Writes all of `bytes`; false when the deadline came first. Throws DeviceLost.
    bool writeAll(const std::uint8_t* data, std::size_t size, Deadline deadline) {
        std::size_t written = 0;
        while (written < size) {
            const ssize_t result = ::write(_fd, data + written, size - written);
            if (result > 0) {
                written += static_cast<std::size_t>(result);
                continue;
            }
            if (result < 0 && errno == EINTR)
                continue;
            if (result < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                throw DeviceLost{};
            if (!waitFor(POLLOUT, deadline)) {
                _stuck = true;
                return false;
            }
        }
        return true;
    }

    // A serial port holds what was written until it went out on the line: waits until it has;
    // false when the deadline came first.
    bool waitUntilSent(Deadline deadline) {
        if (!_isSerial)
            return true;
        for (;;) {
            int queued = 0;
            if (ioctl(_fd, TIOCOUTQ, &queued) != 0 || queued <= 0)
                return true;
            if (Clock::now() >= deadline) {
                _stuck = true;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // The answer to DLE EOT n, or nothing when none came within `bound`. Stale bytes (a late
    // answer, a state sent on its own) are read and dropped first, until the line is quiet; the
    // answer is the first byte after the query. Throws DeviceLost.
    std::optional<std::uint8_t> ask(std::uint8_t n, std::chrono::milliseconds bound) {
        const Deadline deadline = Clock::now() + bound;
        if (!dropWhatCame(deadline))
            return std::nullopt;
        const std::uint8_t query[] = {dle, eot, n};
        if (!writeAll(query, sizeof query, deadline))
            return std::nullopt;
        for (;;) {
            if (!waitFor(POLLIN, deadline))
                return std::nullopt;
            const ssize_t result = readSome();
            if (result > 0)
                return _buffer[0];
            if (Clock::now() >= deadline)
                return std::nullopt;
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
    bool setUp(const SerialPort& port) {
        termios settings{};
        if (tcgetattr(_fd, &settings) != 0)
            return false;
        cfmakeraw(&settings);
        cfsetispeed(&settings, speedOf(port.baud));
        cfsetospeed(&settings, speedOf(port.baud));
        settings.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
        settings.c_cflag |= sizeOf(port.bits) | CLOCAL | CREAD;
        if (port.parity != SerialPort::Parity::none)
            settings.c_cflag |= PARENB;
        if (port.parity == SerialPort::Parity::odd)
            settings.c_cflag |= PARODD;
        if (port.stopBits == 2)
            settings.c_cflag |= CSTOPB;
        settings.c_iflag &= ~(IXON | IXOFF | IXANY);
        if (port.flow == SerialPort::Flow::rtscts)
            settings.c_cflag |= CRTSCTS;
        else if (port.flow == SerialPort::Flow::xonxoff)
            settings.c_iflag |= IXON | IXOFF;
        settings.c_cc[VMIN] = 1;
        settings.c_cc[VTIME] = 0;
        if (tcsetattr(_fd, TCSANOW, &settings) != 0)
            return false;
        // What came before this print belongs to no query of ours.
        tcflush(_fd, TCIFLUSH);
        return true;
    }

    // Waits until the device can be read (or written); false when the deadline came first. A
    // device that hung up counts as ready: the next call on it tells.
    bool waitFor(short events, Deadline deadline) {
        for (;;) {
            pollfd entry{_fd, events, 0};
            const int result = ::poll(&entry, 1, millisecondsUntil(deadline));
            if (result < 0 && errno == EINTR)
                continue;
            if (result < 0)
                throw DeviceLost{};
            if (result > 0)
                return true;
            if (Clock::now() >= deadline)
                return false;
        }
    }

    // Some bytes into _buffer: their count, or 0 when there are none now. Throws DeviceLost.
    ssize_t readSome() {
        for (;;) {
            const ssize_t result = ::read(_fd, _buffer.data(), _buffer.size());
            if (result >= 0)
                return result;
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return 0;
            throw DeviceLost{};  // EIO: the far end hung up; ENODEV: unplugged
        }
    }

    // Reads until nothing has come for `quiet`; false when that did not happen within `deadline`
    // or within staleBytes. Throws DeviceLost.
    bool dropWhatCame(Deadline deadline) {
        std::size_t dropped = 0;
        for (;;) {
            const ssize_t result = readSome();
            if (result > 0) {
                dropped += static_cast<std::size_t>(result);
                if (dropped > staleBytes)
                    return false;
                continue;
            }
            const Deadline now = Clock::now();
            if (now >= deadline)
                return false;
            if (!waitFor(POLLIN, std::min(deadline, now + quiet)))
                return Clock::now() < deadline;
        }
    }

    int _fd = -1;
    bool _isSerial = false;
    bool _stuck = false;  // a write did not go out in time
    std::array<std::uint8_t, 512> _buffer{};
};

}  // namespace

std::string DevicePrintReport::note() const {
    if (!before.known)
        return "state unknown";
    if (before.paperNearEnd || after.paperNearEnd)
        return "paper near end";
    return {};
}

PrinterState readDevicePrinterState(const PrinterDevice& device, const std::string& label,
                                    const DevicePrinterTimings& timings) {
    Device open(device, label);
    try {
        return open.readState(timings.answer);
    } catch (const DeviceLost&) {
        throw DevicePrinterError(DevicePrinterError::Kind::notPluggedIn,
                                 quoted(label) + " went away: it was unplugged or switched off.",
                                 notPluggedIn);
    }
}

DevicePrintReport printToDevicePrinter(const PrinterDevice& device, const std::string& label,
                                       const std::vector<std::uint8_t>& bytes,
                                       const DevicePrinterTimings& timings, StateGate gate) {
    using Kind = DevicePrinterError::Kind;
    const bool gated = gate == StateGate::receipt;
    Device open(device, label);
    DevicePrintReport report;
    try {
        report.before = open.readState(timings.answer);
    } catch (const DeviceLost&) {
        throw DevicePrinterError(Kind::notPluggedIn,
                                 quoted(label) +
                                     " went away: it was unplugged or switched off; the receipt "
                                     "was not sent.",
                                 notPluggedIn);
    }
    if (gated && report.before.refusesReceipts())
        throw DevicePrinterError(Kind::refused, quoted(label) + " " + report.before.words() + ".",
                                 report.before.words());

    const std::string incomplete = "; the receipt may be incomplete.";
    try {
        const Deadline deadline = Clock::now() + timings.write;
        if (!open.writeAll(bytes.data(), bytes.size(), deadline) || !open.waitUntilSent(deadline)) {
            throw DevicePrinterError(Kind::incomplete, quoted(label) +
                                                           " did not take the receipt within " +
                                                           seconds(timings.write) + incomplete);
        }
        // The queries follow the receipt on the same line: an answer says the printer read it.
        if (report.before.known)
            report.after = open.readState(timings.answer);
    } catch (const DeviceLost&) {
        throw DevicePrinterError(Kind::incomplete,
                                 quoted(label) + " went away while printing" + incomplete);
    }
    if (report.before.known && !report.after.known) {
        throw DevicePrinterError(Kind::incomplete,
                                 quoted(label) +
                                     " did not answer after the receipt; the receipt may not "
                                     "have printed.");
    }
    if (gated && report.after.refusesReceipts())
        throw DevicePrinterError(Kind::incomplete,
                                 quoted(label) + " " + report.after.words() + incomplete);
    return report;
}

PrinterDevice usbPrinterDevice(const UsbPrinterId& id, const std::string& label,
                               const std::string& sysfsRoot) {
    const std::string device = deviceOfUsbPrinter(id, listUsbPrinters(sysfsRoot));
    if (device.empty()) {
        throw DevicePrinterError(DevicePrinterError::Kind::notPluggedIn,
                                 quoted(label) +
                                     " is not plugged in: no USB printer " + id.text() +
                                     " was found. Plug it in and switch it on, or check its "
                                     "setting.",
                                 notPluggedIn);
    }
    return {device, std::nullopt};
}

}  // namespace printchannel
