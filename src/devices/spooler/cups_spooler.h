#pragma once

#include <chrono>
#include <string>

#include "devices/spooler/spooler.h"

namespace printchannel {

// The CUPS scheduler as the spooler: its own queues are the local printers, and a raw job is one
// IPP job whose only document has the raw format, so that no filter touches the bytes. Every
// request runs on a connection of its own under a deadline, so a scheduler that accepts
// connections and never answers holds no caller longer than its bound.
class CupsSpooler : public Spooler {
public:
    // How long a listing may wait for the scheduler.
    static constexpr std::chrono::milliseconds listingBound{5000};

    // `server` is a host name, "host:port" or the path of the scheduler's Unix socket. Empty means
    // the user's default server, which honours CUPS_SERVER and client.conf.
    explicit CupsSpooler(std::string server = {});

    std::optional<std::vector<std::string>> localPrinters() override;
    std::optional<std::vector<ListedQueue>> localQueues() override;
    SpoolerJob submitRaw(const std::string& printerName, const std::string& documentName,
                         const std::vector<std::uint8_t>& bytes, Deadline deadline) override;
    void followJob(const SpoolerJob& job, Deadline deadline) override;
    TakeBack cancelJob(const SpoolerJob& job, Deadline deadline) override;
    std::optional<QueueState> queueState(const std::string& printerName,
                                         Deadline deadline) override;

    // The printer's IPP address; the name is percent-encoded, as a URI needs for blanks, <, >,
    // % and letters beyond ASCII.
    static std::string printerUri(const std::string& printerName);

private:
    std::string server_;
};

}  // namespace printchannel
