// printchannel-cli's `printers` and `print` against the private CUPS daemon. The same cases run
// for the Linux build and, under Wine, for the Windows build (through winspool), so both must
// behave alike. Options (after the GoogleTest ones):
//   --cli=PATH            the program under test (default: the Linux build)
//   --wine=PATH           run it with this wine64 (file arguments become Z:\ paths)
//   --queue=NAME          the private queue it prints to (default: the CLI's queue)
//   --reference-cli=PATH  also check `compose` against this build for every message fixture

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include <cups/ipp.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli_run.h"
#include "journal/journal.h"
#include "private_cups.h"

namespace printchannel {
namespace {

namespace fs = std::filesystem;
using test::CliRun;
using test::fileArgument;
using test::PrivateCupsDevice;
using test::PrivateCupsInstance;
using test::PrivateCupsQueue;
using test::readFile;
using test::run;
using test::Started;
using test::withLineFeeds;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

struct Options {
    std::string cli = PRINTCHANNEL_CLI;
    std::string wine;
    std::string queue = test::privateCupsQueueCli();
    std::string referenceCli;
};
Options options;

const fs::path dataDir = PRINTCHANNEL_TEST_DATA_DIR;

std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

CliRun runCli(const std::vector<std::string>& args, const std::string& input = {},
              const std::map<std::string, std::string>& environment = {}) {
    return run(options.cli, options.wine, args, input, environment);
}

std::string file(const std::string& name) {
    return fileArgument(dataDir / name, !options.wine.empty());
}

TEST(CliPrinters, ListsThePrivateQueuesOneNameALine) {
    const CliRun result = runCli({"printers"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::string> lines;
    std::istringstream out(result.out);
    for (std::string line; std::getline(out, line);) {
        lines.push_back(line);
    }
    EXPECT_FALSE(result.out.empty());
    EXPECT_EQ(result.out.back(), '\n');
    EXPECT_THAT(lines, Contains(options.queue).Times(1));
    EXPECT_THAT(lines, Contains(test::privateCupsQueueSpooler()).Times(1));
}

TEST(CliPrinters, NoPrinterGivesEmptyOutputAndExitOne) {
    const CliRun result = runCli({"printers"}, {}, {{"CUPS_SERVER", test::emptyCupsServer()}});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_THAT(result.err, HasSubstr("No printers found"));
}

TEST(CliPrint, DeliversTheComposedReceiptUnchangedAsOneTitledJob) {
    PrivateCupsQueue queue(options.queue);
    struct Case {
        std::string message;
        bool fromFile;
    };
    for (const Case& c : {Case{"dine_in", true}, Case{"delivery", false}}) {
        SCOPED_TRACE(c.message);
        const auto before = queue.jobs().size();
        const CliRun result =
            c.fromFile ? runCli({"print", "--printer", queue.name(), file(c.message + ".json")})
                       : runCli({"print", "--printer", queue.name()},
                                readFile(dataDir / (c.message + ".json")));
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(queue.nextJob(), bytesOf(readFile(dataDir / (c.message + ".bin"))));
        const auto jobs = queue.jobs();
        ASSERT_EQ(jobs.size(), before + 1);
        EXPECT_EQ(jobs.back().title, "ESC/POS Print Job");
    }
}

// The drawer's pulse alone, as a job of its own name, followed to its end like a receipt.
TEST(CliDrawer, SendsThePulseAsAJobOfItsOwn) {
    PrivateCupsQueue queue(options.queue);
    const auto before = queue.jobs().size();
    const CliRun result = runCli({"drawer", "--printer", "spooler:" + queue.name()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(withLineFeeds(result.out),
              "The drawer pulse went to printer \"spooler:" + queue.name() + "\".\n");
    EXPECT_EQ(queue.nextJob(), (std::vector<std::uint8_t>{0x1B, 'p', 0, 50, 50}));
    const auto jobs = queue.jobs();
    ASSERT_EQ(jobs.size(), before + 1);
    EXPECT_EQ(jobs.back().title, "Cash drawer");
}

// Tests that check that nothing was sent watch a queue of their own: the shared one takes other
// tests' jobs when ctest runs them side by side.
TEST(CliPrint, MessageThatDoesNotComposeSendsNothing) {
    const auto queue = PrivateCupsQueue::add(options.queue + "_Malformed");
    const auto before = queue.jobs().size();
    const CliRun result = runCli({"print", "--printer", queue.name(), file("malformed.json")});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(withLineFeeds(result.err), HasSubstr(readFile(dataDir / "malformed.err")));
    EXPECT_EQ(queue.jobs().size(), before);
    queue.remove();
}

TEST(CliPrint, DeletedPrinterExitsOneNamingIt) {
    const auto deleted = PrivateCupsQueue::add(options.queue + "_Deleted");
    // The program has seen the queue before it goes (Wine keeps a list of the printers it saw).
    EXPECT_THAT(runCli({"printers"}).out, HasSubstr(deleted.name() + "\n"));
    deleted.remove();

    const CliRun result = runCli({"print", "--printer", deleted.name(), file("dine_in.json")});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_THAT(result.err, AllOf(HasSubstr("\"" + deleted.name() + "\""), HasSubstr("opened")));
}

TEST(CliPrint, UnknownPrinterPointsToThePrinterList) {
    const auto queue = PrivateCupsQueue::add(options.queue + "_Untouched");
    const auto before = queue.jobs().size();
    const CliRun result =
        runCli({"print", "--printer", "No_Such_Printer", file("dine_in.json")});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_THAT(withLineFeeds(result.err),
                AllOf(HasSubstr("No_Such_Printer"),
                      HasSubstr("There is no printer named 'No_Such_Printer'; "
                                "`printchannel-cli printers` lists the printers.\n")));
    EXPECT_EQ(queue.jobs().size(), before);
    queue.remove();
}

// What Wine's spooler reports too: a queue that refuses jobs and a print server that is gone.
TEST(CliPrint, RejectingQueueOrDeadServerExitsOneNamingThePrinter) {
    const auto rejecting = PrivateCupsQueue::add(options.queue + "_Rejecting");
    EXPECT_THAT(runCli({"printers"}).out, HasSubstr(rejecting.name() + "\n"));
    rejecting.reject();

    struct Case {
        std::string printer;
        std::map<std::string, std::string> environment;
        std::string linuxError;  // all of standard error from the Linux build
    };
    const Case cases[] = {
        {rejecting.name(),
         {},
         "Printer \"" + rejecting.name() + "\" cannot be opened: Destination \"" +
             rejecting.name() + "\" is not accepting jobs.\n"},
        {options.queue,
         {{"CUPS_SERVER", "/nonexistent/cups.sock"}},
         "Printer \"" + options.queue + "\" cannot be opened: the print server is not running.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printer);
        const CliRun result =
            runCli({"print", "--printer", c.printer, file("dine_in.json")}, {}, c.environment);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        if (options.wine.empty()) {
            EXPECT_EQ(result.err, c.linuxError);
        } else {
            // Wine's spooler gives reasons of its own, in the same form.
            EXPECT_THAT(withLineFeeds(result.err),
                        AllOf(StartsWith("Printer \"" + c.printer + "\" "), EndsWith(".\n")));
        }
    }
    EXPECT_TRUE(rejecting.jobs().empty());
}

// Roles from a settings file: the role's queue gets the receipt, composed on the role's printer
// profile; a broken reference of the role, or a role without a printer, exits 2 naming the file and
// the key. The Windows build reads the same file.
TEST(CliPrint, RolesOfTheSettingsFile) {
    // A queue of its own: the shared one takes other tests' jobs when ctest runs them side by side.
    auto queue = PrivateCupsQueue::add(options.queue + "_Roles");
    const fs::path dir = fs::temp_directory_path() / ("printchannel_cli_roles_" +
                                                      std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path settings = dir / "printchannel.conf";
    std::ofstream(settings) << "[General]\nurl=https://pos.example.com/\n[printers]\n"
                               "kitchen=spooler:" << queue.name() << "\nbar=fax:1\n"
                            << "terrace=spooler:" << queue.name() << "\n[profiles]\nterrace=58mm\n";
    const std::string config = fileArgument(settings, !options.wine.empty());

    const CliRun printed =
        runCli({"print", "--config", config, "--role", "kitchen", file("dine_in.json")});
    ASSERT_EQ(printed.exitCode, 0) << printed.err;
    EXPECT_EQ(queue.nextJob(), bytesOf(readFile(dataDir / "dine_in.bin")));

    const CliRun narrow =
        runCli({"print", "--config", config, "--role", "terrace", file("dine_in.json")});
    ASSERT_EQ(narrow.exitCode, 0) << narrow.err;
    const CliRun composed = runCli({"compose", "--profile", "58mm", file("dine_in.json")});
    ASSERT_NE(composed.out, readFile(dataDir / "dine_in.bin"));
    EXPECT_EQ(queue.nextJob(), bytesOf(composed.out));

    // Without --role the message's own printer.role and printer.copies decide, as in the app.
    std::string message = readFile(dataDir / "dine_in.json");
    message.insert(message.find('{') + 1, R"("printer":{"role":"terrace","copies":2},)");
    const CliRun byMessage = runCli({"print", "--config", config}, message);
    ASSERT_EQ(byMessage.exitCode, 0) << byMessage.err;
    EXPECT_EQ(queue.nextJob(), bytesOf(composed.out + composed.out));
    const CliRun overridden = runCli({"print", "--config", config, "--role", "kitchen"}, message);
    ASSERT_EQ(overridden.exitCode, 0) << overridden.err;
    const std::string once = readFile(dataDir / "dine_in.bin");
    EXPECT_EQ(queue.nextJob(), bytesOf(once + once));

    const CliRun broken =
        runCli({"print", "--config", config, "--role", "bar", file("dine_in.json")});
    EXPECT_EQ(broken.exitCode, 2);
    EXPECT_EQ(withLineFeeds(broken.err),
              "The settings file \"" + config +
                  "\" has an error: printers/bar: unknown printer kind \"fax\" (use "
                  "spooler:, bluetooth:, network:, serial: or usb:).\n");
    const CliRun unmapped =
        runCli({"print", "--config", config, "--role", "office", file("dine_in.json")});
    EXPECT_EQ(unmapped.exitCode, 2);
    EXPECT_THAT(unmapped.err, HasSubstr("names no printer for role \"office\""));

    // `printers` lists the roles after the queues, and says what is wrong.
    const CliRun listed = runCli({"printers", "--config", config});
    EXPECT_EQ(listed.exitCode, 2);
    EXPECT_THAT(listed.out, HasSubstr("kitchen = spooler:" + queue.name() + "\n"));
    EXPECT_THAT(listed.err, HasSubstr("printers/bar: unknown printer kind"));

    // Without --config, the application's file: here under $XDG_CONFIG_HOME.
    if (options.wine.empty()) {
        const fs::path folder = dir / "config" / "PrintChannel" / "PrintChannel";
        fs::create_directories(folder);
        fs::copy_file(settings, folder / "printchannel.conf");
        const CliRun byDefault =
            runCli({"printers"}, {}, {{"XDG_CONFIG_HOME", (dir / "config").string()}});
        EXPECT_THAT(byDefault.out, HasSubstr("roles (" + (folder / "printchannel.conf").string() +
                                             "):\nkitchen = spooler:" + queue.name() + "\n"));
    }
    fs::remove_all(dir);
    queue.remove();
}

// `jobs` lists the application's journal and `reprint` sends one of its prints again, on the
// printer it went to. The Windows build keeps no journal.
TEST(CliJobs, ListAndReprintTheApplicationsPrints) {
    auto queue = PrivateCupsQueue::add(options.queue + "_Jobs");
    const fs::path dir =
        fs::temp_directory_path() / ("printchannel_cli_jobs_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path path = dir / "journal.db";
    {
        const auto opened = Journal::open(path.string());
        PrintJob job;
        job.message = readFile(dataDir / "dine_in.json");
        job.role = "receipt";
        job.printer = "spooler:" + queue.name();
        job.order = "2317";
        job.pageId = "till-7";
        job.created = 1'700'000'000'000;
        const std::int64_t id = opened.journal->add(job);
        opened.journal->setState(id, JobState::failed, "Printer \"X\"\tis stopped.", 1);
    }
    const std::string journal = fileArgument(path, !options.wine.empty());

    const CliRun listed = runCli({"jobs", "--journal", journal});
    if (!options.wine.empty()) {
        EXPECT_EQ(listed.exitCode, 1);
        EXPECT_THAT(listed.err, HasSubstr("reads no print journal"));
        fs::remove_all(dir);
        queue.remove();
        return;
    }
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(listed.out, "1\tfailed\treceipt\tspooler:" + queue.name() +
                              "\t2317\t2023-11-14T22:13:20Z\tPrinter \"X\" is stopped.\n");

    const CliRun reprinted = runCli({"reprint", "--journal", journal, "1"});
    ASSERT_EQ(reprinted.exitCode, 0) << reprinted.err;
    EXPECT_EQ(queue.nextJob(), bytesOf(readFile(dataDir / "dine_in.bin")));

    const CliRun unknown = runCli({"reprint", "--journal", journal, "99"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_EQ(unknown.err, "The print journal has no job 99.\n");
    const CliRun missing = runCli({"jobs", "--journal", (dir / "none.db").string()});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_THAT(missing.err, HasSubstr("There is no print journal at"));
    EXPECT_FALSE(fs::exists(dir / "none.db"));  // the tool never makes one
    fs::remove_all(dir);
    queue.remove();
}

TEST(CliPrint, BadArgumentsExitTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {"print", "--printer"},
        {"print", "--printer", options.queue, file("dine_in.json"), file("delivery.json")},
        {"print", "--printer", options.queue, "--timeout", "0", file("dine_in.json")},
        {"print", "--printer", options.queue, "--timeout", "soon", file("dine_in.json")},
        {"print", "--printer", options.queue, "--no-wait", "--timeout", "5", file("dine_in.json")},
        {"print", "--printer", options.queue, "--role", "kitchen", file("dine_in.json")},
        {"printers", "extra"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const CliRun result = runCli(args);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_THAT(result.err, HasSubstr("usage: printchannel-cli"));
    }
}

void waitUntilProcessing(const PrivateCupsQueue& queue) {
    for (int i = 0; i < 500; ++i) {
        const auto jobs = queue.jobs();
        if (!jobs.empty() && jobs.back().state == IPP_JSTATE_PROCESSING) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    FAIL() << "the job did not start processing";
}

// `print` waits for the job's end: exit 0 only when the spooler says it printed, exit 1 with the
// spooler's reason otherwise, never later than its --timeout. Under Wine the spooler shows
// nothing of a job's fate, so these run for the Linux build only.
TEST(CliPrintOutcome, ExitTellsWhetherTheReceiptPrinted) {
    struct Case {
        std::string name;
        PrivateCupsDevice device;
        std::vector<std::string> options;
        int exitCode;
        // All of standard error; where the scheduler's reason depends on timing, the text
        // around it.
        ::testing::Matcher<std::string> err;
        std::function<void(PrivateCupsQueue&)> before;
        // With a server of the case's own, run while the job is followed.
        std::function<void(PrivateCupsQueue&, PrivateCupsInstance&)> meanwhile;
        bool frozen = false;
    };
    const auto disable = [](PrivateCupsQueue& queue) { queue.disable(); };
    const auto kill = [](PrivateCupsQueue& queue, PrivateCupsInstance& server) {
        waitUntilProcessing(queue);
        server.kill();
    };
    const Case cases[] = {
        {"Cli_Working", PrivateCupsDevice::listener, {}, 0, ""},
        {"Cli_Working_NoWait", PrivateCupsDevice::listener, {"--no-wait"}, 0, ""},
        {"Cli_Refusing",
         PrivateCupsDevice::refuse,
         {"--timeout", "2"},
         1,
         "Printer \"Cli_Refusing\" has not printed the receipt yet: The printer may not exist or "
         "is unavailable at this time; the receipt is waiting in the queue and prints when the "
         "printer is back.\n"},
        {"Cli_Silent",
         PrivateCupsDevice::silent,
         {"--timeout", "2"},
         1,
         AllOf(StartsWith("Printer \"Cli_Silent\" has not printed the receipt yet: "),
               EndsWith("; the receipt is waiting in the queue and prints when the printer is "
                        "back.\n"))},
        {"Cli_Stopped",
         PrivateCupsDevice::listener,
         {},
         1,
         "Printer \"Cli_Stopped\" is stopped: Paused; the receipt is waiting in the queue and "
         "prints when the printer is back.\n",
         disable},
        {"Cli_Stopped_NoWait", PrivateCupsDevice::listener, {"--no-wait"}, 0, "", disable},
        {"Cli_Killed",
         PrivateCupsDevice::silent,
         {},
         1,
         "Printer \"Cli_Killed_Queue\" did not confirm the receipt: the print server is not "
         "running.\n",
         {},
         kill},
        {"Cli_Frozen",
         PrivateCupsDevice::listener,
         {"--timeout", "2"},
         1,
         "Printer \"Cli_Frozen_Queue\" cannot be opened: the print server does not answer.\n",
         {},
         {},
         true},
    };
    const std::string receipt = readFile(dataDir / "dine_in.bin");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<PrivateCupsInstance> server;
        if (c.meanwhile || c.frozen) {
            server.emplace(c.name, c.name + "_Queue", c.device);
        }
        PrivateCupsQueue queue = server ? server->queue() : PrivateCupsQueue::add(c.name, c.device);
        if (c.before) {
            c.before(queue);
        }
        if (c.frozen) {
            server->freeze();
        }
        std::vector<std::string> args = {"print", "--printer", queue.name()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(file("dine_in.json"));
        Started started(options.cli, {}, args, {},
                        {{"CUPS_SERVER", server ? server->server() : test::privateCupsServer()}});
        if (c.meanwhile) {
            c.meanwhile(queue, *server);
        }
        const CliRun result = started.finish();

        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_THAT(result.err, c.err);
        if (c.exitCode == 0 && c.options.empty()) {
            // Done by the time the program ended: every byte had reached the printer.
            const auto jobs = queue.jobs();
            ASSERT_FALSE(jobs.empty());
            EXPECT_EQ(jobs.back().state, IPP_JSTATE_COMPLETED);
            EXPECT_EQ(queue.nextJob(), bytesOf(receipt));
        }
        if (c.exitCode == 1 && !server) {
            // Nothing canceled: the receipt prints once the printer is back.
            const auto jobs = queue.jobs();
            ASSERT_FALSE(jobs.empty());
            EXPECT_LE(jobs.back().state, IPP_JSTATE_STOPPED);
        }
        if (server) {
            server->kill();
        } else {
            queue.remove();
        }
    }
}

// Registered only with --reference-cli: `compose` of this build gives byte for byte what the
// reference build gives, for every message fixture, failing ones included, on the default
// profile and on one of several code pages, one of 58 mm paper, a kitchen ticket's (which
// prints the lines' notes) and two that print the logo (decoded, scaled and dithered by each
// build on its own).
class ComposeMatchesReference : public ::testing::Test {
public:
    explicit ComposeMatchesReference(fs::path message) : message_(std::move(message)) {}
    void TestBody() override {
        const std::string input = readFile(message_);
        const fs::path profiles =
            fs::temp_directory_path() /
            ("printchannel_cli_logo_profiles_" + std::to_string(::getpid()) + ".json");
        std::ofstream(profiles) << R"({"profiles": {
            "logo-80mm": {"logo": true, "codePages": {"17": "CP866"}},
            "logo-58mm": {"logo": true, "paperDots": 384, "columns": 32,
                          "codePages": {"17": "CP866"}}}})";
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"compose"},
              std::vector<std::string>{"compose", "--profile", "80mm-auto"},
              std::vector<std::string>{"compose", "--profile", "58mm"},
              std::vector<std::string>{"compose", "--profile", "kitchen-58mm"},
              std::vector<std::string>{"compose", "--profiles", "", "--profile", "logo-80mm"},
              std::vector<std::string>{"compose", "--profiles", "", "--profile", "logo-58mm"}}) {
            SCOPED_TRACE(arguments.back());
            // The profiles file as each program sees paths.
            const auto withProfiles = [&](bool underWine) {
                std::vector<std::string> given = arguments;
                for (std::string& argument : given) {
                    if (argument.empty())
                        argument = fileArgument(profiles, underWine);
                }
                return given;
            };
            const CliRun expected = run(options.referenceCli, {}, withProfiles(false), input);
            const CliRun actual = runCli(withProfiles(!options.wine.empty()), input);
            EXPECT_EQ(actual.exitCode, expected.exitCode) << actual.err;
            EXPECT_EQ(actual.out, expected.out);
            EXPECT_EQ(withLineFeeds(actual.err), expected.err);
            // The logo fixture's logo prints (GS v 0), so the builds agree on its dots.
            if (message_.stem() == "png_logo" && arguments.size() == 5)
                EXPECT_THAT(expected.out, HasSubstr("\x1D\x76\x30")) << expected.err;
        }
        fs::remove(profiles);
    }

private:
    fs::path message_;
};

void registerComposeChecks() {
    std::vector<fs::path> messages;
    for (const auto& entry : fs::directory_iterator(dataDir)) {
        if (entry.path().extension() == ".json") {
            messages.push_back(entry.path());
        }
    }
    std::sort(messages.begin(), messages.end());
    for (const auto& message : messages) {
        ::testing::RegisterTest(
            "CliCompose", message.stem().string().c_str(), nullptr, nullptr, __FILE__, __LINE__,
            [message]() -> ::testing::Test* { return new ComposeMatchesReference(message); });
    }
}

}  // namespace
}  // namespace printchannel

int main(int argc, char** argv) {
    ::testing::InitGoogleMock(&argc, argv);
    auto& options = printchannel::options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = arg.substr(arg.find('=') + 1);
        if (arg.starts_with("--cli=")) {
            options.cli = value;
        } else if (arg.starts_with("--wine=")) {
            options.wine = value;
        } else if (arg.starts_with("--queue=")) {
            options.queue = value;
        } else if (arg.starts_with("--reference-cli=")) {
            options.referenceCli = value;
        } else {
            std::cerr << "unknown option " << arg << '\n';
            return 2;
        }
    }
    if (!options.referenceCli.empty()) {
        printchannel::registerComposeChecks();
    }
    return RUN_ALL_TESTS();
}
