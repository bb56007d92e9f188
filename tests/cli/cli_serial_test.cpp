// printchannel-cli's `print` and `status` with serial and USB printers, against the stand-in
// printer on a pseudo-terminal (the test serves its far end).

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_run.h"
#include "standin_serial_printer.h"

namespace printchannel {
namespace {

using namespace std::chrono_literals;
using test::CliRun;
using test::SerialScenario;
using test::StandInSerialPrinter;

const test::fs::path dataDir = PRINTCHANNEL_TEST_DATA_DIR;

// The second argument is empty, so these runs never go through Wine; the program is always started
// directly.
CliRun runCli(const std::vector<std::string>& args) {
    return test::run(PRINTCHANNEL_CLI, {}, args);
}

TEST(CliSerialPrint, ExitAndBytesFollowThePrintersState) {
    struct Case {
        const char* name;
        SerialScenario scenario;
        int exitCode;
        std::string err;  // after the printer's name; empty: nothing
        bool printed;     // else nothing of the receipt reached the printer
    };
    const Case cases[] = {
        {"ready", SerialScenario::ready, 0, "", true},
        {"near end", SerialScenario::paperNearEnd, 0, " is ready, its paper is near its end.\n",
         true},
        {"never answers state", SerialScenario::silent, 0,
         " does not report its state; the receipt was sent.\n", true},
        {"paper out", SerialScenario::paperOut, 1, " is out of paper.\n", false},
        {"cover open", SerialScenario::coverOpen, 1, " has its cover open.\n", false},
        {"answers twice", SerialScenario::answersTwice, 0, "", true},
    };
    const std::string receipt = test::readFile(dataDir / "dine_in.bin");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandInSerialPrinter printer(c.scenario);
        const CliRun result = runCli(
            {"print", "--printer", printer.reference(), (dataDir / "dine_in.json").string()});
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err,
                  c.err.empty() ? "" : "Printer \"" + printer.device() + "\"" + c.err);
        if (c.printed) {
            EXPECT_TRUE(printer.waitForBytes(receipt.size(), 5s));
            EXPECT_EQ(printer.received(), receipt);
        } else {
            EXPECT_EQ(printer.received(), "");
        }
    }
}

// status puts its verdict on standard output and must leave standard error empty, with exit 0 for
// ready and silent and 1 for paper out.
TEST(CliSerialStatus, StateInWordsAndExitCode) {
    const struct {
        SerialScenario scenario;
        int exitCode;
        const char* words;
    } cases[] = {
        {SerialScenario::ready, 0, " is ready.\n"},
        {SerialScenario::paperOut, 1, " is out of paper.\n"},
        {SerialScenario::silent, 0, " does not report its state.\n"},
    };
    for (const auto& c : cases) {
        StandInSerialPrinter printer(c.scenario);
        const CliRun result = runCli({"status", printer.reference()});
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_EQ(result.out, "Printer \"" + printer.device() + "\"" + c.words);
        EXPECT_EQ(result.err, "");
    }
}

// Every case here exits 2: a device path that does not exist, USB ids that match nothing, an
// invalid speed and ids that are not hexadecimal.
TEST(CliSerialStatus, DevicesThatAreMissingOrMisnamedAreNoPrinter) {
    const CliRun missing = runCli({"status", "serial:/dev/printchannel-no-such-tty"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.err,
              "Printer \"/dev/printchannel-no-such-tty\" is not plugged in: there is no device "
              "/dev/printchannel-no-such-tty. Plug it in and switch it on, or check its "
              "setting.\n");
    // Nothing on this machine is a USB printer of vendor ffff.
    const CliRun unplugged = runCli({"status", "usb:ffff:0001"});
    EXPECT_EQ(unplugged.exitCode, 2);
    EXPECT_EQ(unplugged.err,
              "Printer \"usb:ffff:0001\" is not plugged in: no USB printer ffff:0001 was found. "
              "Plug it in and switch it on, or check its setting.\n");

    // 9601 is one above a listed speed, which shows that only the exact values in the list are
    // accepted.
    const CliRun badSpeed = runCli({"print", "--printer", "serial:/dev/ttyS0?baud=9601",
                                    (dataDir / "dine_in.json").string()});
    EXPECT_EQ(badSpeed.exitCode, 2);
    EXPECT_EQ(badSpeed.err,
              "'serial:/dev/ttyS0?baud=9601': baud \"9601\" is not valid (use 1200, 2400, 4800, "
              "9600, 19200, 38400, 57600, 115200 or 230400)\n");
    const CliRun badIds = runCli({"status", "usb:epson"});
    EXPECT_EQ(badIds.exitCode, 2);
    // Only the first line of standard error is compared.
    EXPECT_EQ(badIds.err.substr(0, badIds.err.find('\n')),
              "'usb:epson': \"epson\" is not a USB printer's ids (use VENDOR:PRODUCT[:SERIAL] in "
              "hexadecimal, e.g. 04b8:0202)");
}

}  // namespace
}  // namespace printchannel
