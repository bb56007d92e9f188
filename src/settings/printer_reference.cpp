/*
 * Converts printer references between text and PrinterReference. kindName and text() spell a
 * reference as "kind:target", and parsePrinterReference reads one back: a lower-case word before
 * the first colon is taken as the kind, and any other text is a spooler queue's name.
 */
#include "settings/printer_reference.h"

#include <stdexcept>

namespace printchannel {

namespace {

// Only a non-empty run of ASCII lower-case letters is a kind word, so "Printer 2:x" or "C:x" stay
// queue names, while "fax:x" reaches the unknown-kind error.
bool isKindWord(std::string_view word) {
    if (word.empty())
        return false;
    for (const char c : word) {
        if (c < 'a' || c > 'z')
            return false;
    }
    return true;
}

}  // namespace

const char* kindName(PrinterReference::Kind kind) {
    switch (kind) {
        case PrinterReference::Kind::spooler:
            return "spooler";
        case PrinterReference::Kind::bluetooth:
            return "bluetooth";
        case PrinterReference::Kind::network:
            return "network";
        case PrinterReference::Kind::serial:
            return "serial";
        case PrinterReference::Kind::usb:
            return "usb";
    }
    // Reached only for a value outside the enum, which is then spelled as a spooler.
    return "spooler";
}

std::string PrinterReference::text() const {
    return std::string(kindName(kind)) + ":" + target;
}

PrinterReference parsePrinterReference(std::string_view text) {
    if (text.empty())
        throw std::invalid_argument("no printer given");

    const std::size_t colon = text.find(':');
    // Without a colon the word is empty, which isKindWord rejects, so the whole text becomes the
    // queue name.
    const std::string_view word = colon == std::string_view::npos ? std::string_view()
                                                                  : text.substr(0, colon);
    if (!isKindWord(word))
        return {PrinterReference::Kind::spooler, std::string(text)};

    PrinterReference reference;
    if (word == "spooler")
        reference.kind = PrinterReference::Kind::spooler;
    else if (word == "bluetooth")
        reference.kind = PrinterReference::Kind::bluetooth;
    else if (word == "network")
        reference.kind = PrinterReference::Kind::network;
    else if (word == "serial")
        reference.kind = PrinterReference::Kind::serial;
    else if (word == "usb")
        reference.kind = PrinterReference::Kind::usb;
    else
        throw std::invalid_argument("unknown printer kind \"" + std::string(word) +
                                    "\" (use spooler:, bluetooth:, network:, serial: or usb:)");
    // The target is everything after the first colon, e.g. "network:host:9100" gives kind network
    // and target "host:9100".
    reference.target = std::string(text.substr(colon + 1));
    if (reference.target.empty())
        throw std::invalid_argument("nothing after \"" + std::string(word) + ":\"");
    return reference;
}

}  // namespace printchannel
