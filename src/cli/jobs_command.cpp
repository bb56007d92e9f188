/*
 * Implements two commands on the application's print journal: runJobs lists recent jobs as
 * tab-separated lines, and runReprint looks up one job and hands its stored message to
 * printMessage on the job's printer and role. Both parse every argument first and return 2 on a
 * bad one before the journal is opened. openJournal then opens the journal named by --journal, or
 * the per-user default path. Journal errors are written to err and end with 1. In a build without
 * PRINTCHANNEL_HAS_JOURNAL both commands still check their arguments, then fail with 1.
 */
#include "cli/jobs_command.h"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <limits>
#include <optional>

#include "cli/print_command.h"
#include "devices/spooler/spooler.h"
#ifdef PRINTCHANNEL_HAS_JOURNAL
#include "journal/journal.h"
#endif

namespace printchannel::cli {

namespace {

constexpr const char* kJobsUsage = "usage: printchannel-cli jobs [--journal FILE] [--limit N]\n";
constexpr const char* kReprintUsage =
    "usage: printchannel-cli reprint [--journal FILE] [--config FILE] [--printer REF]\n"
    "                                [--timeout SECONDS] JOB\n";

// Accepts only when the whole text is a decimal integer in [least, most]. Leading or trailing
// characters, overflow and out-of-range values all give nullopt: with least 1, "12x" and "0" fail
// and "12" gives 12. from_chars takes a leading '-' but no '+' or spaces.
std::optional<long long> numberOf(const std::string& text, long long least, long long most) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < least || value > most)
        return std::nullopt;
    return value;
}

#ifdef PRINTCHANNEL_HAS_JOURNAL

// Where the application keeps its journal: its data folder, as Qt's AppDataLocation gives it.
std::string defaultJournalPath() {
    // XDG_DATA_HOME counts only when it is an absolute path. A relative or empty value falls back
    // to HOME/.local/share. With neither variable set, the empty result makes openJournal ask for
    // --journal.
    std::string base;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
        base = data;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.local/share";
    else
        return {};
    return base + "/PrintChannel/PrintChannel/journal.db";
}

// Returns nullptr after writing the reason to err; both callers turn that into exit 1.
std::unique_ptr<Journal> openJournal(const std::optional<std::string>& file, std::ostream& err) {
    const std::string path = file ? *file : defaultJournalPath();
    if (path.empty()) {
        err << "No print journal can be found: name one with --journal FILE\n";
        return nullptr;
    }
    try {
        return Journal::openExisting(path);
    } catch (const JournalError& error) {
        err << error.what() << '\n';
        return nullptr;
    }
}

// Truncates to whole seconds, so 1999 ms and 1000 ms print the same second. The format yields 20
// characters, well within the 32-byte buffer.
std::string timeOf(std::int64_t milliseconds) {
    const std::time_t seconds = static_cast<std::time_t>(milliseconds / 1000);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// A field of a line: tabs and line breaks would split it.
std::string field(std::string text) {
    for (char& c : text) {
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    }
    // An empty value becomes "-" so that every line keeps its seven tab-separated columns.
    return text.empty() ? "-" : text;
}

#endif

}  // namespace

int runJobs(const std::vector<std::string>& args, std::istream&, std::ostream& out,
            std::ostream& err) {
    std::optional<std::string> file;
    long long limit = 50;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // A second --journal, or a flag with no value after it, falls through to the usage branch
        // and exit 2.
        if (args[i] == "--journal" && i + 1 < args.size() && !file) {
            file = args[++i];
        } else if (args[i] == "--limit" && i + 1 < args.size()) {
            // --limit may be given more than once; the last one wins. It must lie between 1 and
            // 10000; the default is 50.
            const auto value = numberOf(args[++i], 1, 10000);
            if (!value) {
                err << kJobsUsage;
                return 2;
            }
            limit = *value;
        } else {
            err << kJobsUsage;
            return 2;
        }
    }
#ifdef PRINTCHANNEL_HAS_JOURNAL
    const std::unique_ptr<Journal> journal = openJournal(file, err);
    if (!journal)
        return 1;
    try {
        // Writes one line per job: id, state, role, printer, order, creation time and detail. Only
        // the text fields go through field(), since they alone can hold tabs or line breaks.
        for (const PrintJob& job : journal->recent(static_cast<std::size_t>(limit))) {
            out << job.id << '\t' << jobStateName(job.state) << '\t' << field(job.role) << '\t'
                << field(job.printer) << '\t' << field(job.order) << '\t' << timeOf(job.created)
                << '\t' << field(job.detail) << '\n';
        }
    } catch (const JournalError& error) {
        err << error.what() << '\n';
        return 1;
    }
    // Flushes before testing the stream, so that a failed write to out shows in the exit code.
    out.flush();
    return out ? 0 : 1;
#else
    (void)out;
    err << "This build of printchannel-cli reads no print journal.\n";
    return 1;
#endif
}

int runReprint(const std::vector<std::string>& args, std::istream&, std::ostream&,
               std::ostream& err) {
    std::optional<std::string> file;
    std::optional<long long> id;
    PrintOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--journal" && i + 1 < args.size() && !file) {
            file = args[++i];
        } else if (args[i] == "--config" && i + 1 < args.size() && !options.configFile) {
            options.configFile = args[++i];
        } else if (args[i] == "--printer" && i + 1 < args.size() && !options.printer) {
            options.printer = args[++i];
        } else if (args[i] == "--timeout" && i + 1 < args.size() && !options.timeout) {
            const auto seconds = numberOf(args[++i], 1, 86400);
            if (!seconds) {
                err << kReprintUsage;
                return 2;
            }
            options.timeout = std::chrono::seconds(*seconds);
        } else if (!args[i].starts_with("-") && !id) {
            // Job numbers are accepted from 1 up to the largest long long.
            id = numberOf(args[i], 1, std::numeric_limits<long long>::max());
            if (!id) {
                err << kReprintUsage;
                return 2;
            }
        } else {
            err << kReprintUsage;
            return 2;
        }
    }
    // JOB is required; the flags alone are not enough.
    if (!id) {
        err << kReprintUsage;
        return 2;
    }
#ifdef PRINTCHANNEL_HAS_JOURNAL
    const std::unique_ptr<Journal> journal = openJournal(file, err);
    if (!journal)
        return 1;
    std::optional<PrintJob> job;
    try {
        // An empty result means the journal has no such job. That case ends with 1 and its own
        // message, apart from a JournalError.
        job = journal->find(*id);
    } catch (const JournalError& error) {
        err << error.what() << '\n';
        return 1;
    }
    if (!job) {
        err << "The print journal has no job " << *id << ".\n";
        return 1;
    }
    // On the printer it went to, unless another is named; its role decides the rest.
    if (!options.printer && !job->printer.empty())
        options.printer = job->printer;
    // The role is always the job's, since reprint takes no --role. options.profile stays empty, so
    // the profile comes from the settings for that role.
    options.role = job->role;
    // The bound starts only after the journal lookup. wait keeps its default of true, so a spooler
    // job is followed to its end.
    const std::chrono::milliseconds bound =
        options.timeout ? std::chrono::milliseconds(*options.timeout) : defaultPrintBound;
    return printMessage(job->message, options, std::chrono::steady_clock::now() + bound, err);
#else
    err << "This build of printchannel-cli reads no print journal.\n";
    return 1;
#endif
}

}  // namespace printchannel::cli
