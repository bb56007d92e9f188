#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace printchannel {

// A job that the spooler holds.
struct SpoolerJob {
    std::string printerName;
    int id = 0;
};

// A print job that the spooler refused or did not print; what() names the printer and the reason
// and is shown to the user as it stands.
class SpoolerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A submission that failed before the spooler took any part of the job (no connection, no job
// number): sending it again cannot print the receipt twice.
class SpoolerNotTakenError : public SpoolerError {
public:
    using SpoolerError::SpoolerError;
};

// A job that was canceled at the spooler (by a person, or by the server) before it printed: it will
// not print, and nothing failed that another try would mend.
class SpoolerJobCanceledError : public SpoolerError {
public:
    using SpoolerError::SpoolerError;
};

// A job that has not printed and that the spooler still holds (its queue stopped, its printer out
// of reach or in error, or simply not done by the deadline): it prints once the printer is back,
// unless it is taken back first with Spooler::cancelJob. job() names it.
class SpoolerJobWaitingError : public SpoolerError {
public:
    SpoolerJobWaitingError(const std::string& text, SpoolerJob job)
        : SpoolerError(text), _job(std::move(job)) {}
    const SpoolerJob& job() const { return _job; }

private:
    SpoolerJob _job;
};

// What became of a job that was to be taken back from the spooler.
enum class TakeBack {
    canceled,        // canceled now or before: the spooler will not print it
    alreadyPrinted,  // the spooler had finished it
    gone,            // the spooler no longer knows the job; it may or may not have printed
    failed,          // the spooler could not be asked, or refused: the job may still print
};

// What the spooler says of one of its queues now.
struct QueueState {
    bool exists = true;  // false: the spooler knows no queue of that name
    // IPP's printer-state: 3 idle, 4 processing, 5 stopped (winspool's paused queue is given as 5).
    int state = 3;
    // IPP's printer-state-reasons keywords ("media-empty-error", "paused", …); winspool's status
    // bits are given in the same words.
    std::vector<std::string> reasons;
    bool acceptingJobs = true;
};

// How a queue reaches its printer, as the printer sheet shows it.
enum class QueueKind { usb, network, other };

// The kind of a CUPS device URI: usb: is USB; socket:, ipp:, ipps:, http:, https:, lpd:, dnssd:
// and smb: reach a printer on the network; anything else (file:, serial:, parallel:, ...) is
// other.
inline QueueKind queueKindOfDeviceUri(std::string_view uri) {
    const std::string_view scheme = uri.substr(0, uri.find(':'));
    if (scheme == "usb")
        return QueueKind::usb;
    for (const std::string_view network :
         {"socket", "ipp", "ipps", "http", "https", "lpd", "dnssd", "smb"}) {
        if (scheme == network)
            return QueueKind::network;
    }
    return QueueKind::other;
}

// One queue of the spooler's list, with how it reaches its printer.
struct ListedQueue {
    std::string name;
    QueueKind kind = QueueKind::other;
    bool operator==(const ListedQueue&) const = default;
};

// The operating system's print spooler, seen as a list of local printers that take raw jobs.
// Texts are UTF-8. Implementations: CUPS (Linux, macOS), winspool (Windows), a fake in tests.
// Every call may run on any thread; a call keeps no state for the next one.
class Spooler {
public:
    using Deadline = std::chrono::steady_clock::time_point;

    virtual ~Spooler() = default;

    // Names of the local printers, in the spooler's order. std::nullopt when the enumeration
    // failed; a spooler without any printer counts as a failed enumeration.
    virtual std::optional<std::vector<std::string>> localPrinters() = 0;

    // The same list with each queue's kind; a spooler that cannot tell gives `other`.
    virtual std::optional<std::vector<ListedQueue>> localQueues() {
        const std::optional<std::vector<std::string>> names = localPrinters();
        if (!names)
            return std::nullopt;
        std::vector<ListedQueue> queues;
        for (const std::string& name : *names)
            queues.push_back({name, QueueKind::other});
        return queues;
    }

    // Hands one raw job of one document holding `bytes` unchanged to `printerName`, titled
    // `documentName`, and returns once the spooler holds all of it. Throws SpoolerError when the
    // printer cannot be opened, the job is refused or the spooler does not answer by `deadline`;
    // a job whose document did not arrive whole is taken back.
    virtual SpoolerJob submitRaw(const std::string& printerName, const std::string& documentName,
                                 const std::vector<std::uint8_t>& bytes, Deadline deadline) = 0;

    // Follows the job until the spooler says it is done. Throws SpoolerError, naming the printer
    // and the spooler's reason, when the job failed, its printer is stopped or in error, the
    // spooler forgot the job without having reported it done, or `deadline` passed first. When
    // the job is still waiting in the queue, the text says so and the error is a
    // SpoolerJobWaitingError carrying the job. The job is never canceled here: a receipt printed
    // late beats one never printed, unless the caller takes it back to print it elsewhere.
    virtual void followJob(const SpoolerJob& job, Deadline deadline) = 0;

    // Takes the job back so that it never prints: asks its state first, cancels it when it has
    // not ended, and checks that the cancel took. Answers failed when the spooler does not
    // answer by `deadline` or keeps the job; never throws on the spooler's account. A job
    // canceled while the spooler was sending it may have left part of itself at the printer.
    virtual TakeBack cancelJob(const SpoolerJob& job, Deadline deadline) = 0;

    // The state of the queue `printerName`; std::nullopt when the spooler did not answer by
    // `deadline`.
    virtual std::optional<QueueState> queueState(const std::string& printerName,
                                                 Deadline deadline) = 0;
};

// How long a print may take from submission until the spooler says it is done.
inline constexpr std::chrono::milliseconds defaultPrintBound{30000};

// Submits one raw job and follows it to its end, both within `bound`.
void printRawAndFollow(Spooler& spooler, const std::string& printerName,
                       const std::string& documentName, const std::vector<std::uint8_t>& bytes,
                       std::chrono::milliseconds bound = defaultPrintBound);

// The text appended to the reason when a job that did not print is still in the queue.
inline constexpr const char* receiptWaitingNote =
    "the receipt is waiting in the queue and prints when the printer is back";

// Throws the failure as the user reads it: `Printer "<name>" <what>: <reason>.` The reason may be
// the spooler's own message; its closing full stop is dropped so that the text ends with one.
[[noreturn]] void throwPrinterFailure(const std::string& printerName, const std::string& what,
                                      const std::string& reason);

// The same text, thrown as a SpoolerNotTakenError.
[[noreturn]] void throwPrinterNotTaken(const std::string& printerName, const std::string& what,
                                       const std::string& reason);

// The same text with "; " and receiptWaitingNote after the reason, thrown as a
// SpoolerJobWaitingError carrying `job` (whose printer it names).
[[noreturn]] void throwJobWaiting(const SpoolerJob& job, const std::string& what,
                                  const std::string& reason);

// The same text, thrown as a SpoolerJobCanceledError.
[[noreturn]] void throwJobCanceled(const std::string& printerName, const std::string& what,
                                   const std::string& reason);

// The spooler of the platform this program was built for.
std::unique_ptr<Spooler> createSystemSpooler();

}  // namespace printchannel
