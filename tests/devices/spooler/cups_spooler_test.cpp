#include <cups/ipp.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <thread>

#include "devices/spooler/cups_spooler.h"
#include "private_cups.h"

namespace printchannel {
namespace {

using test::PrivateCupsDevice;
using test::PrivateCupsInstance;
using test::PrivateCupsQueue;
using ::testing::AllOf;
using ::testing::AnyOf;
using ::testing::Contains;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using namespace std::chrono_literals;

constexpr const char* kTitle = "ESC/POS Print Job";

std::vector<std::uint8_t> everyByteValue() {
    std::vector<std::uint8_t> bytes;
    for (int value = 0; value < 256; ++value) {
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    for (int value = 255; value >= 0; --value) {
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return bytes;
}

// Larger than any buffer on the way, so the write goes out in several pieces.
std::vector<std::uint8_t> largeJob() {
    std::vector<std::uint8_t> bytes(300 * 1024);
    std::uint32_t state = 12345;
    for (auto& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

TEST(CupsSpoolerListing, ListsTheQueuesOfTheServerAndHonoursCupsServer) {
    const std::vector<std::string> expected = {
        test::privateCupsQueueSpooler(), test::privateCupsQueueServices(),
        test::privateCupsQueueApp(), test::privateCupsQueueCli(), test::privateCupsQueueWine()};

    CupsSpooler named(test::privateCupsServer());
    CupsSpooler fromEnvironment;  // CUPS_SERVER is the private daemon in this test
    for (Spooler* spooler :
         {static_cast<Spooler*>(&named), static_cast<Spooler*>(&fromEnvironment)}) {
        const auto names = spooler->localPrinters();
        ASSERT_TRUE(names.has_value());
        for (const auto& queue : expected) {
            EXPECT_THAT(*names, Contains(queue).Times(1));
        }
        // The same queues with how they reach their printers: the private ones on socket://.
        const auto queues = spooler->localQueues();
        ASSERT_TRUE(queues.has_value());
        for (const auto& queue : expected) {
            EXPECT_THAT(*queues, Contains(ListedQueue{queue, QueueKind::network}).Times(1));
        }
    }
}

TEST(CupsSpoolerListing, DeviceUrisGiveTheQueuesKind) {
    const struct {
        const char* uri;
        QueueKind kind;
    } cases[] = {
        {"usb://EPSON/TM-T20II?serial=J7XE012345", QueueKind::usb},
        {"socket://192.168.1.41:9100", QueueKind::network},
        {"ipp://printer.local/ipp/print", QueueKind::network},
        {"dnssd://Kitchen._pdl-datastream._tcp.local/", QueueKind::network},
        {"lpd://10.0.0.5/queue", QueueKind::network},
        {"file:/dev/null", QueueKind::other},
        {"serial:/dev/ttyS0?baud=9600", QueueKind::other},
        {"", QueueKind::other},
        {"usbfoo://x", QueueKind::other},
    };
    for (const auto& c : cases)
        EXPECT_EQ(queueKindOfDeviceUri(c.uri), c.kind) << c.uri;
}

TEST(CupsSpoolerListing, NoPrinterOrNoServerIsAFailedEnumeration) {
    for (const std::string& server :
         {test::emptyCupsServer(), std::string("/nonexistent/cups.sock")}) {
        SCOPED_TRACE(server);
        EXPECT_EQ(CupsSpooler(server).localPrinters(), std::nullopt);
    }
}

TEST(CupsSpoolerPrinting, RawJobArrivesUnchangedAsOneJobWithTheTitle) {
    PrivateCupsQueue queue(test::privateCupsQueueSpooler());
    CupsSpooler spooler(test::privateCupsServer());
    for (const auto& bytes : {everyByteValue(), largeJob()}) {
        SCOPED_TRACE(bytes.size());
        const auto before = queue.jobs().size();
        printRawAndFollow(spooler, queue.name(), kTitle, bytes);
        // Followed to its end: done by the time the call returns, so every byte has arrived.
        const auto jobs = queue.jobs();
        ASSERT_EQ(jobs.size(), before + 1);
        EXPECT_EQ(jobs.back().state, IPP_JSTATE_COMPLETED);
        EXPECT_EQ(jobs.back().title, kTitle);
        EXPECT_EQ(queue.nextJob(), bytes);
    }
}

// Names that a URI must percent-encode reach their own queue.
TEST(CupsSpoolerPrinting, QueueNamesBeyondPlainLettersPrint) {
    for (const std::string name :
         {"Bar<1>", "Caf\u00e9_\u041a\u0443\u0445\u043d\u044f", "50%_&+"}) {
        SCOPED_TRACE(name);
        auto queue = PrivateCupsQueue::add(name);
        CupsSpooler spooler(test::privateCupsServer());
        printRawAndFollow(spooler, queue.name(), kTitle, everyByteValue());
        EXPECT_EQ(queue.nextJob(), everyByteValue());
        queue.remove();
    }
}

// CUPS refuses queue names with blanks, so those are checked on the address alone.
TEST(CupsSpoolerPrinting, PrinterUriPercentEncodesTheName) {
    const std::pair<std::string, std::string> cases[] = {
        {"Kitchen_1.b~-", "ipp://localhost/printers/Kitchen_1.b~-"},
        {"Front Desk", "ipp://localhost/printers/Front%20Desk"},
        {"Bar<1>#?/%", "ipp://localhost/printers/Bar%3C1%3E%23%3F%2F%25"},
        {"Caf\u00e9", "ipp://localhost/printers/Caf%C3%A9"},
    };
    for (const auto& [name, uri] : cases) {
        EXPECT_EQ(CupsSpooler::printerUri(name), uri);
    }
}

TEST(CupsSpoolerPrinting, RefusedJobThrowsNamingThePrinterAndTheReason) {
    const auto deleted = PrivateCupsQueue::add("PrintChannel_Deleted");
    deleted.remove();
    const auto rejecting = PrivateCupsQueue::add("PrintChannel_Rejecting");
    rejecting.reject();

    struct Case {
        std::string server;
        std::string printer;
        std::string text;  // the scheduler's own reason, its full stop not doubled
    };
    const Case cases[] = {
        {test::privateCupsServer(), deleted.name(),
         "Printer \"PrintChannel_Deleted\" cannot be opened: The printer or class does not "
         "exist."},
        {test::privateCupsServer(), "Never_Installed",
         "Printer \"Never_Installed\" cannot be opened: The printer or class does not exist."},
        // A name with a bidi control cannot pass for another printer in the text.
        {test::privateCupsServer(), "Never\u202EInstalled",
         "Printer \"Never\u27E8U+202E\u27E9Installed\" cannot be opened: The printer or class "
         "does not exist."},
        {test::privateCupsServer(), rejecting.name(),
         "Printer \"PrintChannel_Rejecting\" cannot be opened: Destination "
         "\"PrintChannel_Rejecting\" is not accepting jobs."},
        {"/nonexistent/cups.sock", test::privateCupsQueueSpooler(),
         "Printer \"" + test::privateCupsQueueSpooler() +
             "\" cannot be opened: the print server is not running."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printer + " on " + c.server);
        try {
            CupsSpooler spooler(c.server);
            printRawAndFollow(spooler, c.printer, kTitle, everyByteValue());
            ADD_FAILURE() << "the job was reported as printed";
        } catch (const SpoolerError& error) {
            EXPECT_EQ(std::string(error.what()), c.text);
        }
    }
    EXPECT_TRUE(rejecting.jobs().empty());
}

// The outcome of a job that the spooler accepted, for each way a printer can fail it. The bound
// is short; a loaded machine only makes the expired-bound cases wait longer for their text.
struct OutcomeCase {
    std::string name;
    PrivateCupsDevice device;
    // The failure text; where the scheduler's reason depends on timing, the text around it.
    ::testing::Matcher<std::string> expected;
    // Runs while the job is followed, once the job exists; may stop the queue or the server.
    std::function<void(PrivateCupsQueue&, PrivateCupsInstance*)> meanwhile = {};
    bool ownServer = false;  // the case kills the server: it gets one of its own
    // Whether the receipt still waits in the queue afterwards, to print once the printer is back.
    bool keptInQueue = true;
    // Runs before the job is submitted.
    std::function<void(Spooler&, PrivateCupsQueue&)> before = {};
    std::chrono::milliseconds bound = 3s;
    // The failure is the job's cancel, not the printer's fault; none: either, by timing.
    std::optional<bool> canceled = false;
};

struct FollowFailure {
    std::string text;
    bool canceled = false;
    SpoolerJob job;                     // the job submitted
    std::optional<SpoolerJob> waiting;  // the job that the failure carries as still waiting
};

FollowFailure followFailure(Spooler& spooler, PrivateCupsQueue& queue, PrivateCupsInstance* server,
                            const OutcomeCase& c) {
    const auto deadline = std::chrono::steady_clock::now() + c.bound;
    const SpoolerJob job = spooler.submitRaw(queue.name(), kTitle, everyByteValue(), deadline);
    auto following = std::async(std::launch::async, [&] { spooler.followJob(job, deadline); });
    if (c.meanwhile) {
        c.meanwhile(queue, server);
    }
    try {
        following.get();
    } catch (const SpoolerJobCanceledError& error) {
        return {error.what(), true, job};
    } catch (const SpoolerJobWaitingError& error) {
        return {error.what(), false, job, error.job()};
    } catch (const SpoolerError& error) {
        return {error.what(), false, job};
    }
    return {"(reported as printed)", false, job};
}

void waitUntilProcessing(PrivateCupsQueue& queue) {
    for (int i = 0; i < 500; ++i) {
        const auto jobs = queue.jobs();
        if (!jobs.empty() && jobs.back().state == IPP_JSTATE_PROCESSING) {
            return;
        }
        std::this_thread::sleep_for(20ms);
    }
    throw std::runtime_error("the job did not start processing");
}

bool isActive(int state) {
    return state == IPP_JSTATE_PENDING || state == IPP_JSTATE_HELD ||
           state == IPP_JSTATE_PROCESSING || state == IPP_JSTATE_STOPPED;
}

TEST(CupsSpoolerOutcome, AFailedOrUnfinishedJobIsReportedAndNeverCanceled) {
    const auto waiting =
        EndsWith("; the receipt is waiting in the queue and prints when the printer is back.");
    const OutcomeCase cases[] = {
        {.name = "Spooler_Refusing",
         .device = PrivateCupsDevice::refuse,
         .expected = "Printer \"Spooler_Refusing\" has not printed the receipt yet: The printer "
                     "may not exist or is unavailable at this time; the receipt is waiting in the "
                     "queue and prints when the printer is back."},
        {.name = "Spooler_Silent",
         .device = PrivateCupsDevice::silent,
         .expected = AllOf(
             StartsWith("Printer \"Spooler_Silent\" has not printed the receipt yet: "), waiting)},
        {.name = "Spooler_Stopped",
         .device = PrivateCupsDevice::silent,
         .expected = AllOf(StartsWith("Printer \"Spooler_Stopped\" is stopped: "), waiting),
         .meanwhile =
             [](PrivateCupsQueue& queue, PrivateCupsInstance*) {
                 waitUntilProcessing(queue);
                 queue.disable();
             },
         .bound = 20s},
        {.name = "Spooler_Killed",
         .device = PrivateCupsDevice::silent,
         .expected = "Printer \"Spooler_Killed_Queue\" did not confirm the receipt: the print "
                     "server is not running.",
         .meanwhile =
             [](PrivateCupsQueue& queue, PrivateCupsInstance* server) {
                 waitUntilProcessing(queue);
                 server->kill();
             },
         .ownServer = true,
         .bound = 20s},
        // The scheduler gives the job up when the device stays out of reach.
        {.name = "Spooler_Aborted",
         .device = PrivateCupsDevice::abort,
         .expected = "Printer \"Spooler_Aborted\" did not print the receipt: The printer is not "
                     "responding.",
         .keptInQueue = false,
         .bound = 20s},
        {.name = "Spooler_Canceled",
         .device = PrivateCupsDevice::silent,
         .expected = AllOf(StartsWith("Printer \"Spooler_Canceled\" did not print the receipt: "
                                      "the job was canceled"),
                           Not(HasSubstr("waiting"))),
         .meanwhile =
             [](PrivateCupsQueue& queue, PrivateCupsInstance*) {
                 waitUntilProcessing(queue);
                 queue.cancelJobs();
             },
         .keptInQueue = false,
         .bound = 20s,
         .canceled = true},
        // Canceled and purged while it waited behind another job: gone without a trace, which
        // is no proof that it printed.
        {.name = "Spooler_Purged",
         .device = PrivateCupsDevice::silent,
         .expected = "Printer \"Spooler_Purged\" did not confirm the receipt: the print server no "
                     "longer knows the receipt; it may not have printed.",
         .meanwhile = [](PrivateCupsQueue& queue, PrivateCupsInstance*) { queue.cancelJobs(true); },
         .keptInQueue = false,
         .before =
             [](Spooler& spooler, PrivateCupsQueue& queue) {
                 spooler.submitRaw(queue.name(), "Blocker", everyByteValue(),
                                   std::chrono::steady_clock::now() + 5s);
                 waitUntilProcessing(queue);
             },
         .bound = 20s},
        // The scheduler cancels the jobs of a queue it deletes; following may see that, or
        // only that the queue is gone.
        {.name = "Spooler_Removed",
         .device = PrivateCupsDevice::silent,
         .expected = StartsWith("Printer \"Spooler_Removed\" did not print the receipt: "),
         .meanwhile =
             [](PrivateCupsQueue& queue, PrivateCupsInstance*) {
                 waitUntilProcessing(queue);
                 queue.remove();
             },
         .keptInQueue = false,
         .bound = 20s,
         .canceled = std::nullopt},
    };
    // Following ends by its bound: past it, only the last word of the scheduler may be awaited.
    constexpr auto margin = 2s;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<PrivateCupsInstance> server;
        if (c.ownServer) {
            server.emplace(c.name, c.name + "_Queue", c.device);
        }
        PrivateCupsQueue queue = server ? server->queue() : PrivateCupsQueue::add(c.name, c.device);
        CupsSpooler spooler(server ? server->server() : test::privateCupsServer());
        if (c.before) {
            c.before(spooler, queue);
        }
        const auto start = std::chrono::steady_clock::now();
        const auto [text, canceled, job, waiting] =
            followFailure(spooler, queue, server ? &*server : nullptr, c);
        EXPECT_LT(std::chrono::steady_clock::now() - start, c.bound + margin);
        EXPECT_THAT(text, c.expected);
        if (c.canceled)
            EXPECT_EQ(canceled, *c.canceled);
        // A failure that says the receipt waits carries the job, so that it can be taken back.
        EXPECT_EQ(waiting.has_value(), text.ends_with("prints when the printer is back."));
        if (waiting) {
            EXPECT_EQ(waiting->printerName, job.printerName);
            EXPECT_EQ(waiting->id, job.id);
        }
        EXPECT_THAT(text, AllOf(Not(HasSubstr("Success")), Not(HasSubstr("Bad file descriptor"))));
        if (c.ownServer) {
            continue;
        }
        // Never canceled by us: still there to print once the printer is back, unless the
        // scheduler or an administrator ended it.
        const auto jobs = queue.jobs();
        const bool active = std::any_of(jobs.begin(), jobs.end(), [](const auto& job) {
            return job.title == kTitle && isActive(job.state);
        });
        EXPECT_EQ(active, c.keptInQueue);
        if (c.name != "Spooler_Removed") {
            queue.remove();
        }
    }
}

// A queue that is stopped keeps the job and says so at once; enabled again, it prints it.
TEST(CupsSpoolerOutcome, StoppedQueueKeepsTheJobUntilEnabled) {
    auto queue = PrivateCupsQueue::add("PrintChannel_Disabled");
    queue.disable();
    const auto bytes = everyByteValue();
    CupsSpooler spooler(test::privateCupsServer());
    std::optional<SpoolerJob> waiting;
    try {
        printRawAndFollow(spooler, queue.name(), kTitle, bytes, 60s);
        ADD_FAILURE() << "a job in a stopped queue was reported as printed";
    } catch (const SpoolerJobWaitingError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Printer \"PrintChannel_Disabled\" is stopped: Paused; the receipt is waiting "
                  "in the queue and prints when the printer is back.");
        waiting = error.job();
    }
    const auto held = queue.jobs();
    ASSERT_FALSE(held.empty());
    EXPECT_EQ(held.back().state, IPP_JSTATE_PENDING);
    ASSERT_TRUE(waiting.has_value());
    EXPECT_EQ(waiting->printerName, queue.name());
    EXPECT_EQ(waiting->id, held.back().id);

    queue.enable();
    EXPECT_EQ(queue.nextJob(), bytes);
}

// A server that accepts connections and never answers (a frozen cupsd) holds no call beyond its
// bound; without one, libcups waits a minute and then reports "Success".
TEST(CupsSpoolerOutcome, FrozenServerIsBounded) {
    PrivateCupsInstance server("Spooler_Frozen", "Spooler_Frozen_Queue",
                               PrivateCupsDevice::listener);
    server.freeze();
    CupsSpooler spooler(server.server());

    const auto start = std::chrono::steady_clock::now();
    try {
        printRawAndFollow(spooler, "Spooler_Frozen_Queue", kTitle, everyByteValue(), 2s);
        ADD_FAILURE() << "a job to a frozen server was reported as printed";
    } catch (const SpoolerError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Printer \"Spooler_Frozen_Queue\" cannot be opened: the print server does not "
                  "answer.");
    }
    EXPECT_EQ(spooler.localPrinters(), std::nullopt);
    // Far below libcups' own minute, and far above the bounds, for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 40s);
    server.kill();
}

// Takes the job back from a stopped queue: it never prints, even once the queue is enabled, and
// the queue prints the next receipt.
TEST(CupsSpoolerTakeBack, AJobWaitingInAStoppedQueueIsTakenBackAndNeverPrints) {
    auto queue = PrivateCupsQueue::add("PrintChannel_TakeBack_Stopped");
    queue.disable();
    CupsSpooler spooler(test::privateCupsServer());
    std::optional<SpoolerJob> waiting;
    try {
        printRawAndFollow(spooler, queue.name(), kTitle, everyByteValue(), 10s);
        ADD_FAILURE() << "a job in a stopped queue was reported as printed";
    } catch (const SpoolerJobWaitingError& error) {
        waiting = error.job();
    }
    ASSERT_TRUE(waiting.has_value());

    EXPECT_EQ(spooler.cancelJob(*waiting, std::chrono::steady_clock::now() + 5s),
              TakeBack::canceled);
    const auto jobs = queue.jobs();
    ASSERT_FALSE(jobs.empty());
    EXPECT_EQ(jobs.back().id, waiting->id);
    EXPECT_EQ(jobs.back().state, IPP_JSTATE_CANCELED);  // kept in the history, not purged
    // Asked again, it is still canceled.
    EXPECT_EQ(spooler.cancelJob(*waiting, std::chrono::steady_clock::now() + 5s),
              TakeBack::canceled);

    queue.enable();
    EXPECT_THROW(queue.nextJob(3s), std::runtime_error);
    // The next receipt is the next job that arrives: the one taken back did not come late.
    const std::vector<std::uint8_t> next = {0x1B, 0x40, 'N', 'e', 'x', 't', 0x0A};
    printRawAndFollow(spooler, queue.name(), kTitle, next);
    EXPECT_EQ(queue.nextJob(), next);
    queue.remove();
}

// What taking a job back answers for each fate of the job.
TEST(CupsSpoolerTakeBack, AnswersWhatBecameOfTheJob) {
    struct Case {
        std::string name;
        PrivateCupsDevice device;
        // Submits (or names) the job to take back.
        std::function<SpoolerJob(Spooler&, PrivateCupsQueue&)> job;
        TakeBack expected;
        int stateAfter;  // the job's state at the scheduler afterwards; 0: no such job
    };
    const auto submit = [](Spooler& spooler, PrivateCupsQueue& queue) {
        return spooler.submitRaw(queue.name(), kTitle, everyByteValue(),
                                 std::chrono::steady_clock::now() + 5s);
    };
    const Case cases[] = {
        {"TakeBack_Printed", PrivateCupsDevice::listener,
         [&](Spooler& spooler, PrivateCupsQueue& queue) {
             const SpoolerJob job = submit(spooler, queue);
             spooler.followJob(job, std::chrono::steady_clock::now() + 20s);
             return job;
         },
         TakeBack::alreadyPrinted, IPP_JSTATE_COMPLETED},
        // The scheduler retries a device out of reach for days; the cancel stops that.
        {"TakeBack_Unreachable", PrivateCupsDevice::refuse,
         [&](Spooler& spooler, PrivateCupsQueue& queue) {
             const SpoolerJob job = submit(spooler, queue);
             waitUntilProcessing(queue);
             return job;
         },
         TakeBack::canceled, IPP_JSTATE_CANCELED},
        {"TakeBack_CanceledBefore", PrivateCupsDevice::silent,
         [&](Spooler& spooler, PrivateCupsQueue& queue) {
             const SpoolerJob job = submit(spooler, queue);
             queue.cancelJobs();
             return job;
         },
         TakeBack::canceled, IPP_JSTATE_CANCELED},
        {"TakeBack_Purged", PrivateCupsDevice::listener,
         [&](Spooler& spooler, PrivateCupsQueue& queue) {
             queue.disable();
             const SpoolerJob job = submit(spooler, queue);
             queue.cancelJobs(true);
             return job;
         },
         TakeBack::gone, 0},
        {"TakeBack_Unknown", PrivateCupsDevice::listener,
         [](Spooler&, PrivateCupsQueue& queue) {
             return SpoolerJob{queue.name(), 999999};
         },
         TakeBack::gone, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto queue = PrivateCupsQueue::add(c.name, c.device);
        CupsSpooler spooler(test::privateCupsServer());
        const SpoolerJob job = c.job(spooler, queue);
        EXPECT_EQ(spooler.cancelJob(job, std::chrono::steady_clock::now() + 5s), c.expected);
        const auto jobs = queue.jobs();
        const auto found =
            std::find_if(jobs.begin(), jobs.end(), [&](const auto& j) { return j.id == job.id; });
        EXPECT_EQ(found == jobs.end() ? 0 : found->state, c.stateAfter);
        queue.remove();
    }
}

// A frozen print server answers nothing by the deadline, a dead one nothing at all: the job may
// still print, and the call ends by its bound.
TEST(CupsSpoolerTakeBack, AServerThatDoesNotAnswerFailsWithinTheBound) {
    PrivateCupsInstance server("TakeBack_Frozen", "TakeBack_Frozen_Queue",
                               PrivateCupsDevice::silent);
    CupsSpooler spooler(server.server());
    const SpoolerJob job = spooler.submitRaw("TakeBack_Frozen_Queue", kTitle, everyByteValue(),
                                             std::chrono::steady_clock::now() + 5s);
    server.freeze();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(spooler.cancelJob(job, start + 1s), TakeBack::failed);
    // Far below libcups' own minute, and well above the bound, for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s + 2s);

    server.kill();
    EXPECT_EQ(spooler.cancelJob(job, std::chrono::steady_clock::now() + 1s), TakeBack::failed);
}

// The queue's state as the scheduler tells it: enabled, stopped, turning jobs away, unknown; a
// frozen scheduler gives no state by the deadline.
TEST(CupsSpoolerQueueState, TellsWhatTheSchedulerSaysOfTheQueue) {
    const auto queue = PrivateCupsQueue::add("PrintChannel_QueueState");
    CupsSpooler spooler(test::privateCupsServer());
    const auto stateNow = [&] {
        return spooler.queueState(queue.name(), std::chrono::steady_clock::now() + 2s);
    };

    auto state = stateNow();
    ASSERT_TRUE(state.has_value());
    EXPECT_TRUE(state->exists);
    EXPECT_EQ(state->state, IPP_PSTATE_IDLE);
    EXPECT_TRUE(state->acceptingJobs);

    queue.disable();
    state = stateNow();
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->state, IPP_PSTATE_STOPPED);
    EXPECT_THAT(state->reasons, Contains("paused"));
    queue.enable();

    queue.reject();
    state = stateNow();
    ASSERT_TRUE(state.has_value());
    EXPECT_FALSE(state->acceptingJobs);
    queue.accept();

    state = spooler.queueState("PrintChannel_NoSuchQueue", std::chrono::steady_clock::now() + 2s);
    ASSERT_TRUE(state.has_value());
    EXPECT_FALSE(state->exists);
    queue.remove();

    test::PrivateCupsInstance frozen("queue-state", "PrintChannel_Frozen",
                                     PrivateCupsDevice::listener);
    frozen.freeze();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(CupsSpooler(frozen.server())
                  .queueState("PrintChannel_Frozen", std::chrono::steady_clock::now() + 500ms),
              std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    frozen.kill();
}

}  // namespace
}  // namespace printchannel
