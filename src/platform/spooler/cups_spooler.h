#pragma once

#include <string>

#include "platform/spooler/spooler.h"

namespace printchannel {

// The CUPS scheduler as the spooler: its own queues are the local printers, and a raw job is one
// IPP job whose only document has the raw format, so that no filter touches the bytes.
class CupsSpooler : public Spooler {
public:
    // `server` is a host name, "host:port" or the path of the scheduler's Unix socket. Empty means
    // the user's default server, which honours CUPS_SERVER and client.conf.
    explicit CupsSpooler(std::string server = {});

    std::optional<std::vector<std::string>> localPrinters() override;
    void printRaw(const std::string& printerName, const std::string& documentName,
                  const std::vector<std::uint8_t>& bytes) override;

private:
    std::string server_;
};

}  // namespace printchannel
