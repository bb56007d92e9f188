/*
 * Picks the platform's spooler (winspool on Windows, CUPS elsewhere) and builds the errors that
 * spooler code throws. Every throw helper shares one message shape: the printer's visible name,
 * what failed, and the reason as a final clause. Each helper raises its own error type: general
 * failure, job canceled, job not taken, or job waiting. The waiting error also carries the job so
 * that a caller can take it back. printRawAndFollow submits and then follows one receipt under a
 * single deadline.
 */
#include "devices/spooler/spooler.h"

#include "names/visible_name.h"

#ifdef _WIN32
#include "devices/spooler/winspool_spooler.h"
#else
#include "devices/spooler/cups_spooler.h"
#endif

namespace printchannel {

std::unique_ptr<Spooler> createSystemSpooler() {
#ifdef _WIN32
    return std::make_unique<WinspoolSpooler>();
#else
    return std::make_unique<CupsSpooler>();
#endif
}

namespace {

std::string failureText(const std::string& printerName, const std::string& what,
                        const std::string& reason) {
    std::string clause = reason;
    // Trailing periods, spaces and line breaks are dropped so the message ends in exactly one
    // period, e.g. "out of paper.\r\n" gives `Printer "P" did not take the receipt: out of paper.`
    while (!clause.empty() && (clause.back() == '.' || clause.back() == ' ' ||
                               clause.back() == '\n' || clause.back() == '\r')) {
        clause.pop_back();
    }
    return "Printer \"" + visibleName(printerName) + "\" " + what + ": " + clause + ".";
}

}  // namespace

void throwPrinterFailure(const std::string& printerName, const std::string& what,
                         const std::string& reason) {
    throw SpoolerError(failureText(printerName, what, reason));
}

void throwJobWaiting(const SpoolerJob& job, const std::string& what, const std::string& reason) {
    // The reason and receiptWaitingNote are joined before trimming, so only the note's trailing
    // punctuation is stripped.
    throw SpoolerJobWaitingError(
        failureText(job.printerName, what, reason + "; " + receiptWaitingNote), job);
}

void throwJobCanceled(const std::string& printerName, const std::string& what,
                      const std::string& reason) {
    throw SpoolerJobCanceledError(failureText(printerName, what, reason));
}

void throwPrinterNotTaken(const std::string& printerName, const std::string& what,
                          const std::string& reason) {
    throw SpoolerNotTakenError(failureText(printerName, what, reason));
}

void printRawAndFollow(Spooler& spooler, const std::string& printerName,
                       const std::string& documentName, const std::vector<std::uint8_t>& bytes,
                       std::chrono::milliseconds bound) {
    // One deadline for both steps: a spooler that takes long to accept leaves less to follow.
    const Spooler::Deadline deadline = std::chrono::steady_clock::now() + bound;
    // If submitRaw throws, followJob never runs.
    spooler.followJob(spooler.submitRaw(printerName, documentName, bytes, deadline), deadline);
}

}  // namespace printchannel
