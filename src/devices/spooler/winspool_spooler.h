#pragma once

#include "devices/spooler/spooler.h"

namespace printchannel {

// The Windows print spooler through winspool: the printers that EnumPrintersW lists as local, a
// raw job of one page written with WritePrinter, the job followed with GetJobW and taken back
// with SetJobW.
class WinspoolSpooler : public Spooler {
public:
    std::optional<std::vector<std::string>> localPrinters() override;
    SpoolerJob submitRaw(const std::string& printerName, const std::string& documentName,
                         const std::vector<std::uint8_t>& bytes, Deadline deadline) override;
    void followJob(const SpoolerJob& job, Deadline deadline) override;
    TakeBack cancelJob(const SpoolerJob& job, Deadline deadline) override;
    std::optional<QueueState> queueState(const std::string& printerName,
                                         Deadline deadline) override;
};

}  // namespace printchannel
