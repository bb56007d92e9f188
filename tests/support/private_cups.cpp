/*
 * Test helpers around a private CUPS daemon: queue and daemon actions run private_cups.py through
 * posix_spawn and wait for it, while setReasons and jobs speak IPP directly through libcups to the
 * queue's server. Each PrivateCupsQueue counts how many job-NNNN.bin files of its folder it has
 * consumed, starting from those present at construction, and nextJob polls for the file with the
 * following number. Daemon addresses, queue names and folders all come from build macros.
 */
#include "private_cups.h"

#include <cups/cups.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <utility>

extern char** environ;

namespace printchannel::test {

namespace {

// The error_code overload lets a missing folder count as zero files instead of throwing.
std::size_t jobFileCount(const std::filesystem::path& folder) {
    std::error_code error;
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("job-") && name.ends_with(".bin")) {
            ++count;
        }
    }
    return count;
}

// The listener numbers its files job-0001.bin, job-0002.bin, ... in arrival order.
std::filesystem::path jobFile(const std::filesystem::path& folder, std::size_t number) {
    // Numbers are zero-padded to four digits: 7 gives "job-0007.bin", while 12345 stays
    // "job-12345.bin".
    std::string digits = std::to_string(number);
    digits.insert(0, digits.size() < 4 ? 4 - digits.size() : 0, '0');
    return folder / ("job-" + digits + ".bin");
}

// Maps the device to the harness's --device word; listener breaks out to the final return, which
// also serves any value outside the enum.
const char* deviceName(PrivateCupsDevice device) {
    switch (device) {
        case PrivateCupsDevice::refuse:
            return "refuse";
        case PrivateCupsDevice::silent:
            return "silent";
        case PrivateCupsDevice::abort:
            return "abort";
        case PrivateCupsDevice::listener:
            break;
    }
    return "listener";
}

// Throws when the script cannot be spawned, or when it exits non-zero or is ended by a signal.
void runHarness(const std::string& command, const std::string& queue,
                const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {
        PRINTCHANNEL_PYTHON3,         PRINTCHANNEL_PRIVATE_CUPS_SCRIPT, command, queue, "--dir",
        PRINTCHANNEL_PRIVATE_CUPS_DIR};
    args.insert(args.end(), more.begin(), more.end());
    // argv points into the strings of args, which must outlive the spawn.
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn takes no PATH search, so the interpreter macro must be a usable path; it reports
    // failure by its return value.
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        throw std::runtime_error("cannot run " + args[0]);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("private_cups.py " + command + " " + queue + " failed");
    }
}

}  // namespace

std::string privateCupsServer() {
    return PRINTCHANNEL_PRIVATE_CUPS_SERVER;
}
std::string emptyCupsServer() {
    return PRINTCHANNEL_EMPTY_CUPS_SERVER;
}
std::string privateCupsQueueSpooler() {
    return PRINTCHANNEL_PRIVATE_CUPS_QUEUE_SPOOLER;
}
std::string privateCupsQueueServices() {
    return PRINTCHANNEL_PRIVATE_CUPS_QUEUE_SERVICES;
}
std::string privateCupsQueueApp() {
    return PRINTCHANNEL_PRIVATE_CUPS_QUEUE_APP;
}
std::string privateCupsQueueCli() {
    return PRINTCHANNEL_PRIVATE_CUPS_QUEUE_CLI;
}
std::string privateCupsQueueWine() {
    return PRINTCHANNEL_PRIVATE_CUPS_QUEUE_WINE;
}

// seen_ is declared after name_, so folder() already has the name when the existing job files are
// counted.
PrivateCupsQueue::PrivateCupsQueue(std::string name, std::string server)
    : name_(std::move(name)), server_(std::move(server)), seen_(jobFileCount(folder())) {}

// The returned queue counts on the main daemon, and job files that are already in its folder count
// as seen.
PrivateCupsQueue PrivateCupsQueue::add(const std::string& name, PrivateCupsDevice device) {
    runHarness("add-queue", name, {"--device", deviceName(device)});
    return PrivateCupsQueue(name);
}

std::filesystem::path PrivateCupsQueue::folder() const {
    return std::filesystem::path(PRINTCHANNEL_PRIVATE_CUPS_JOBS) / name_;
}

// Polls every 20 ms for the file numbered seen_ + 1; seen_ rises only once that file exists, so a
// timeout leaves the count unchanged for the next call.
std::vector<std::uint8_t> PrivateCupsQueue::nextJob(std::chrono::milliseconds timeout) {
    const auto path = jobFile(folder(), seen_ + 1);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("no job reached the listener of " + name_ + " in time");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ++seen_;
    std::ifstream in(path, std::ios::binary);
    // The whole file is read as raw bytes.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void PrivateCupsQueue::disable() const {
    runHarness("disable-queue", name_);
}
void PrivateCupsQueue::enable() const {
    runHarness("enable-queue", name_);
}
void PrivateCupsQueue::reject() const {
    runHarness("reject-queue", name_);
}
void PrivateCupsQueue::accept() const {
    runHarness("accept-queue", name_);
}
void PrivateCupsQueue::remove() const {
    runHarness("delete-queue", name_);
}
// Passing --purge only when asked keeps the default cancel as plain cancel-jobs.
void PrivateCupsQueue::cancelJobs(bool purge) const {
    runHarness("cancel-jobs", name_,
               purge ? std::vector<std::string>{"--purge"} : std::vector<std::string>{});
}

// The daemon is started at construction; server() derives its socket path from the same name.
PrivateCupsInstance::PrivateCupsInstance(std::string name, const std::string& queue,
                                         PrivateCupsDevice device)
    : name_(std::move(name)), queue_(queue) {
    runHarness("start-instance", name_, {"--queue", queue_, "--device", deviceName(device)});
}

std::string PrivateCupsInstance::server() const {
    return std::string(PRINTCHANNEL_PRIVATE_CUPS_DIR) + "/" + name_ + ".sock";
}
void PrivateCupsInstance::kill() const {
    runHarness("kill-instance", name_);
}
void PrivateCupsInstance::freeze() const {
    runHarness("freeze-instance", name_);
}

void PrivateCupsQueue::setReasons(const std::vector<std::string>& reasons) const {
    // Connects in blocking mode with no encryption and a 30-second timeout to server_, which may
    // be a Unix socket path.
    http_t* http = httpConnect2(server_.c_str(), ippPort(), nullptr, AF_UNSPEC,
                                HTTP_ENCRYPTION_NEVER, 1, 30000, nullptr);
    if (!http)
        throw std::runtime_error("cannot reach the private CUPS daemon");
    // The scheduler takes the reasons from an administrator's CUPS-Add-Modify-Printer, as it
    // takes them from a backend's STATE: lines.
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_ADD_MODIFY_PRINTER);
    // The URI only names the printer for the scheduler; the connection itself goes to server_.
    char uri[1024];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                     "/printers/%s", name_.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    std::vector<const char*> values;
    for (const std::string& reason : reasons)
        values.push_back(reason.c_str());
    // An empty list sends the keyword "none", which clears the reasons.
    if (values.empty())
        values.push_back("none");
    ippAddStrings(request, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "printer-state-reasons",
                  static_cast<int>(values.size()), nullptr, values.data());
    // cupsDoRequest frees the request; the response, possibly null, is freed at once, since only
    // the status matters.
    ippDelete(cupsDoRequest(http, request, "/admin/"));
    // The status is read before the connection is closed.
    const ipp_status_t status = cupsLastError();
    httpClose(http);
    // Every status up to IPP_STATUS_OK_CONFLICTING is a successful one; anything above it throws
    // with the library's error text.
    if (status > IPP_STATUS_OK_CONFLICTING)
        throw std::runtime_error("cannot set the reasons of " + name_ + ": " +
                                 cupsLastErrorString());
}

std::vector<PrivateCupsJob> PrivateCupsQueue::jobs() const {
    http_t* http = httpConnect2(server_.c_str(), ippPort(), nullptr, AF_UNSPEC,
                                HTTP_ENCRYPTION_NEVER, 1, 30000, nullptr);
    if (!http) {
        throw std::runtime_error("cannot reach the private CUPS daemon");
    }
    cups_job_t* list = nullptr;
    // myjobs is 0 and CUPS_WHICHJOBS_ALL is used, so every user's jobs are listed, completed ones
    // included.
    const int count = cupsGetJobs2(http, &list, name_.c_str(), 0, CUPS_WHICHJOBS_ALL);
    std::vector<PrivateCupsJob> result;
    for (int i = 0; i < count; ++i) {
        // A job with no title gets an empty string.
        result.push_back({list[i].id, list[i].title ? list[i].title : "", list[i].state});
    }
    cupsFreeJobs(count, list);
    httpClose(http);
    // Sorted by id, so jobs come out in the order the daemon numbered them.
    std::sort(result.begin(), result.end(),
              [](const auto& a, const auto& b) { return a.id < b.id; });
    return result;
}

}  // namespace printchannel::test
