/*
 * Reads the texts that name serial and USB printers and finds USB printers in a sysfs tree. A
 * serial target "DEVICE?name=value&..." becomes a SerialPort, and "VVVV:PPPP[:SERIAL]" becomes a
 * UsbPrinterId. listUsbPrinters walks the usbmisc "lp" entries, reading each printer's ids, serial
 * and IEEE 1284 device id; deviceOfUsbPrinter then picks the device node from that list for a
 * parsed id. Bad user text throws std::invalid_argument with the valid forms. A sysfs entry that
 * cannot be read is skipped instead.
 */
#include "devices/serial/device_address.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace printchannel {

namespace {

namespace fs = std::filesystem;

// baud accepts only these speeds, so "300" or "250000" is rejected.
constexpr int serialSpeeds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400};

// The whole text must be one decimal int: "9600 " and "" give nullopt. A leading minus is
// accepted, so the callers check ranges.
std::optional<int> numberOf(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Exactly four hex digits of either case: "04B8" gives 0x04b8, while "4b8" and "0x4b" are
// rejected. Four digits always fit in 16 bits.
std::optional<std::uint16_t> hexIdOf(std::string_view text) {
    unsigned value = 0;
    if (text.size() != 4)
        return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

std::string quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// Sets the one field that `name` selects, so a repeated name keeps its last value:
// "baud=9600&baud=19200" gives 19200. Errors read like: baud "300" is not valid (use ...).
void readOption(SerialPort& port, std::string_view name, std::string_view value) {
    const auto wrong = [&](const std::string& use) {
        return std::invalid_argument(std::string(name) + " " + quoted(value) + " is not valid (use " +
                                     use + ")");
    };
    if (name == "baud") {
        const auto speed = numberOf(value);
        if (!speed || std::find(std::begin(serialSpeeds), std::end(serialSpeeds), *speed) ==
                          std::end(serialSpeeds))
            throw wrong("1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200 or 230400");
        port.baud = *speed;
    } else if (name == "bits") {
        const auto bits = numberOf(value);
        if (!bits || *bits < 5 || *bits > 8)
            throw wrong("5, 6, 7 or 8");
        port.bits = *bits;
    } else if (name == "parity") {
        if (value == "none")
            port.parity = SerialPort::Parity::none;
        else if (value == "even")
            port.parity = SerialPort::Parity::even;
        else if (value == "odd")
            port.parity = SerialPort::Parity::odd;
        else
            throw wrong("none, even or odd");
    } else if (name == "stop") {
        const auto stop = numberOf(value);
        if (!stop || (*stop != 1 && *stop != 2))
            throw wrong("1 or 2");
        port.stopBits = *stop;
    } else if (name == "flow") {
        if (value == "none")
            port.flow = SerialPort::Flow::none;
        else if (value == "rtscts")
            port.flow = SerialPort::Flow::rtscts;
        else if (value == "xonxoff")
            port.flow = SerialPort::Flow::xonxoff;
        else
            throw wrong("none, rtscts or xonxoff");
    } else {
        throw std::invalid_argument("unknown serial option " + quoted(name) +
                                    " (use baud, bits, parity, stop or flow)");
    }
}

// Reads at most 4096 bytes. A missing file reads nothing, so gcount is 0 and the result is empty.
// Trailing newlines and NULs are stripped, so "04b8\n" becomes "04b8".
std::string readSmallFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::string text;
    // sysfs attributes are a page at most; a fake tree gets no more either.
    text.resize(4096);
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(file.gcount()));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\0'))
        text.pop_back();
    return text;
}

// The value of KEY (or its long form) in an IEEE 1284 device id: "MFG:EPSON;MDL:TM-T20II;".
std::string deviceIdField(const std::string& id, std::string_view key, std::string_view longKey) {
    // Splits at ';' and looks at each NAME:VALUE field in turn. The first field whose name matches
    // either key wins, fields without a colon are skipped, and no match gives empty text. For
    // "MDL:X;" and key "MDL" the result is "X".
    std::size_t start = 0;
    while (start < id.size()) {
        std::size_t end = id.find(';', start);
        if (end == std::string::npos)
            end = id.size();
        const std::string_view field(id.data() + start, end - start);
        const std::size_t colon = field.find(':');
        if (colon != std::string_view::npos) {
            const std::string_view name = field.substr(0, colon);
            if (name == key || name == longKey)
                return std::string(field.substr(colon + 1));
        }
        start = end + 1;
    }
    return {};
}

}  // namespace

// "/dev/ttyS0?baud=19200&parity=even" gives device "/dev/ttyS0", baud 19200 and parity even, with
// the other fields at their SerialPort defaults. A target that starts with '?' has no device and
// throws.
SerialPort parseSerialPort(std::string_view target) {
    SerialPort port;
    const std::size_t question = target.find('?');
    port.device = std::string(target.substr(0, question));
    if (port.device.empty())
        throw std::invalid_argument("no serial device given (e.g. serial:/dev/ttyUSB0)");
    if (question == std::string_view::npos)
        return port;
    std::string_view options = target.substr(question + 1);
    // A trailing '&' ends the loop cleanly, but "a=1&&b=2" holds an empty option, which has no '='
    // and throws.
    while (!options.empty()) {
        const std::size_t amp = options.find('&');
        const std::string_view option = options.substr(0, amp);
        const std::size_t equals = option.find('=');
        // "baud" throws here, while "baud=" passes an empty value on to readOption, which rejects
        // it.
        if (equals == std::string_view::npos)
            throw std::invalid_argument("serial option " + quoted(option) + " has no value (use NAME=VALUE)");
        readOption(port, option.substr(0, equals), option.substr(equals + 1));
        options = amp == std::string_view::npos ? std::string_view() : options.substr(amp + 1);
    }
    return port;
}

// Vendor 0x04b8 and product 0x0202 give "04b8:0202". The ten chars fit the nine written plus the
// NUL.
std::string UsbPrinterId::text() const {
    char ids[10];
    std::snprintf(ids, sizeof ids, "%04x:%04x", vendor, product);
    return serial.empty() ? std::string(ids) : std::string(ids) + ":" + serial;
}

// Splits at the first two colons, and everything after the second is the serial, colons included.
// "04b8" alone has no product and throws.
UsbPrinterId parseUsbPrinterId(std::string_view target) {
    const std::size_t first = target.find(':');
    const std::size_t second =
        first == std::string_view::npos ? first : target.find(':', first + 1);
    const auto vendor = hexIdOf(target.substr(0, first));
    const auto product = first == std::string_view::npos
                             ? std::nullopt
                             : hexIdOf(target.substr(first + 1, second - first - 1));
    if (!vendor || !product) {
        throw std::invalid_argument(quoted(target) +
                                    " is not a USB printer's ids (use VENDOR:PRODUCT[:SERIAL] in "
                                    "hexadecimal, e.g. 04b8:0202)");
    }
    UsbPrinterId id{*vendor, *product, {}};
    if (second != std::string_view::npos) {
        id.serial = std::string(target.substr(second + 1));
        if (id.serial.empty())
            throw std::invalid_argument("nothing after the USB printer's ids " +
                                        quoted(target.substr(0, second + 1)));
    }
    return id;
}

// Manufacturer and model joined by a space when both are present; either may stand alone, and with
// neither the result is empty.
std::string usbPrinterName(const UsbPrinter& printer) {
    std::string name = printer.manufacturer;
    if (!printer.model.empty())
        name += (name.empty() ? "" : " ") + printer.model;
    return name;
}

// E.g. "usb:04b8:0202" followed by two spaces and the name, or the bare "usb:..." when there is no
// name.
std::string usbPrinterLine(const UsbPrinter& printer) {
    const std::string line = "usb:" + printer.id.text();
    const std::string name = usbPrinterName(printer);
    return name.empty() ? line : line + "  " + name;
}

// The error_code overloads keep a missing or unreadable tree from throwing: a missing usbmisc
// directory gives an empty list.
std::vector<UsbPrinter> listUsbPrinters(const std::string& sysfsRoot,
                                        const std::string& deviceRoot) {
    std::vector<std::pair<int, UsbPrinter>> found;
    std::error_code error;
    const fs::path classDir = fs::path(sysfsRoot) / "class" / "usbmisc";
    for (const fs::directory_entry& entry : fs::directory_iterator(classDir, error)) {
        const std::string name = entry.path().filename().string();
        const std::optional<int> number =
            name.starts_with("lp") ? numberOf(std::string_view(name).substr(2)) : std::nullopt;
        if (!number)
            continue;
        // device is the printer's USB interface; its parent, the USB device, has the ids.
        const fs::path interface = fs::canonical(entry.path() / "device", error);
        // An entry whose device link does not resolve is skipped.
        if (error) {
            error.clear();
            continue;
        }
        const fs::path usbDevice = interface.parent_path();
        // A printer whose id files are missing or not four hex digits is left out.
        const auto vendor = hexIdOf(readSmallFile(usbDevice / "idVendor"));
        const auto product = hexIdOf(readSmallFile(usbDevice / "idProduct"));
        if (!vendor || !product)
            continue;
        UsbPrinter printer;
        // The serial is empty when the file is missing.
        printer.id = {*vendor, *product, readSmallFile(usbDevice / "serial")};
        // With deviceRoot "/dev", entry "lp0" becomes "/dev/usb/lp0".
        printer.device = (fs::path(deviceRoot) / "usb" / name).string();
        const std::string deviceId = readSmallFile(interface / "ieee1284_id");
        printer.manufacturer = deviceIdField(deviceId, "MFG", "MANUFACTURER");
        printer.model = deviceIdField(deviceId, "MDL", "MODEL");
        found.emplace_back(*number, std::move(printer));
    }
    // Directory order is unspecified, so the list is sorted by the number: lp2 comes before lp10.
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<UsbPrinter> printers;
    for (auto& [number, printer] : found)
        printers.push_back(std::move(printer));
    return printers;
}

// Returns the first printer in list order, the lowest lp number, whose vendor and product match.
// An id without a serial matches any serial, and no match gives an empty string.
std::string deviceOfUsbPrinter(const UsbPrinterId& id, const std::vector<UsbPrinter>& printers) {
    for (const UsbPrinter& printer : printers) {
        if (printer.id.vendor == id.vendor && printer.id.product == id.product &&
            (id.serial.empty() || printer.id.serial == id.serial))
            return printer.device;
    }
    return {};
}

}  // namespace printchannel
