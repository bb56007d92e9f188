#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace printchannel {

// A print job that the spooler refused; what() names the printer and the reason and is shown to
// the user as it stands.
class SpoolerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The operating system's print spooler, seen as a list of local printers that take raw jobs.
// Texts are UTF-8. Implementations: CUPS (Linux, macOS), winspool (Windows), a fake in tests.
class Spooler {
public:
    virtual ~Spooler() = default;

    // Names of the local printers, in the spooler's order. std::nullopt when the enumeration
    // failed; a spooler without any printer counts as a failed enumeration.
    virtual std::optional<std::vector<std::string>> localPrinters() = 0;

    // Sends one raw job of one document holding `bytes` unchanged to `printerName`, titled
    // `documentName`. Throws SpoolerError when the printer cannot be opened, the document cannot
    // be started or not every byte was taken; whatever was opened is closed first.
    virtual void printRaw(const std::string& printerName, const std::string& documentName,
                          const std::vector<std::uint8_t>& bytes) = 0;
};

// The spooler of the platform this program was built for.
std::unique_ptr<Spooler> createSystemSpooler();

}  // namespace printchannel
