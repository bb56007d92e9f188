// The print journal: a job's life from waiting to its end, the page's ids, pruning, a process
// killed at each step of a job's life, two processes on one file, and a damaged file.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "journal/journal.h"

namespace printchannel {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Milliseconds in an hour, 60 × 60 × 1000 = 3,600,000; the times given to the journal here are
// counted in milliseconds, so 8 * 24 * hour is eight days.
constexpr std::int64_t hour = 60LL * 60 * 1000;

// Each test works on its own journal file in a folder of its own, which TearDown deletes again.
class JournalTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep the folders of runs side by side, and of
        // different tests, apart.
        dir = fs::temp_directory_path() /
              ("journal_test_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a run stopped before TearDown left, so Journal::open always starts with no
        // file.
        fs::remove_all(dir);
        // The "sub" folder is never made here, so opening must create the journal's folder itself.
        path = (dir / "sub" / "journal.db").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    // created defaults to 1000 so that a later setState at 2000 shows as a distinct updated time
    // while created stays.
    static PrintJob job(std::string order, std::string pageId = {}, std::int64_t created = 1000) {
        PrintJob job;
        // order is pasted into the JSON as it is, so it must hold no quote or backslash for the
        // message to stay JSON.
        job.message = R"({"receiptData":{"header":{"orderNoValue":")" + order + R"("}}})";
        job.role = "kitchen";
        job.printer = "network:10.0.0.5";
        job.copies = 2;
        job.order = std::move(order);
        job.pageId = std::move(pageId);
        job.created = created;
        return job;
    }

    // Reduces jobs to their order numbers so ElementsAre can check both which jobs came back and
    // in what order.
    static std::vector<std::string> orders(const std::vector<PrintJob>& jobs) {
        std::vector<std::string> orders;
        for (const PrintJob& job : jobs)
            orders.push_back(job.order);
        return orders;
    }

    fs::path dir;
    std::string path;
};

// A new journal reports no recovery; find gives back every field, and updated follows the latest
// setState while created keeps its first value.
TEST_F(JournalTest, KeepsEveryFieldAndEachStateChange) {
    const auto opened = Journal::open(path);  // its folder is made too
    ASSERT_FALSE(opened.recovered);
    Journal& journal = *opened.journal;
    const std::int64_t id = journal.add(job("2317", "page-7"));
    journal.setState(id, JobState::held, "is out of paper", 2000);

    const std::optional<PrintJob> kept = journal.find(id);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->message, job("2317").message);
    EXPECT_EQ(kept->role, "kitchen");
    EXPECT_EQ(kept->printer, "network:10.0.0.5");
    EXPECT_EQ(kept->copies, 2);
    EXPECT_EQ(kept->pageId, "page-7");
    EXPECT_EQ(kept->state, JobState::held);
    EXPECT_EQ(kept->detail, "is out of paper");
    EXPECT_EQ(kept->created, 1000);
    EXPECT_EQ(kept->updated, 2000);
    // id + 1 was never given out, so find yields nothing rather than a blank job.
    EXPECT_FALSE(journal.find(id + 1));

    // Both changes carry the same time, 3000, and both are kept: neither call undoes the other.
    journal.setPrinter(id, "spooler:Bar", 3000);
    journal.setState(id, JobState::printed, "", 3000);
    EXPECT_EQ(journal.find(id)->printer, "spooler:Bar");
    EXPECT_EQ(journal.find(id)->state, JobState::printed);
}

// All eight jobs are updated at the same time, 1000, so the newest-first order of recent cannot
// come from the times but follows the order they were added.
TEST_F(JournalTest, UnfinishedJobsComeInPostedOrderAndRecentOnesNewestFirst) {
    const auto opened = Journal::open(path);
    Journal& journal = *opened.journal;
    const struct {
        const char* order;
        JobState state;
    } jobs[] = {
        {"1", JobState::held},    {"2", JobState::printed},         {"3", JobState::waiting},
        {"4", JobState::failed},  {"5", JobState::sending},         {"6", JobState::canceled},
        {"7", JobState::held},    {"8", JobState::possiblyPrinted},
    };
    for (const auto& entry : jobs) {
        const std::int64_t id = journal.add(job(entry.order));
        journal.setState(id, entry.state, "", 1000);
    }
    // Only waiting, sending and held count as unfinished, in the order they were added; printed,
    // failed, canceled and possiblyPrinted are left out.
    EXPECT_THAT(orders(journal.unfinished()), ElementsAre("1", "3", "5", "7"));
    // recent takes the last three added, newest first, whatever their state.
    EXPECT_THAT(orders(journal.recent(3)), ElementsAre("8", "7", "6"));
}

TEST_F(JournalTest, APageIdNamesItsNewestJobForADay) {
    const auto opened = Journal::open(path);
    Journal& journal = *opened.journal;
    journal.add(job("1", "A", 0));
    journal.add(job("2", "A", 10 * hour));
    journal.add(job("3", "B", 10 * hour));
    // Both "A" jobs were created at or after 0, and the newer one, "2", is the one given.
    EXPECT_EQ(journal.findByPageId("A", 0)->order, "2");
    // The second argument is the earliest creation time accepted: 11 hours is after both "A" jobs,
    // so none qualifies.
    EXPECT_EQ(journal.findByPageId("A", 11 * hour), std::nullopt);  // older than asked
    EXPECT_EQ(journal.findByPageId("C", 0), std::nullopt);
    // An empty page id matches nothing, so it can never pick out one of the jobs added without a
    // page id.
    EXPECT_EQ(journal.findByPageId("", 0), std::nullopt);  // no id names nothing
}

TEST_F(JournalTest, PruningDropsOldAndSurplusFinishedJobsButNeverUnfinishedOnes) {
    const auto opened = Journal::open(path);
    Journal& journal = *opened.journal;
    // Adds a job and moves it to state with the update time at, so a job's age for pruning is set
    // by at.
    const auto add = [&](const char* order, JobState state, std::int64_t at) {
        const std::int64_t id = journal.add(job(order));
        journal.setState(id, state, "", at);
        return id;
    };
    add("old printed", JobState::printed, 0);
    add("old held", JobState::held, 0);
    add("old unanswered", JobState::possiblyPrinted, 0);
    const std::int64_t answered = add("old answered", JobState::possiblyPrinted, 0);
    // Once asked, a possiblyPrinted job can be pruned like a finished one; the unanswered one
    // above cannot.
    journal.markAsked(answered);
    add("new 1", JobState::printed, 8 * 24 * hour);
    add("new 2", JobState::failed, 8 * 24 * hour);
    add("new 3", JobState::canceled, 8 * 24 * hour);

    // With now at eight days, three go: the old printed job and the old answered one by age, and
    // new 1, the oldest finished job beyond the two kept; the held job and the unanswered one stay
    // although just as old.
    EXPECT_EQ(journal.prune(8 * 24 * hour, journalKeepMs, 2), 3);
    EXPECT_THAT(orders(journal.recent(10)),
                ElementsAre("new 3", "new 2", "old unanswered", "old held"));
    // Ids are never given twice, so a job number read earlier never names another job.
    EXPECT_GT(journal.add(job("next")), answered + 3);
}

// markInterrupted returns 1: only the job left in sending could have reached the printer, so only
// it becomes possiblyPrinted, and unanswered lists it until markAsked.
TEST_F(JournalTest, OnlyJobsThatWereLeavingBecomePossiblyPrintedAndAreAskedUntilAnswered) {
    const auto opened = Journal::open(path);
    Journal& journal = *opened.journal;
    const std::int64_t waiting = journal.add(job("1"));
    const std::int64_t sending = journal.add(job("2"));
    journal.setState(sending, JobState::sending, "", 1000);
    EXPECT_EQ(journal.markInterrupted(5000), 1);
    EXPECT_EQ(journal.find(waiting)->state, JobState::waiting);
    EXPECT_EQ(journal.find(sending)->state, JobState::possiblyPrinted);
    EXPECT_THAT(orders(journal.unanswered()), ElementsAre("2"));
    journal.markAsked(sending);
    EXPECT_TRUE(journal.unanswered().empty());
}

// A process that writes jobs and is killed with SIGKILL right after step `killAfter` of the last
// job's life; what it wrote must all be there, and nothing else.
TEST_F(JournalTest, SurvivesAProcessKilledAtEachStepOfAJob) {
    // Each case kills the child after a later step and gives the state the last job must have
    // after the restart.
    const struct {
        int killAfter;  // 0 added, 1 sending, 2 printed
        JobState afterRestart;
        bool unfinished;
    } cases[] = {
        {0, JobState::waiting, true},
        {1, JobState::possiblyPrinted, false},
        {2, JobState::printed, false},
    };
    for (const auto& c : cases) {
        // Every case starts with no file, so jobs from the previous case cannot show up.
        fs::remove_all(dir);
        // The child writes and dies by SIGKILL, so none of its destructors run; the parent then
        // reads only what had reached the file.
        const pid_t child = ::fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            const auto opened = Journal::open(path);
    Journal& journal = *opened.journal;
            const std::int64_t first = journal.add(job("first"));
            journal.setState(first, JobState::printed, "", 1500);
            const std::int64_t id = journal.add(job("last"));
            // The steps add up: killAfter 2 also sets sending before printed.
            if (c.killAfter >= 1)
                journal.setState(id, JobState::sending, "", 2000);
            if (c.killAfter >= 2)
                journal.setState(id, JobState::printed, "", 3000);
            ::raise(SIGKILL);
            ::_exit(3);  // not reached
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Makes sure the child died of the signal and did not stop earlier, for example in the
        // _exit(3) path.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << c.killAfter;

        const auto reopened = Journal::open(path);
        // A process killed between writes must leave a file that opens without being moved aside.
        ASSERT_FALSE(reopened.recovered) << c.killAfter;
        Journal& journal = *reopened.journal;
        // Turns a last job left in sending into possiblyPrinted, which is case 1's expected state;
        // a waiting job is not touched.
        journal.markInterrupted(4000);
        const std::vector<PrintJob> all = journal.recent(10);
        // Both jobs survive, newest first, and no half-written job appears.
        ASSERT_THAT(orders(all), ElementsAre("last", "first")) << c.killAfter;
        EXPECT_EQ(all[0].state, c.afterRestart) << c.killAfter;
        EXPECT_EQ(all[1].state, JobState::printed) << c.killAfter;
        EXPECT_EQ(journal.unfinished().size(), c.unfinished ? 1u : 0u) << c.killAfter;
    }
}

// A second handle from openExisting and the first see each other's writes without reopening.
TEST_F(JournalTest, TwoHandlesOnOneFileSeeEachOthersJobs) {
    const auto opened = Journal::open(path);
    Journal& app = *opened.journal;
    const std::unique_ptr<Journal> cli = Journal::openExisting(path);
    const std::int64_t id = app.add(job("2317"));
    EXPECT_EQ(cli->find(id)->order, "2317");
    cli->setState(id, JobState::canceled, "by hand", 2000);
    EXPECT_EQ(app.find(id)->state, JobState::canceled);
}

TEST_F(JournalTest, ADamagedFileIsMovedAsideAndANewJournalStarted) {
    fs::create_directories(fs::path(path).parent_path());
    {
        std::ofstream damaged(path, std::ios::binary);
        // 8192 bytes of 'x' are not a journal, so open must take the file for damaged.
        damaged << std::string(8192, 'x');
    }
    const auto opened = Journal::open(path);
    ASSERT_TRUE(opened.recovered);
    EXPECT_THAT(*opened.recovered, HasSubstr("\"" + path + "\" was damaged"));
    EXPECT_THAT(*opened.recovered, HasSubstr("moved to \"" + path + ".damaged-"));
    // The old file is kept as it was, under the name the text gives.
    const std::string text = *opened.recovered;
    // 10 is the length of `moved to "`: five letters, a space, "to", a space and the quote.
    const auto start = text.find("moved to \"") + 10;
    const std::string aside = text.substr(start, text.find('"', start) - start);
    // The moved file still holds all 8192 bytes: it was renamed, not rewritten.
    EXPECT_EQ(fs::file_size(aside), 8192u);
    // And printing goes on.
    const std::int64_t id = opened.journal->add(job("1"));
    EXPECT_EQ(opened.journal->find(id)->order, "1");
}

// openExisting throws JournalError when there is no file and creates none; on a file that is not a
// journal it throws again and leaves all 13 bytes of "not a journal" in place.
TEST_F(JournalTest, TheCommandLineNeverMakesOrMovesAJournal) {
    EXPECT_THROW(Journal::openExisting(path), JournalError);
    EXPECT_FALSE(fs::exists(path));
    fs::create_directories(fs::path(path).parent_path());
    {
        std::ofstream damaged(path, std::ios::binary);
        damaged << "not a journal";
    }
    EXPECT_THROW(Journal::openExisting(path), JournalError);
    EXPECT_EQ(fs::file_size(path), 13u);
}

// Every state's name reads back to the same state, possiblyPrinted is written with a hyphen, and
// an unknown name gives nullopt.
TEST(JobStateNames, ReadBackToTheirStates) {
    for (const JobState state :
         {JobState::waiting, JobState::sending, JobState::printed, JobState::failed,
          JobState::canceled, JobState::held, JobState::possiblyPrinted})
        EXPECT_EQ(jobStateFromName(jobStateName(state)), state);
    EXPECT_EQ(jobStateName(JobState::possiblyPrinted), "possibly-printed");
    EXPECT_EQ(jobStateFromName("lost"), std::nullopt);
}

}  // namespace
}  // namespace printchannel
