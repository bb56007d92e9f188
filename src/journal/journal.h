#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "journal/print_job.h"

struct sqlite3;

namespace printchannel {

// The journal could not be read or written; what() says which file and why.
class JournalError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How long finished jobs are kept, and how many at most.
inline constexpr std::int64_t journalKeepMs = 7LL * 24 * 60 * 60 * 1000;
inline constexpr std::size_t journalKeepJobs = 10000;
// How long a page's id names its job: a print() with the same id within it prints nothing.
inline constexpr std::int64_t pageIdKeepMs = 24LL * 60 * 60 * 1000;

// Every print, written down before any byte leaves, in one SQLite file (WAL): the program may be
// killed at any point and still knows, at its next start, which prints were waiting, which were
// leaving and which ended. Several processes may use one file (the app, the CLI); calls are
// synchronous and belong to one thread per object.
class Journal {
public:
    struct Opened {
        std::unique_ptr<Journal> journal;
        // When the file was damaged: it was moved aside and a new one started; this says so,
        // naming both files.
        std::optional<std::string> recovered;
    };

    // Opens the journal at `path`, creating it and its folder when missing. A file that is not a
    // journal or is damaged is moved aside and a new one is started. Throws JournalError when no
    // journal can be had at all (an unwritable folder, say).
    static Opened open(const std::string& path);

    // Opens a journal that must exist already (for the CLI, which reads the app's). Throws
    // JournalError when it is missing or cannot be read; a damaged file is left where it is.
    static std::unique_ptr<Journal> openExisting(const std::string& path);

    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    const std::string& path() const { return _path; }

    // Writes a new job and gives it its id (ids are never used twice). `job.id` is ignored.
    // Every write throws JournalError when it did not reach the file.
    std::int64_t add(const PrintJob& job);
    void setState(std::int64_t id, JobState state, std::string_view detail, std::int64_t now);
    void setPrinter(std::int64_t id, std::string_view printer, std::int64_t now);
    // Staff have answered for a possibly-printed job; they are not asked again.
    void markAsked(std::int64_t id);

    std::optional<PrintJob> find(std::int64_t id) const;
    // The newest job that the page gave `pageId` and that was written at or after `since`.
    std::optional<PrintJob> findByPageId(std::string_view pageId, std::int64_t since) const;
    // Jobs that have not ended (waiting, sending, held), oldest first.
    std::vector<PrintJob> unfinished() const;
    // Possibly-printed jobs that staff have not answered for yet, oldest first.
    std::vector<PrintJob> unanswered() const;
    // The newest jobs first.
    std::vector<PrintJob> recent(std::size_t limit) const;

    // After a start: jobs that were leaving when the program ended become possibly-printed.
    // Gives how many.
    int markInterrupted(std::int64_t now);
    // Drops finished jobs older than `keepMs`, and the oldest finished ones beyond `keepJobs`.
    // Gives how many went.
    int prune(std::int64_t now, std::int64_t keepMs = journalKeepMs,
              std::size_t keepJobs = journalKeepJobs);

private:
    Journal(sqlite3* db, std::string path);

    sqlite3* _db;
    std::string _path;
};

// Milliseconds since the epoch, as the journal keeps times.
std::int64_t journalNow();

}  // namespace printchannel
