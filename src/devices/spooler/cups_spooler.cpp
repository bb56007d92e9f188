#include "devices/spooler/cups_spooler.h"

#include <cups/cups.h>

#include "devices/spooler/cups_library.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace printchannel {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// libcups, for code that runs once a Session has connected (which loaded it).
const CupsLibrary& cups() {
    return *loadedCups().functions;
}

struct HttpClose {
    void operator()(http_t* http) const { cups().httpClose(http); }
};
using Connection = std::unique_ptr<http_t, HttpClose>;

struct IppDelete {
    void operator()(ipp_t* ipp) const { cups().ippDelete(ipp); }
};
using IppMessage = std::unique_ptr<ipp_t, IppDelete>;

// Splits "host:port" the way cupsSetServer does; a socket path or a bare host keeps the IPP port.
std::pair<std::string, int> hostAndPort(const std::string& server) {
    if (server.empty()) {
        return {cups().cupsServer(), cups().ippPort()};
    }
    if (server.front() == '/') {
        return {server, cups().ippPort()};
    }
    const auto colon = server.rfind(':');
    if (colon == std::string::npos || colon + 1 == server.size() ||
        server.find_first_not_of("0123456789", colon + 1) != std::string::npos ||
        server.find(']', colon) != std::string::npos) {
        return {server, cups().ippPort()};
    }
    return {server.substr(0, colon), std::stoi(server.substr(colon + 1))};
}

// Why a connection could not be made, in words: libcups leaves errno's text behind, often one
// that has nothing to do with it ("Bad file descriptor").
std::string unreachable(const std::string& host, int error) {
    // A local socket that nobody listens on: the scheduler is not running.
    if (host.empty() || host.front() == '/' || error == ECONNREFUSED) {
        return "the print server is not running";
    }
    if (error == ETIMEDOUT) {
        return "the print server does not answer";
    }
    return "the print server " + host + " cannot be reached";
}

// Long waits are taken in slices of this length; after each one libcups asks whether to go on.
constexpr double kWaitSlice = 0.25;
constexpr int kConnectMs = 2000;

struct Bound {
    Spooler::Deadline deadline;
    bool expired = false;
};

int goOnUntilDeadline(http_t*, void* data) {
    auto* bound = static_cast<Bound*>(data);
    if (Clock::now() < bound->deadline) {
        return 1;
    }
    bound->expired = true;
    return 0;
}

// A private connection to the scheduler whose every request ends by a deadline. A frozen
// scheduler still accepts connections, so only the wait for its answer can bound it; without the
// callback libcups waits a minute and then reports "Success".
class Session {
public:
    Session(const std::string& server, Spooler::Deadline deadline) : server_(server) {
        bound_.deadline = deadline;
        connect();
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    explicit operator bool() const { return static_cast<bool>(http_); }
    http_t* http() const { return http_.get(); }
    void setDeadline(Spooler::Deadline deadline) {
        bound_.deadline = deadline;
        bound_.expired = false;
    }
    bool expired() const { return bound_.expired; }

    // Sends `request` (taken over) and answers the response when the server answered with
    // success; null otherwise, and reason() says why.
    IppMessage send(ipp_t* request) {
        if (!http_) {
            cups().ippDelete(request);
            return nullptr;
        }
        IppMessage response(cups().cupsDoRequest(http_.get(), request, "/"));
        return settle(std::move(response));
    }

    // The answer to a request sent by hand (cupsSendRequest ... cupsGetResponse).
    IppMessage settle(IppMessage response) {
        status_ = cups().cupsLastError();
        if (response && status_ <= IPP_STATUS_OK_CONFLICTING) {
            return response;
        }
        answered_ = static_cast<bool>(response);
        if (answered_) {
            const char* text = cups().cupsLastErrorString();
            message_ = text && *text ? text : cups().ippErrorString(status_);
        }
        return nullptr;
    }

    ipp_status_t status() const { return status_; }

    // The last request got no answer at all while time was left: the server dropped the
    // connection (it does so now and then under load).
    bool dropped() const { return http_ && !answered_ && !bound_.expired; }

    // A fresh connection after a dropped one; false when none can be had before the deadline.
    bool reconnect() {
        http_.reset();
        answered_ = false;
        connect();
        return static_cast<bool>(http_);
    }

    // The last failure in words: the scheduler's own message when it answered, else what became
    // of the connection.
    std::string reason() const {
        if (!http_) {
            return connectFailure_;
        }
        if (bound_.expired) {
            return "the print server does not answer";
        }
        if (answered_) {
            return message_;
        }
        // No answer at all: libcups only has errno's text ("Bad file descriptor"), so ask a
        // fresh connection what happened to the server.
        const auto [host, port] = hostAndPort(server_);
        errno = 0;
        Connection probe(cups().httpConnect2(host.c_str(), port, nullptr, AF_UNSPEC,
                                             cups().cupsEncryption(), 1, 1000, nullptr));
        return probe ? std::string("the print server closed the connection")
                     : unreachable(host, errno);
    }

private:
    void connect() {
        if (!loadedCups().functions) {
            connectFailure_ = loadedCups().failure;
            return;
        }
        const auto [host, port] = hostAndPort(server_);
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(bound_.deadline - Clock::now());
        if (left <= 0ms) {
            connectFailure_ = "the print server does not answer";
            return;
        }
        errno = 0;
        http_.reset(cups().httpConnect2(
            host.c_str(), port, nullptr, AF_UNSPEC, cups().cupsEncryption(), 1,
            static_cast<int>(std::min<std::int64_t>(left.count(), kConnectMs)), nullptr));
        if (!http_) {
            connectFailure_ = unreachable(host, errno);
            return;
        }
        cups().httpSetTimeout(http_.get(), kWaitSlice, goOnUntilDeadline, &bound_);
    }

    std::string server_;
    Bound bound_;
    Connection http_;
    std::string connectFailure_;
    ipp_status_t status_ = IPP_STATUS_OK;
    bool answered_ = false;
    std::string message_;
};

ipp_t* jobRequest(ipp_op_t operation, const std::string& printerName, int job) {
    ipp_t* request = cups().ippNewRequest(operation);
    cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                        CupsSpooler::printerUri(printerName).c_str());
    if (job != 0) {
        cups().ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
    }
    cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                        cups().cupsUser());
    return request;
}

// A job whose document did not arrive whole stays held as "job-incoming" for ever; take it back.
// True when the scheduler confirmed the cancel: the job then cannot print.
bool cancelIncomplete(const std::string& server, const std::string& printerName, int job) {
    Session session(server, Clock::now() + 2s);
    return static_cast<bool>(session.send(jobRequest(IPP_OP_CANCEL_JOB, printerName, job)));
}

std::string textOf(ipp_t* message, const char* name) {
    ipp_attribute_t* attribute = cups().ippFindAttribute(message, name, IPP_TAG_ZERO);
    const char* text = attribute ? cups().ippGetString(attribute, 0, nullptr) : nullptr;
    return text ? text : "";
}

int integerOf(ipp_t* message, const char* name) {
    ipp_attribute_t* attribute = cups().ippFindAttribute(message, name, IPP_TAG_ZERO);
    return attribute ? cups().ippGetInteger(attribute, 0) : 0;
}

// The keywords of job-state-reasons that say something beyond the job's state.
std::string telling(ipp_t* message, const char* name) {
    static constexpr const char* routine[] = {"none",         "processing-to-stop-point",
                                              "job-printing", "job-queued",
                                              "job-incoming", "job-completed-successfully"};
    std::string words;
    ipp_attribute_t* attribute = cups().ippFindAttribute(message, name, IPP_TAG_ZERO);
    for (int i = 0; attribute && i < cups().ippGetCount(attribute); ++i) {
        const char* keyword = cups().ippGetString(attribute, i, nullptr);
        if (!keyword || std::any_of(std::begin(routine), std::end(routine),
                                    [&](const char* r) { return std::strcmp(r, keyword) == 0; })) {
            continue;
        }
        words += (words.empty() ? "" : ", ") + std::string(keyword);
    }
    return words;
}

// Messages end with a full stop more often than not; ours go on after them.
std::string clause(std::string text) {
    while (!text.empty() && (text.back() == '.' || text.back() == ' ' || text.back() == '\n')) {
        text.pop_back();
    }
    return text;
}

constexpr const char* vanishedJobReason =
    "the print server no longer knows the receipt; it may not have printed";

// What the scheduler says about a job and its printer.
struct JobView {
    int state = 0;           // ipp_jstate_t
    int printerState = 0;    // ipp_pstate_t, 0 when not asked
    std::string jobMessage;  // job-printer-state-message
    std::string printerMessage;
    std::string reasons;  // job-state-reasons beyond the routine ones

    // The spooler's own reason, the most specific first.
    std::string reason(const char* fallback) const {
        for (const std::string* text : {&jobMessage, &printerMessage, &reasons}) {
            if (!clause(*text).empty()) {
                return clause(*text);
            }
        }
        return fallback;
    }
};

// The answer of askJobState for a job that the scheduler does not know (job states start at 3).
constexpr int kNoSuchJob = 0;

// The job's job-state, kNoSuchJob when the scheduler knows no such job, std::nullopt when it did
// not answer. Only asks, so a connection the server dropped is made again, twice at most.
std::optional<int> askJobState(Session& session, const SpoolerJob& job) {
    for (int reconnects = 0;; ++reconnects) {
        ipp_t* request = jobRequest(IPP_OP_GET_JOB_ATTRIBUTES, job.printerName, job.id);
        cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                            nullptr, "job-state");
        if (const IppMessage answer = session.send(request)) {
            return integerOf(answer.get(), "job-state");
        }
        if (session.status() == IPP_STATUS_ERROR_NOT_FOUND && !session.expired()) {
            return kNoSuchJob;
        }
        if (reconnects >= 2 || !session.dropped() || !session.reconnect()) {
            return std::nullopt;
        }
    }
}

// What a job state means for taking the job back; std::nullopt while the job may still print.
std::optional<TakeBack> endedAs(int state) {
    switch (state) {
        case kNoSuchJob:
            return TakeBack::gone;
        case IPP_JSTATE_COMPLETED:
            return TakeBack::alreadyPrinted;
        case IPP_JSTATE_CANCELED:
        case IPP_JSTATE_ABORTED:
            return TakeBack::canceled;
        default:
            return std::nullopt;
    }
}

}  // namespace

CupsSpooler::CupsSpooler(std::string server) : server_(std::move(server)) {}

std::string CupsSpooler::printerUri(const std::string& printerName) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string uri = "ipp://localhost/printers/";
    for (const char c : printerName) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
            byte == '~') {
            uri += c;
        } else {
            uri += '%';
            uri += hex[byte >> 4];
            uri += hex[byte & 0x0F];
        }
    }
    return uri;
}

std::optional<std::vector<std::string>> CupsSpooler::localPrinters() {
    const std::optional<std::vector<ListedQueue>> queues = localQueues();
    if (!queues)
        return std::nullopt;
    std::vector<std::string> names;
    for (const ListedQueue& queue : *queues)
        names.push_back(queue.name);
    return names;
}

std::optional<std::vector<ListedQueue>> CupsSpooler::localQueues() {
    Session session(server_, Clock::now() + listingBound);
    if (!session) {
        return std::nullopt;
    }
    // CUPS-Get-Printers asks the scheduler for its own queues only; cupsGetDests2 would also
    // browse the network for printers that are not installed here and read lpoptions instances.
    ipp_t* request = cups().ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    static const char* const wanted[] = {"printer-name", "device-uri"};
    cups().ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2,
                         nullptr, wanted);
    const IppMessage response = session.send(request);
    if (!response) {
        return std::nullopt;
    }
    // One group of attributes per printer, the groups apart by an attribute without a name.
    std::vector<ListedQueue> queues;
    std::optional<ListedQueue> current;
    auto finish = [&] {
        if (current)
            queues.push_back(*std::exchange(current, std::nullopt));
    };
    for (ipp_attribute_t* attribute = cups().ippFirstAttribute(response.get()); attribute;
         attribute = cups().ippNextAttribute(response.get())) {
        const char* name = cups().ippGetName(attribute);
        if (!name) {
            finish();
            continue;
        }
        const char* value = cups().ippGetString(attribute, 0, nullptr);
        if (std::strcmp(name, "printer-name") == 0 &&
            cups().ippGetValueTag(attribute) == IPP_TAG_NAME) {
            finish();  // a group that lost its separator: a name begins the next printer
            current = ListedQueue{value ? value : "", QueueKind::other};
        } else if (std::strcmp(name, "device-uri") == 0 && current && value) {
            current->kind = queueKindOfDeviceUri(value);
        }
    }
    finish();
    if (queues.empty()) {
        return std::nullopt;
    }
    return queues;
}

// Create-Job and Send-Document by hand rather than cupsCreateJob and cupsPrintFile: those look the
// printer up on a connection of their own, which no deadline of ours bounds.
SpoolerJob CupsSpooler::submitRaw(const std::string& printerName, const std::string& documentName,
                                  const std::vector<std::uint8_t>& bytes, Deadline deadline) {
    Session session(server_, deadline);
    if (!session) {
        throwPrinterNotTaken(printerName, "cannot be opened", session.reason());
    }

    ipp_t* create = jobRequest(IPP_OP_CREATE_JOB, printerName, 0);
    cups().ippAddString(create, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr,
                        documentName.c_str());
    const IppMessage created = session.send(create);
    const int job = created ? integerOf(created.get(), "job-id") : 0;
    if (job == 0) {
        // No job number: the spooler holds nothing of this receipt.
        throwPrinterNotTaken(
            printerName, "cannot be opened",
            created ? std::string("the print server gave the job no number") : session.reason());
    }

    ipp_t* send = jobRequest(IPP_OP_SEND_DOCUMENT, printerName, job);
    cups().ippAddString(send, IPP_TAG_OPERATION, IPP_TAG_NAME, "document-name", nullptr,
                        documentName.c_str());
    cups().ippAddString(send, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                        CUPS_FORMAT_RAW);
    cups().ippAddBoolean(send, IPP_TAG_OPERATION, "last-document", 1);
    http_status_t status = cups().cupsSendRequest(session.http(), send, "/", CUPS_LENGTH_VARIABLE);
    if (status == HTTP_STATUS_CONTINUE && !bytes.empty()) {
        status = cups().cupsWriteRequestData(
            session.http(), reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    IppMessage sent;
    if (status == HTTP_STATUS_CONTINUE) {
        sent = session.settle(IppMessage(cups().cupsGetResponse(session.http(), "/")));
    }
    cups().ippDelete(send);
    if (!sent) {
        const std::string reason = session.reason();
        const bool dropped = session.dropped();
        // A connection that dropped mid-upload leaves a job that cannot print once it is
        // canceled: sending the receipt again then prints it once.
        if (cancelIncomplete(server_, printerName, job) && dropped)
            throwPrinterNotTaken(printerName, "did not take the receipt", reason);
        throwPrinterFailure(printerName, "did not take the receipt", reason);
    }
    return SpoolerJob{printerName, job};
}

void CupsSpooler::followJob(const SpoolerJob& job, Deadline deadline) {
    const std::string& printer = job.printerName;
    Session session(server_, deadline);
    if (!session) {
        throwPrinterFailure(printer, "did not confirm the receipt", session.reason());
    }
    // The last query may end a little after the deadline, so that an expired bound still tells
    // the spooler's reason.
    const auto lastWord = [&] { session.setDeadline(std::max(deadline, Clock::now() + 1s)); };

    // Following only asks, so a connection the server dropped is simply made again, a few times
    // in a row at most.
    int reconnects = 0;
    const auto reconnected = [&] {
        if (!session.dropped() || reconnects >= 3 || Clock::now() >= deadline)
            return false;
        ++reconnects;
        return session.reconnect();
    };

    // A working queue ends its job some 40 ms after the last byte; poll often at first.
    auto pause = 20ms;
    while (true) {
        lastWord();
        ipp_t* request = jobRequest(IPP_OP_GET_JOB_ATTRIBUTES, printer, job.id);
        static constexpr const char* jobAttributes[] = {"job-state", "job-state-reasons",
                                                        "job-printer-state-message"};
        cups().ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3,
                             nullptr, jobAttributes);
        const IppMessage jobAnswer = session.send(request);
        if (!jobAnswer && session.status() == IPP_STATUS_ERROR_NOT_FOUND && !session.expired()) {
            // A job that was seen completed has returned above. One that is gone unseen may have
            // printed on a scheduler that keeps no history, or been canceled and purged: only
            // the user can tell. A deleted queue takes its jobs with it.
            lastWord();
            if (session.send(jobRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, printer, 0))) {
                throwPrinterFailure(printer, "did not confirm the receipt", vanishedJobReason);
            }
            if (session.status() == IPP_STATUS_ERROR_NOT_FOUND && !session.expired()) {
                throwPrinterFailure(printer, "did not print the receipt", session.reason());
            }
            throwPrinterFailure(printer, "did not confirm the receipt", session.reason());
        }
        if (!jobAnswer && reconnected())
            continue;
        if (!jobAnswer) {
            throwPrinterFailure(printer, "did not confirm the receipt", session.reason());
        }
        JobView view;
        view.state = integerOf(jobAnswer.get(), "job-state");
        view.jobMessage = textOf(jobAnswer.get(), "job-printer-state-message");
        view.reasons = telling(jobAnswer.get(), "job-state-reasons");

        switch (view.state) {
            case IPP_JSTATE_COMPLETED:
                return;
            case IPP_JSTATE_CANCELED:
                throwJobCanceled(printer, "did not print the receipt",
                                 "the job was canceled" +
                                     (view.reasons.empty() ? "" : " (" + view.reasons + ")"));
            case IPP_JSTATE_ABORTED:
                throwPrinterFailure(printer, "did not print the receipt",
                                    view.reason("the print server gave the job up"));
            default:
                break;
        }

        lastWord();
        ipp_t* printerRequest = jobRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, printer, 0);
        static constexpr const char* printerAttributes[] = {"printer-state",
                                                            "printer-state-message"};
        cups().ippAddStrings(printerRequest, IPP_TAG_OPERATION, IPP_TAG_KEYWORD,
                             "requested-attributes", 2, nullptr, printerAttributes);
        if (const IppMessage printerAnswer = session.send(printerRequest)) {
            view.printerState = integerOf(printerAnswer.get(), "printer-state");
            view.printerMessage = textOf(printerAnswer.get(), "printer-state-message");
            reconnects = 0;
        } else if (reconnected()) {
            continue;
        } else if (session.expired()) {
            throwPrinterFailure(printer, "did not confirm the receipt", session.reason());
        }

        // From here on the job has not ended and the scheduler keeps it: a failure carries it, so
        // that the caller can take it back before printing the receipt elsewhere.
        if (view.state == IPP_JSTATE_STOPPED) {
            throwJobWaiting(job, "stopped the receipt", view.reason("the job is stopped"));
        }
        if (view.printerState == IPP_PSTATE_STOPPED) {
            throwJobWaiting(job, "is stopped", view.reason("the queue is stopped"));
        }
        // Pending, held for a retry, or processing at a device that does not take the bytes: the
        // scheduler retries for days, so only the deadline ends the wait.
        const auto now = Clock::now();
        if (now >= deadline) {
            throwJobWaiting(job, "has not printed the receipt yet",
                            view.reason("the job is still in the queue"));
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(500));
    }
}

TakeBack CupsSpooler::cancelJob(const SpoolerJob& job, Deadline deadline) {
    if (job.id <= 0) {
        return TakeBack::gone;
    }
    Session session(server_, deadline);
    if (!session) {
        return TakeBack::failed;
    }
    const std::optional<int> before = askJobState(session, job);
    if (!before) {
        return TakeBack::failed;
    }
    if (const auto ended = endedAs(*before)) {
        return *ended;
    }

    ipp_t* cancel = jobRequest(IPP_OP_CANCEL_JOB, job.printerName, job.id);
    // Kept in the history as canceled rather than purged, so that the check below sees it so.
    cups().ippAddBoolean(cancel, IPP_TAG_OPERATION, "purge-job", 0);
    const bool accepted = static_cast<bool>(session.send(cancel));
    if (!accepted && session.dropped()) {
        // The cancel may or may not have arrived; the check below tells.
        session.reconnect();
    }

    // A job that the scheduler is sending to its printer turns canceled only once the backend
    // has stopped, and a cancel may be refused for a job that ends meanwhile (printed, or
    // canceled by someone else): the state, not the answer to the cancel, tells what became of
    // the job.
    auto pause = 20ms;
    while (true) {
        const std::optional<int> state = askJobState(session, job);
        if (!state) {
            return TakeBack::failed;
        }
        if (*state == kNoSuchJob) {
            // Canceled and forgotten at once by a scheduler that keeps no history.
            return accepted ? TakeBack::canceled : TakeBack::gone;
        }
        if (const auto ended = endedAs(*state)) {
            return *ended;
        }
        const auto now = Clock::now();
        if (now >= deadline) {
            return TakeBack::failed;
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(250));
    }
}

std::optional<QueueState> CupsSpooler::queueState(const std::string& printerName,
                                                  Deadline deadline) {
    Session session(server_, deadline);
    if (!session) {
        return std::nullopt;
    }
    ipp_t* request = jobRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, printerName, 0);
    static constexpr const char* attributes[] = {"printer-state", "printer-state-reasons",
                                                 "printer-is-accepting-jobs"};
    cups().ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3,
                         nullptr, attributes);
    const IppMessage answer = session.send(request);
    QueueState queue;
    if (!answer) {
        if (session.status() == IPP_STATUS_ERROR_NOT_FOUND && !session.expired()) {
            queue.exists = false;
            return queue;
        }
        return std::nullopt;
    }
    queue.state = integerOf(answer.get(), "printer-state");
    ipp_attribute_t* reasons =
        cups().ippFindAttribute(answer.get(), "printer-state-reasons", IPP_TAG_ZERO);
    for (int i = 0; reasons && i < cups().ippGetCount(reasons); ++i) {
        if (const char* keyword = cups().ippGetString(reasons, i, nullptr))
            queue.reasons.emplace_back(keyword);
    }
    ipp_attribute_t* accepting =
        cups().ippFindAttribute(answer.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
    queue.acceptingJobs = !accepting || cups().ippGetBoolean(accepting, 0);
    return queue;
}

}  // namespace printchannel
