#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace printchannel {

// A serial port and its line settings, as "serial:DEVICE[?baud=9600&bits=8&parity=none&stop=1&
// flow=none]" names them. The defaults are those of most receipt printers.
struct SerialPort {
    enum class Parity { none, even, odd };
    enum class Flow { none, rtscts, xonxoff };

    std::string device;
    int baud = 9600;
    int bits = 8;  // 5 to 8
    Parity parity = Parity::none;
    int stopBits = 1;  // 1 or 2
    Flow flow = Flow::none;

    bool operator==(const SerialPort&) const = default;
};

// Reads the target of a serial: reference ("/dev/ttyUSB0?baud=19200&flow=rtscts"). Throws
// std::invalid_argument saying what is wrong: an empty device, an unknown option, a value out of
// range ("baud 1234 is not a serial speed (use 1200 to 230400)").
SerialPort parseSerialPort(std::string_view target);

// A USB printer by its vendor and product id and, when several are plugged in, its serial
// number: "usb:04b8:0202[:SERIAL]".
struct UsbPrinterId {
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    std::string serial;  // empty: any printer of the vendor and product

    // "04b8:0202[:SERIAL]", the target of its reference.
    std::string text() const;

    bool operator==(const UsbPrinterId&) const = default;
};

// Reads the target of a usb: reference; the ids are four hexadecimal digits each. Throws
// std::invalid_argument saying what is wrong.
UsbPrinterId parseUsbPrinterId(std::string_view target);

// A USB printer as the kernel's printer driver (usblp) shows it.
struct UsbPrinter {
    UsbPrinterId id;
    std::string device;        // its device node: /dev/usb/lpN
    std::string manufacturer;  // from its IEEE 1284 device id (MFG:), may be empty
    std::string model;         // MDL:, may be empty
};

// Its make and model as its device id gives them ("EPSON TM-T20II"); empty when it gives neither.
std::string usbPrinterName(const UsbPrinter& printer);

// The printer as `printchannel-cli printers` lists it: "usb:04b8:0202:J7XE012345  EPSON TM-T20II"
// (the model alone, or nothing after the reference, when the device id lacks the rest).
std::string usbPrinterLine(const UsbPrinter& printer);

// The USB printers that `sysfsRoot` (normally "/sys") shows under class/usbmisc/lp*, in the order
// of their numbers. Their nodes are named under `deviceRoot` (normally "/dev"). None when there is
// no such folder.
std::vector<UsbPrinter> listUsbPrinters(const std::string& sysfsRoot = "/sys",
                                        const std::string& deviceRoot = "/dev");

// The device node of the first printer of `printers` that matches `id` (ids, and the serial
// number when `id` has one); empty when none does.
std::string deviceOfUsbPrinter(const UsbPrinterId& id, const std::vector<UsbPrinter>& printers);

}  // namespace printchannel
