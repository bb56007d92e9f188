/*
 * Keeps a durable record of print jobs in an SQLite file. Journal::open and Journal::openExisting
 * run openSound, which sets WAL mode, runs a quick check, creates the table when allowed and
 * probes for every column, then hand the handle to a Journal that owns and closes it. Each method
 * prepares a fresh Statement on that handle, binds, steps and drops it, and every SQLite failure
 * becomes a JournalError naming the file. A damaged file makes open move it aside, start a new
 * journal and return a note saying so. markInterrupted, unfinished, unanswered and prune all
 * select rows by their state names.
 */
#include "journal/journal.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <utility>

#include <sqlite3.h>

namespace printchannel {

namespace {

namespace fs = std::filesystem;

// The partial index leaves out empty page ids, which findByPageId never looks up anyway; asked
// starts at 0 and only markAsked sets it.
constexpr const char* schema = R"sql(
CREATE TABLE IF NOT EXISTS jobs(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    page_id TEXT NOT NULL DEFAULT '',
    message TEXT NOT NULL,
    role TEXT NOT NULL,
    printer TEXT NOT NULL DEFAULT '',
    copies INTEGER NOT NULL DEFAULT 1,
    order_no TEXT NOT NULL DEFAULT '',
    state TEXT NOT NULL,
    created INTEGER NOT NULL,
    updated INTEGER NOT NULL,
    detail TEXT NOT NULL DEFAULT '',
    asked INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS jobs_page_id ON jobs(page_id) WHERE page_id <> '';
CREATE INDEX IF NOT EXISTS jobs_state ON jobs(state);
)sql";

// The order here is the order Statement::job reads by index 0 to 11, and openSound probes for
// exactly these columns, so all three must change together.
constexpr const char* columns =
    "id, page_id, message, role, printer, copies, order_no, state, created, updated, detail, asked";

std::string quoted(const std::string& path) {
    return "\"" + path + "\"";
}

// One prepared statement, finalized when it goes.
class Statement {
public:
    // _path is kept as a reference, so the string passed in must outlive the Statement; every
    // caller here passes the Journal's own _path.
    Statement(sqlite3* db, const std::string& sql, const std::string& path) : _db(db), _path(path) {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &_statement, nullptr) != SQLITE_OK)
            fail("cannot be read");
    }
    ~Statement() { sqlite3_finalize(_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // The length is given explicitly, so the view need not be null-terminated, and
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the viewed text may end right after the
    // call.
    Statement& bind(int index, std::string_view text) {
        sqlite3_bind_text(_statement, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(int index, std::int64_t value) {
        sqlite3_bind_int64(_statement, index, value);
        return *this;
    }

    // True while there is a row to read.
    bool step() {
        const int result = sqlite3_step(_statement);
        if (result == SQLITE_ROW)
            return true;
        // Any code other than a row or done, for example SQLITE_BUSY once the busy timeout runs
        // out, throws; SELECTs report it as "cannot be written" too.
        if (result != SQLITE_DONE)
            fail("cannot be written");
        return false;
    }

    // SQL NULL reads as an empty string; the length comes from sqlite3_column_bytes, called after
    // the text, so zero bytes inside the value are kept.
    std::string text(int column) const {
        const auto* bytes = sqlite3_column_text(_statement, column);
        return bytes ? std::string(reinterpret_cast<const char*>(bytes),
                                   static_cast<std::size_t>(sqlite3_column_bytes(_statement, column)))
                     : std::string();
    }
    std::int64_t integer(int column) const { return sqlite3_column_int64(_statement, column); }

    // Reads the current row, so it is only meaningful after step() has returned true.
    PrintJob job() const {
        PrintJob job;
        job.id = integer(0);
        job.pageId = text(1);
        job.message = text(2);
        job.role = text(3);
        job.printer = text(4);
        job.copies = static_cast<int>(integer(5));
        job.order = text(6);
        // A state name that jobStateFromName does not know reads as failed instead of throwing.
        job.state = jobStateFromName(text(7)).value_or(JobState::failed);
        job.created = integer(8);
        job.updated = integer(9);
        job.detail = text(10);
        job.asked = integer(11) != 0;
        return job;
    }

    // Builds, for example: The print journal "/x/journal.db" cannot be read: <SQLite's message>.
    [[noreturn]] void fail(const char* what) const {
        throw JournalError("The print journal " + quoted(_path) + " " + what + ": " +
                           sqlite3_errmsg(_db) + ".");
    }

private:
    sqlite3* _db;
    const std::string& _path;
    sqlite3_stmt* _statement = nullptr;
};

std::vector<PrintJob> jobsOf(Statement& statement) {
    std::vector<PrintJob> jobs;
    while (statement.step())
        jobs.push_back(statement.job());
    return jobs;
}

// sqlite3_exec may run several statements; its error text is copied before sqlite3_free, and
// sqlite3_errmsg stands in when exec gave none.
void execute(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string text = error ? error : sqlite3_errmsg(db);
        sqlite3_free(error);
        throw JournalError(text);
    }
}

// Opens the file and makes sure it is a sound journal; throws JournalError when it is not.
sqlite3* openSound(const std::string& path, int flags) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        // A failed open can still allocate a handle that must be closed; with no handle at all the
        // failure is reported as out of memory.
        const std::string text = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw JournalError(text);
    }
    try {
        // The app and the CLI may write at the same moment: wait for each other a little.
        sqlite3_busy_timeout(db, 2000);
        // WAL with FULL: a job written down survives a power cut, not only a killed process.
        execute(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;");
        sqlite3_stmt* check = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check, nullptr) != SQLITE_OK)
            throw JournalError(sqlite3_errmsg(db));
        std::string verdict;
        // A sound file answers a single row "ok"; otherwise the first row names the problem, and
        // no row at all leaves an empty verdict, which also counts as damage.
        if (sqlite3_step(check) == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(check, 0);
            verdict = text ? reinterpret_cast<const char*>(text) : "";
        }
        sqlite3_finalize(check);
        if (verdict != "ok")
            throw JournalError("it is damaged (" + verdict + ")");
        // Only open passes SQLITE_OPEN_CREATE, so openExisting never adds the table and an empty
        // or foreign database fails the probe below.
        if (flags & SQLITE_OPEN_CREATE)
            execute(db, schema);
        // A file that holds a database but not our table is no journal of ours.
        execute(db, ("SELECT " + std::string(columns) + " FROM jobs LIMIT 0").c_str());
    } catch (...) {
        // The handle is closed on any failure and the exception passes on unchanged, so open can
        // still catch a JournalError and recover.
        sqlite3_close(db);
        throw;
    }
    return db;
}

// A name beside `path` that no file has yet: journal.db.damaged-20261217-221500.
std::string asideName(const std::string& path) {
    // The stamp is UTC, taken from the current wall clock.
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
#ifdef _WIN32
    gmtime_s(&parts, &now);
#else
    gmtime_r(&now, &parts);
#endif
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &parts);
    std::string name = path + ".damaged-" + stamp;
    // When the stamped name is taken, -2, -3 and so on are appended until no file has the name.
    for (int n = 2; fs::exists(fs::u8path(name)); ++n)
        name = path + ".damaged-" + stamp + "-" + std::to_string(n);
    return name;
}

}  // namespace

// Milliseconds since the Unix epoch by the system clock, so the value follows any change to that
// clock.
std::int64_t journalNow() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The Journal takes over the handle and closes it in its destructor.
Journal::Journal(sqlite3* db, std::string path) : _db(db), _path(std::move(path)) {}

Journal::~Journal() {
    sqlite3_close(_db);
}

Journal::Opened Journal::open(const std::string& path) {
    std::error_code error;
    // A directory that cannot be created is not reported here; it surfaces as the open failure
    // below.
    fs::create_directories(fs::u8path(path).parent_path(), error);
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    try {
        return {std::unique_ptr<Journal>(new Journal(openSound(path, flags), path)), std::nullopt};
    } catch (const JournalError& damage) {
        // With no file at the path, the failure is not damage but a journal that cannot be made,
        // so nothing is moved aside.
        if (!fs::exists(fs::u8path(path), error))
            throw JournalError("The print journal " + quoted(path) + " cannot be made: " +
                               damage.what() + ".");
        // Printing goes on with a new journal; the old file is kept for whoever wants to look.
        const std::string aside = asideName(path);
        fs::rename(fs::u8path(path), fs::u8path(aside), error);
        if (error)
            throw JournalError("The print journal " + quoted(path) + " is damaged (" +
                               damage.what() + ") and cannot be moved aside: " + error.message() +
                               ".");
        // The old write-ahead log and shared-memory files belong to the moved file and must not be
        // read into the new journal at the same path.
        for (const char* suffix : {"-wal", "-shm"})
            fs::remove(fs::u8path(path + suffix), error);
        try {
            // The second part of Opened is the notice, set only on this recovery path.
            return {std::unique_ptr<Journal>(new Journal(openSound(path, flags), path)),
                    "The print journal " + quoted(path) + " was damaged (" + damage.what() +
                        "); it was moved to " + quoted(aside) + " and a new one was started."};
        } catch (const JournalError& again) {
            throw JournalError("The print journal " + quoted(path) + " cannot be made: " +
                               again.what() + ".");
        }
    }
}

// Opens without SQLITE_OPEN_CREATE and never moves a damaged file aside; any failure is rethrown
// as a read error.
std::unique_ptr<Journal> Journal::openExisting(const std::string& path) {
    std::error_code error;
    if (!fs::is_regular_file(fs::u8path(path), error))
        throw JournalError("There is no print journal at " + quoted(path) + ".");
    try {
        return std::unique_ptr<Journal>(
            new Journal(openSound(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX), path));
    } catch (const JournalError& problem) {
        throw JournalError("The print journal " + quoted(path) + " cannot be read: " +
                           problem.what() + ".");
    }
}

std::int64_t Journal::add(const PrintJob& job) {
    Statement insert(_db,
                     "INSERT INTO jobs(page_id, message, role, printer, copies, order_no, state, "
                     "created, updated, detail) VALUES(?,?,?,?,?,?,?,?,?,?)",
                     _path);
    // created fills both created and updated; id and asked take their column defaults, and the
    // returned id is this connection's last inserted row.
    insert.bind(1, job.pageId)
        .bind(2, job.message)
        .bind(3, job.role)
        .bind(4, job.printer)
        .bind(5, std::int64_t{job.copies})
        .bind(6, job.order)
        .bind(7, jobStateName(job.state))
        .bind(8, job.created)
        .bind(9, job.created)
        .bind(10, job.detail);
    insert.step();
    return sqlite3_last_insert_rowid(_db);
}

// An id with no row changes nothing and does not throw.
void Journal::setState(std::int64_t id, JobState state, std::string_view detail,
                       std::int64_t now) {
    Statement update(_db, "UPDATE jobs SET state = ?, detail = ?, updated = ? WHERE id = ?", _path);
    update.bind(1, jobStateName(state)).bind(2, detail).bind(3, now).bind(4, id);
    update.step();
}

void Journal::setPrinter(std::int64_t id, std::string_view printer, std::int64_t now) {
    Statement update(_db, "UPDATE jobs SET printer = ?, updated = ? WHERE id = ?", _path);
    update.bind(1, printer).bind(2, now).bind(3, id);
    update.step();
}

void Journal::markAsked(std::int64_t id) {
    Statement update(_db, "UPDATE jobs SET asked = 1 WHERE id = ?", _path);
    update.bind(1, id);
    update.step();
}

std::optional<PrintJob> Journal::find(std::int64_t id) const {
    Statement select(_db, std::string("SELECT ") + columns + " FROM jobs WHERE id = ?", _path);
    select.bind(1, id);
    if (!select.step())
        return std::nullopt;
    return select.job();
}

// Only rows created at or after `since` count; of those the highest id wins. An empty page id is
// never searched.
std::optional<PrintJob> Journal::findByPageId(std::string_view pageId, std::int64_t since) const {
    if (pageId.empty())
        return std::nullopt;
    Statement select(_db,
                     std::string("SELECT ") + columns +
                         " FROM jobs WHERE page_id = ? AND created >= ? ORDER BY id DESC LIMIT 1",
                     _path);
    select.bind(1, pageId).bind(2, since);
    if (!select.step())
        return std::nullopt;
    return select.job();
}

// Rows still waiting, sending or held, oldest first.
std::vector<PrintJob> Journal::unfinished() const {
    Statement select(_db,
                     std::string("SELECT ") + columns +
                         " FROM jobs WHERE state IN ('waiting', 'sending', 'held') ORDER BY id",
                     _path);
    return jobsOf(select);
}

// Rows in possibly-printed whose asked flag is still 0, oldest first.
std::vector<PrintJob> Journal::unanswered() const {
    Statement select(
        _db,
        std::string("SELECT ") + columns +
            " FROM jobs WHERE state = 'possibly-printed' AND asked = 0 ORDER BY id",
        _path);
    return jobsOf(select);
}

// Newest first, at most `limit` rows.
std::vector<PrintJob> Journal::recent(std::size_t limit) const {
    Statement select(_db, std::string("SELECT ") + columns + " FROM jobs ORDER BY id DESC LIMIT ?",
                     _path);
    select.bind(1, static_cast<std::int64_t>(limit));
    return jobsOf(select);
}

// Every row in sending becomes possibly-printed, including any this process is still sending at
// the time of the call; the count of changed rows is returned.
int Journal::markInterrupted(std::int64_t now) {
    Statement update(_db,
                     "UPDATE jobs SET state = 'possibly-printed', updated = ?, "
                     "detail = 'PrintChannel ended while the receipt was being sent' "
                     "WHERE state = 'sending'",
                     _path);
    update.bind(1, now);
    update.step();
    return sqlite3_changes(_db);
}

// Two passes: first, finished rows updated before now - keepMs go; with now 10000 and keepMs 3000,
// that is rows updated before 7000. Then finished rows outside the keepJobs highest ids go, where
// unfinished rows also take places among those ids. possibly-printed rows not yet asked are never
// deleted. The two change counts are summed.
int Journal::prune(std::int64_t now, std::int64_t keepMs, std::size_t keepJobs) {
    constexpr const char* finished =
        "state IN ('printed', 'failed', 'canceled') OR (state = 'possibly-printed' AND asked = 1)";
    Statement old(_db, std::string("DELETE FROM jobs WHERE updated < ? AND (") + finished + ")",
                  _path);
    old.bind(1, now - keepMs);
    old.step();
    int gone = sqlite3_changes(_db);
    Statement beyond(_db,
                     std::string("DELETE FROM jobs WHERE (") + finished +
                         ") AND id NOT IN (SELECT id FROM jobs ORDER BY id DESC LIMIT ?)",
                     _path);
    beyond.bind(1, static_cast<std::int64_t>(keepJobs));
    beyond.step();
    gone += sqlite3_changes(_db);
    return gone;
}

}  // namespace printchannel
