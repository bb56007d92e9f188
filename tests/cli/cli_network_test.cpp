// printchannel-cli's `print` and `status` with network printers, against the stand-in printer
// (a thread of this program on 127.0.0.1). The same cases run for the Linux build and, under
// Wine, for the Windows build (through Winsock). Options (after the GoogleTest ones):
//   --cli=PATH   the program under test (default: the Linux build)
//   --wine=PATH  run it with this wine64 (file arguments become Z:\ paths)

#include <chrono>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_run.h"
#include "standin_network_printer.h"

namespace printchannel {
namespace {

using namespace std::chrono_literals;
using test::CliRun;
using test::NetworkScenario;
using test::StandInNetworkPrinter;

// Filled by main from --cli= and --wine= before RUN_ALL_TESTS, and read by every test through
// runCli and file, so it must be set before any test runs; an empty wine means the program is
// started directly, without Wine.
struct Options {
    std::string cli = PRINTCHANNEL_CLI;
    std::string wine;
};
// A single global copy so that main and the parameterless test bodies see the same settings.
Options options;

const test::fs::path dataDir = PRINTCHANNEL_TEST_DATA_DIR;

// Every run goes through the same program and Wine setting, so each test body covers whichever
// build was chosen on the command line.
CliRun runCli(const std::vector<std::string>& args) {
    return test::run(options.cli, options.wine, args);
}

std::string file(const std::string& name) {
    return test::fileArgument(dataDir / name, !options.wine.empty());
}

// What the user reads of the stand-in: its address.
std::string printerOf(const StandInNetworkPrinter& printer) {
    return "Printer \"127.0.0.1:" + std::to_string(printer.port()) + "\"";
}

TEST(CliNetworkPrint, ExitAndBytesFollowThePrintersState) {
    struct Case {
        const char* name;
        NetworkScenario scenario;
        int exitCode;
        std::string err;  // after the printer's name; empty: nothing
        bool printed;     // else nothing of the receipt reached the printer
    };
    const Case cases[] = {
        {"ready", NetworkScenario::ready, 0, "", true},
        {"near end", NetworkScenario::paperNearEnd, 0, " is ready, its paper is near its end.\n",
         true},
        {"never answers state", NetworkScenario::silent, 0,
         " does not report its state; the receipt was sent.\n", true},
        {"paper out", NetworkScenario::paperOut, 1, " is out of paper.\n", false},
        {"cover open", NetworkScenario::coverOpen, 1, " has its cover open.\n", false},
        {"runs out while printing", NetworkScenario::paperRunsOutMidReceipt, 1,
         " is out of paper; the receipt may be incomplete.\n", false},
        {"stops reading after the state", NetworkScenario::stalls, 1,
         " did not answer after the receipt; the receipt may not have printed.\n", false},
        {"answers twice", NetworkScenario::answersTwice, 0, "", true},
        {"trickles answers while printing", NetworkScenario::trickles, 0, "", true},
    };
    const std::string receipt = test::readFile(dataDir / "dine_in.bin");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandInNetworkPrinter printer(c.scenario, 40);
        const CliRun result = runCli({"print", "--printer", printer.reference(), file("dine_in.json")});
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_EQ(result.out, "");
        // withLineFeeds drops the CR of the Windows build's CR LF line ends. An empty c.err
        // requires standard error to be empty; otherwise the printer's label is put before the
        // row's text.
        EXPECT_EQ(test::withLineFeeds(result.err), c.err.empty() ? "" : printerOf(printer) + c.err);
        ASSERT_TRUE(printer.waitForJobs(1, 5s));
        // Printed rows must hold exactly the fixture bytes as one job, and refused rows one job
        // with no bytes. The mid-receipt run-out row is left unchecked because part of the receipt
        // may have gone out.
        if (c.printed)
            EXPECT_EQ(printer.jobs(), std::vector<std::string>{receipt});
        else if (c.scenario != NetworkScenario::paperRunsOutMidReceipt)
            EXPECT_EQ(printer.jobs(), std::vector<std::string>{""});
    }
}

// A printer whose bytes never stop: the run keeps to its bound (it once read them for minutes).
TEST(CliNetworkPrint, PrinterThatKeepsSendingEndsWithinTheTimeout) {
    // The streams scenario keeps sending bytes. With --timeout 2 the run must end well inside the
    // loose 20 s bound. It still exits 0 and reports the printer as one that does not report its
    // state.
    StandInNetworkPrinter printer(NetworkScenario::streams);
    const auto start = std::chrono::steady_clock::now();
    const CliRun result =
        runCli({"print", "--timeout", "2", "--printer", printer.reference(), file("dine_in.json")});
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(test::withLineFeeds(result.err),
              printerOf(printer) + " does not report its state; the receipt was sent.\n");
}

TEST(CliNetworkPrint, NothingListeningExitsOneSoon) {
    StandInNetworkPrinter printer(NetworkScenario::refusesConnections);
    const auto start = std::chrono::steady_clock::now();
    const CliRun result = runCli({"print", "--printer", printer.reference(), file("dine_in.json")});
    // A refused connection must fail quickly even with the default timeout: under 7 s and with
    // exit 1.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 7s);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(test::withLineFeeds(result.err),
              printerOf(printer) + " cannot be reached: the connection was refused.\n");
}

TEST(CliNetworkStatus, SaysTheStateInWordsWithItsExitCode) {
    struct Case {
        NetworkScenario scenario;
        int exitCode;
        std::string out;
    };
    const Case cases[] = {
        {NetworkScenario::ready, 0, " is ready.\n"},
        {NetworkScenario::paperNearEnd, 0, " is ready, its paper is near its end.\n"},
        {NetworkScenario::silent, 0, " does not report its state.\n"},
        {NetworkScenario::paperOut, 1, " is out of paper.\n"},
        {NetworkScenario::coverOpen, 1, " has its cover open.\n"},
        {NetworkScenario::offline, 1, " is offline.\n"},
    };
    for (const Case& c : cases) {
        StandInNetworkPrinter printer(c.scenario);
        const CliRun result = runCli({"status", printer.reference()});
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_EQ(test::withLineFeeds(result.out), printerOf(printer) + c.out);
        ASSERT_TRUE(printer.waitForJobs(1, 5s));
        EXPECT_EQ(printer.jobs(), std::vector<std::string>{""}) << "status prints nothing";
    }
    // For a refused connection status exits 2, not 1 as print and drawer do, and writes nothing to
    // standard output.
    StandInNetworkPrinter closed(NetworkScenario::refusesConnections);
    const CliRun result = runCli({"status", closed.reference()});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(test::withLineFeeds(result.err),
              printerOf(closed) + " cannot be reached: the connection was refused.\n");
}

// The drawer's pulse alone, whatever the paper: a drawer opens without a roll. The stand-in's
// drawer opens on the pulse, and its switch then reads high in its answers.
TEST(CliNetworkDrawer, SendsOnlyTheProfilesPulseWhateverThePaper) {
    const std::string pulse("\x1Bp\x00\x32\x32", 5);  // the built-in pulse: pin 2, 100 ms
    // Paper out and silent are included to show that the drawer ignores the paper state: the exit
    // stays 0 and the same pulse is sent.
    for (const NetworkScenario scenario :
         {NetworkScenario::ready, NetworkScenario::paperOut, NetworkScenario::silent}) {
        StandInNetworkPrinter printer(scenario);
        const CliRun result = runCli({"drawer", "--printer", printer.reference()});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // The message repeats the reference as given, not the address form that printerOf builds.
        EXPECT_EQ(test::withLineFeeds(result.out),
                  "The drawer pulse went to printer \"" + printer.reference() + "\".\n");
        ASSERT_TRUE(printer.waitForJobs(1, 5s));
        EXPECT_EQ(printer.jobs(), std::vector<std::string>{pulse});
        EXPECT_TRUE(printer.drawerOpen());
    }
    // A profile of the user's with its own pulse; a kitchen profile has no drawer.
    StandInNetworkPrinter printer(NetworkScenario::ready);
    const test::fs::path profiles = test::fs::temp_directory_path() / "printchannel_drawer.json";
    // A user profile named "till" with its own drawer pin and timings, passed through --profiles.
    std::ofstream(profiles) << R"({"profiles": {"till": {"drawer": {"pin": 5, "onMs": 50,
                                  "offMs": 250}, "codePages": {"17": "CP866"}}}})";
    const CliRun own = runCli({"drawer", "--printer", printer.reference(), "--profile", "till",
                               "--profiles", test::fileArgument(profiles, !options.wine.empty())});
    EXPECT_EQ(own.exitCode, 0) << own.err;
    // kitchen-80mm has no drawer, so this run exits 1 and sends nothing to the printer. That is
    // why the single job awaited below belongs to the till run.
    const CliRun kitchen =
        runCli({"drawer", "--printer", printer.reference(), "--profile", "kitchen-80mm"});
    EXPECT_EQ(kitchen.exitCode, 1);
    EXPECT_EQ(test::withLineFeeds(kitchen.err),
              "The printer profile 'kitchen-80mm' has no \"drawer\": it cannot open a cash "
              "drawer\n");
    ASSERT_TRUE(printer.waitForJobs(1, 5s));
    // The till run's pulse is built from that profile's pin and timings, so its bytes differ from
    // the built-in pulse checked above.
    EXPECT_EQ(printer.jobs(), std::vector<std::string>{std::string("\x1Bp\x01\x19\x7D", 5)});
    test::fs::remove(profiles);

    StandInNetworkPrinter closed(NetworkScenario::refusesConnections);
    const CliRun unreachable = runCli({"drawer", "--printer", closed.reference()});
    EXPECT_EQ(unreachable.exitCode, 1);
    EXPECT_EQ(test::withLineFeeds(unreachable.err),
              printerOf(closed) + " cannot be reached: the connection was refused.\n");
}

TEST(CliNetwork, BadArgumentsExitTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {"print", "--printer", "network:", file("dine_in.json")},
        {"print", "--printer", "network:127.0.0.1:99999", file("dine_in.json")},
        {"print", "--printer", "network:127.0.0.1", "--no-wait", file("dine_in.json")},
        {"status"},
        {"status", "Kitchen"},
        {"status", "network:127.0.0.1", "network:127.0.0.2"},
        {"drawer"},
        {"drawer", "--printer", "network:127.0.0.1", "--role", "receipt"},
        {"drawer", "--printer", "network:127.0.0.1", "--timeout", "0"},
        {"drawer", "--printer", "network:127.0.0.1", "extra"},
        {"drawer", "--role", "Till"},
    };
    for (const auto& args : cases) {
        const CliRun result = runCli(args);
        // Labels a failure with the third argument when there is one. For {"status"}, 2 % 1 picks
        // index 0, and for {"status", "Kitchen"}, 2 % 2 also gives 0, so "status" is printed.
        EXPECT_EQ(result.exitCode, 2) << args[2 % args.size()];
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err, "");
    }
}

}  // namespace
}  // namespace printchannel

// InitGoogleTest first strips GoogleTest's own flags from argv, so the loop sees only this
// program's options. Anything else stops the run with exit 2.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    auto& options = printchannel::options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // The value is everything after the first '='. Without any '=', npos + 1 wraps to 0 and
        // the whole argument is taken, but such an argument matches neither prefix and is
        // rejected.
        const auto value = arg.substr(arg.find('=') + 1);
        if (arg.starts_with("--cli=")) {
            options.cli = value;
        } else if (arg.starts_with("--wine=")) {
            options.wine = value;
        } else {
            std::cerr << "unknown option " << arg << '\n';
            return 2;
        }
    }
    return RUN_ALL_TESTS();
}
