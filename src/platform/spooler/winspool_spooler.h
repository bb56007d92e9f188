#pragma once

#include "platform/spooler/spooler.h"

namespace printchannel {

// The Windows print spooler through winspool: the printers that EnumPrintersW lists as local, and
// a raw job of one page written with WritePrinter.
class WinspoolSpooler : public Spooler {
public:
    std::optional<std::vector<std::string>> localPrinters() override;
    void printRaw(const std::string& printerName, const std::string& documentName,
                  const std::vector<std::uint8_t>& bytes) override;
};

}  // namespace printchannel
