#pragma once

#include <string>
#include <string_view>

namespace printchannel {

// A printer as the settings file, the command line and the print log name it:
// "spooler:QUEUE", "bluetooth:ADDRESS" or "network:HOST[:PORT]".
struct PrinterReference {
    enum class Kind { spooler, bluetooth, network };

    Kind kind = Kind::spooler;
    std::string target;  // the queue name, the device address, or HOST[:PORT]

    // The reference as the settings write it, e.g. "spooler:Kitchen".
    std::string text() const;

    bool operator==(const PrinterReference&) const = default;
};

// The word of a kind as references spell it ("spooler", "bluetooth", "network").
const char* kindName(PrinterReference::Kind kind);

// Reads a reference. Everything after the first colon of a known kind is its target, so queue
// names may hold colons. A text without a kind prefix (anything but lower-case letters before the
// first colon) is a spooler queue's name. Throws std::invalid_argument with the problem in words
// ("unknown printer kind "fax" ...") for an empty text, an unknown kind or a missing target.
PrinterReference parsePrinterReference(std::string_view text);

}  // namespace printchannel
