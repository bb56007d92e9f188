/*
 * Exercises CupsSpooler against a private CUPS daemon set up by the test helpers: listing queues,
 * printing raw bytes, and failing jobs. Each printing test sends bytes through printRaw, then
 * reads them back from a PrivateCupsQueue with nextJob and checks its job list for the count,
 * title and state. Before-and-after job counts keep the checks independent of jobs already on a
 * queue.
 */
#include <cups/ipp.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/spooler/cups_spooler.h"
#include "private_cups.h"

namespace printchannel {
namespace {

using test::PrivateCupsQueue;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;

constexpr const char* kTitle = "ESC/POS Print Job";

// All 256 values upward and then downward, 512 bytes, so any byte that is dropped, altered or
// treated as a terminator shows as a mismatch.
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
        // A linear congruential step with a fixed seed gives the same 307,200 bytes each run; the
        // top byte is taken because the low bits of such a generator repeat quickly.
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
    // Both the named server and the one taken from the environment are checked through the Spooler
    // interface.
    for (Spooler* spooler :
         {static_cast<Spooler*>(&named), static_cast<Spooler*>(&fromEnvironment)}) {
        const auto names = spooler->localPrinters();
        ASSERT_TRUE(names.has_value());
        for (const auto& queue : expected) {
            // Times(1) also fails a queue that is listed twice.
            EXPECT_THAT(*names, Contains(queue).Times(1));
        }
    }
}

TEST(CupsSpoolerListing, NoPrinterOrNoServerIsAFailedEnumeration) {
    for (const std::string& server :
         {test::emptyCupsServer(), std::string("/nonexistent/cups.sock")}) {
        SCOPED_TRACE(server);
        // An empty server and an unreachable socket both give nullopt rather than an empty list.
        EXPECT_EQ(CupsSpooler(server).localPrinters(), std::nullopt);
    }
}

TEST(CupsSpoolerPrinting, RawJobArrivesUnchangedAsOneJobWithTheTitle) {
    PrivateCupsQueue queue(test::privateCupsQueueSpooler());
    CupsSpooler spooler(test::privateCupsServer());
    for (const auto& bytes : {everyByteValue(), largeJob()}) {
        SCOPED_TRACE(bytes.size());
        const auto before = queue.jobs().size();
        spooler.printRaw(queue.name(), kTitle, bytes);
        EXPECT_EQ(queue.nextJob(), bytes);
        const auto jobs = queue.jobs();
        ASSERT_EQ(jobs.size(), before + 1);
        EXPECT_EQ(jobs.back().title, kTitle);
    }
}

TEST(CupsSpoolerPrinting, RefusedJobThrowsNamingThePrinterAndTheReason) {
    // Adding and then removing the queue gives a name that existed once but is gone.
    const auto deleted = PrivateCupsQueue::add("PrintChannel_Deleted");
    deleted.remove();

    struct Case {
        std::string server;
        std::string printer;
        std::string reason;
    };
    const Case cases[] = {
        {test::privateCupsServer(), deleted.name(), "does not exist"},
        {test::privateCupsServer(), "Never_Installed", "does not exist"},
        {"/nonexistent/cups.sock", test::privateCupsQueueSpooler(), "cannot be reached"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printer + " on " + c.server);
        try {
            CupsSpooler(c.server).printRaw(c.printer, kTitle, everyByteValue());
            // Reached only if printRaw returned without throwing.
            ADD_FAILURE() << "the job was reported as printed";
        } catch (const SpoolerError& error) {
            // The message must quote the printer name and say why the job was refused.
            EXPECT_THAT(error.what(),
                        AllOf(HasSubstr("\"" + c.printer + "\""), HasSubstr(c.reason)));
        }
    }
}

// A stopped queue still accepts jobs and keeps them: the job is not lost, so it is no failure.
TEST(CupsSpoolerPrinting, DisabledQueueHoldsTheJobUntilEnabled) {
    auto queue = PrivateCupsQueue::add("PrintChannel_Disabled");
    queue.disable();
    const auto bytes = everyByteValue();
    const auto before = queue.jobs().size();

    EXPECT_NO_THROW(CupsSpooler(test::privateCupsServer()).printRaw(queue.name(), kTitle, bytes));
    const auto held = queue.jobs();
    ASSERT_EQ(held.size(), before + 1);
    // A disabled queue keeps the job pending instead of rejecting it.
    EXPECT_EQ(held.back().state, IPP_JSTATE_PENDING);
    EXPECT_EQ(held.back().title, kTitle);

    // Once enabled, the held job comes out byte for byte.
    queue.enable();
    EXPECT_EQ(queue.nextJob(), bytes);
}

}  // namespace
}  // namespace printchannel
