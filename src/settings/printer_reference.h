#pragma once

#include <string>
#include <string_view>

namespace printchannel {

// A printer as the settings file, the command line and the print log name it:
// "spooler:QUEUE", "bluetooth:ADDRESS", "network:HOST[:PORT]", "serial:DEVICE[?OPTIONS]" or
// "usb:VENDOR:PRODUCT[:SERIAL]".
struct PrinterReference {
    enum class Kind { spooler, bluetooth, network, serial, usb };

    Kind kind = Kind::spooler;
    // The queue name, the device address, HOST[:PORT], the serial port with its settings, or the
    // USB printer's ids. The device folder of each kind reads its own form.
    std::string target;

    // The reference as the settings write it, e.g. "spooler:Kitchen".
    std::string text() const;

    bool operator==(const PrinterReference&) const = default;
};

// The word of a kind as references spell it ("spooler", "bluetooth", "network", "serial",
// "usb").
const char* kindName(PrinterReference::Kind kind);

// Reads a reference. Everything after the first colon of a known kind is its target, so queue
// names may hold colons. A text without a kind prefix (anything but lower-case letters before the
// first colon) is a spooler queue's name. Throws std::invalid_argument with the problem in words
// ("unknown printer kind "fax" ...") for an empty text, an unknown kind or a missing target.
PrinterReference parsePrinterReference(std::string_view text);

}  // namespace printchannel
