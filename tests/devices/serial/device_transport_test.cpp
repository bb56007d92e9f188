#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "devices/serial/device_address.h"
#include "devices/serial/device_transport.h"
#include "standin_serial_printer.h"

namespace printchannel {
namespace {

using namespace std::chrono_literals;
using test::SerialScenario;
using test::StandInSerialPrinter;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace fs = std::filesystem;
// A macro given at compile time; its sysfs folder holds the tree that the USB listing reads.
const fs::path dataDir = PRINTCHANNEL_TEST_DATA_DIR;

// Options left out take 9600 baud, 8 bits, no parity, 1 stop bit and no flow control. Options may
// come in any order: the third case gives baud last.
TEST(SerialPortReference, ReadsTheDeviceAndItsLineSettings) {
    using Parity = SerialPort::Parity;
    using Flow = SerialPort::Flow;
    const struct {
        const char* target;
        SerialPort port;
    } cases[] = {
        {"/dev/ttyUSB0", {"/dev/ttyUSB0", 9600, 8, Parity::none, 1, Flow::none}},
        {"/dev/ttyS1?baud=19200&flow=rtscts",
         {"/dev/ttyS1", 19200, 8, Parity::none, 1, Flow::rtscts}},
        {"/dev/ttyS1?bits=7&parity=even&stop=2&flow=xonxoff&baud=115200",
         {"/dev/ttyS1", 115200, 7, Parity::even, 2, Flow::xonxoff}},
        {"/dev/ttyS1?parity=odd", {"/dev/ttyS1", 9600, 8, Parity::odd, 1, Flow::none}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseSerialPort(c.target), c.port) << c.target;
}

// Each problem names the option and its bad value and lists what is allowed. A stop of "1.5", an
// unknown option name and an option without "=VALUE" are all rejected with std::invalid_argument.
TEST(SerialPortReference, SaysWhatIsWrong) {
    const struct {
        const char* target;
        const char* problem;
    } cases[] = {
        {"?baud=9600", "no serial device given (e.g. serial:/dev/ttyUSB0)"},
        {"/dev/ttyS0?baud=1234",
         "baud \"1234\" is not valid (use 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200 or "
         "230400)"},
        {"/dev/ttyS0?bits=9", "bits \"9\" is not valid (use 5, 6, 7 or 8)"},
        {"/dev/ttyS0?parity=mark", "parity \"mark\" is not valid (use none, even or odd)"},
        {"/dev/ttyS0?stop=1.5", "stop \"1.5\" is not valid (use 1 or 2)"},
        {"/dev/ttyS0?flow=dtr", "flow \"dtr\" is not valid (use none, rtscts or xonxoff)"},
        {"/dev/ttyS0?speed=9600",
         "unknown serial option \"speed\" (use baud, bits, parity, stop or flow)"},
        {"/dev/ttyS0?baud", "serial option \"baud\" has no value (use NAME=VALUE)"},
    };
    for (const auto& c : cases) {
        // StrEq demands the whole message, so any change in wording must change these cases too.
        EXPECT_THAT([&] { parseSerialPort(c.target); },
                    ThrowsMessage<std::invalid_argument>(StrEq(c.problem)))
            << c.target;
    }
}

// Hex is read in either case and written back in lower case, four digits each, so "04B8:0202"
// comes back as "04b8:0202". Everything after the second colon is the serial, colons included, so
// "AB:12" stays whole.
TEST(UsbPrinterReference, ReadsHexIdsAndWritesThemBack) {
    const UsbPrinterId plain = parseUsbPrinterId("04B8:0202");
    EXPECT_EQ(plain, (UsbPrinterId{0x04b8, 0x0202, ""}));
    EXPECT_EQ(plain.text(), "04b8:0202");
    const UsbPrinterId withSerial = parseUsbPrinterId("0416:5011:AB:12");
    EXPECT_EQ(withSerial, (UsbPrinterId{0x0416, 0x5011, "AB:12"}));
    EXPECT_EQ(withSerial.text(), "0416:5011:AB:12");

    const std::string use =
        " is not a USB printer's ids (use VENDOR:PRODUCT[:SERIAL] in hexadecimal, e.g. 04b8:0202)";
    // Too few parts, three hex digits, five hex digits, letters that are not hex, and an empty
    // product all fail with the same message.
    for (const std::string bad : {"04b8", "4b8:0202", "04b8:20202", "epson:tm20", "04b8:"}) {
        EXPECT_THAT([&] { parseUsbPrinterId(bad); },
                    ThrowsMessage<std::invalid_argument>(StrEq("\"" + bad + "\"" + use)))
            << bad;
    }
    // A trailing colon with no serial after it gets its own message, not an empty serial.
    EXPECT_THAT([] { parseUsbPrinterId("04b8:0202:"); },
                ThrowsMessage<std::invalid_argument>(
                    StrEq("nothing after the USB printer's ids \"04b8:0202:\"")));
}

TEST(UsbPrinters, ListedFromSysfsByMakeAndModel) {
    // The second argument is the device root that node names are joined to, so lp0 under usb
    // becomes "/devroot/usb/lp0".
    const std::vector<UsbPrinter> printers =
        listUsbPrinters((dataDir / "sysfs").string(), "/devroot");
    ASSERT_EQ(printers.size(), 2u);  // hiddev0 is no printer
    EXPECT_EQ(printers[0].device, "/devroot/usb/lp0");
    EXPECT_EQ(printers[0].id, (UsbPrinterId{0x0416, 0x5011, ""}));
    EXPECT_EQ(printers[0].manufacturer, "Winbond");  // the long keys of the device id
    EXPECT_EQ(printers[0].model, "POS-58");
    EXPECT_EQ(printers[1].device, "/devroot/usb/lp1");
    EXPECT_EQ(printers[1].id, (UsbPrinterId{0x04b8, 0x0202, "J7XE012345"}));
    EXPECT_EQ(printers[1].manufacturer, "EPSON");
    EXPECT_EQ(printers[1].model, "TM-T20II");

    // As `printchannel-cli printers` lists them.
    EXPECT_EQ(usbPrinterLine(printers[0]), "usb:0416:5011  Winbond POS-58");
    EXPECT_EQ(usbPrinterLine(printers[1]), "usb:04b8:0202:J7XE012345  EPSON TM-T20II");
    // Without make and model the line is the reference alone, and an empty serial adds no trailing
    // colon.
    EXPECT_EQ(usbPrinterLine({{0x0416, 0x5011, ""}, "/dev/usb/lp3", "", ""}), "usb:0416:5011");

    // A sysfs root that is not there lists nothing rather than throwing; this call leaves the
    // device root at its default.
    EXPECT_TRUE(listUsbPrinters((dataDir / "no-such-sysfs").string()).empty());
}

TEST(UsbPrinters, ReferenceFindsItsDeviceBySerialWhenGiven) {
    const std::vector<UsbPrinter> printers = {
        {{0x04b8, 0x0202, "AAA"}, "/dev/usb/lp0", "EPSON", "TM-T20II"},
        {{0x04b8, 0x0202, "BBB"}, "/dev/usb/lp1", "EPSON", "TM-T20II"},
    };
    // An empty serial takes the first printer with the same vendor and product. A named serial
    // must match exactly, and no match gives an empty path.
    EXPECT_EQ(deviceOfUsbPrinter({0x04b8, 0x0202, ""}, printers), "/dev/usb/lp0");
    EXPECT_EQ(deviceOfUsbPrinter({0x04b8, 0x0202, "BBB"}, printers), "/dev/usb/lp1");
    EXPECT_EQ(deviceOfUsbPrinter({0x04b8, 0x0202, "CCC"}, printers), "");
    EXPECT_EQ(deviceOfUsbPrinter({0x04b8, 0x0e15, ""}, printers), "");

    const std::string sysfs = (dataDir / "sysfs").string();
    // Reads the fixture with the default device root, so lp1 is found under /dev/usb; the second
    // argument names the printer in messages.
    EXPECT_EQ(usbPrinterDevice({0x04b8, 0x0202, "J7XE012345"}, "usb:04b8:0202", sysfs).path,
              "/dev/usb/lp1");
    EXPECT_THAT([&] { usbPrinterDevice({0x04b8, 0x0e15, ""}, "usb:04b8:0e15", sysfs); },
                ThrowsMessage<DevicePrinterError>(StrEq(
                    "Printer \"usb:04b8:0e15\" is not plugged in: no USB printer 04b8:0e15 was "
                    "found. Plug it in and switch it on, or check its setting.")));
}

using namespace std::string_literals;
// With a DLE that starts no query, and a NUL.
const std::string receipt = "\x1b@Table 4\n\x10 kept\n\x1dV\x00 cut"s;

constexpr DevicePrinterTimings quick{200ms, 5000ms};

// A serial port is set up with its line settings; a USB printer's node is taken as it is.
PrinterDevice deviceOf(const StandInSerialPrinter& printer, bool serial) {
    // The serial form carries a SerialPort built from the path alone; the USB form has no line
    // settings.
    return {printer.device(), serial ? std::optional(SerialPort{printer.device()}) : std::nullopt};
}

TEST(DevicePrint, SendsTheReceiptWhenTheStateAllows) {
    using Kind = DevicePrinterError::Kind;
    struct Case {
        const char* name;
        SerialScenario scenario;
        std::string stale;  // sent unasked before the print
        std::optional<Kind> failure;
        std::string text;  // the failure's text after the printer's name, or the report's note
        bool printed;
    };
    // Four 0x16 bytes waiting before the first query must not be taken as answers. answersTwice
    // repeats each answer. answersOnce answers the state but not the query after the receipt,
    // which still reaches the printer.
    const Case cases[] = {
        {"ready", SerialScenario::ready, "", std::nullopt, "", true},
        {"paper near end", SerialScenario::paperNearEnd, "", std::nullopt, "paper near end", true},
        {"paper out", SerialScenario::paperOut, "", Kind::refused, " is out of paper.", false},
        {"cover open", SerialScenario::coverOpen, "", Kind::refused, " has its cover open.", false},
        {"silent", SerialScenario::silent, "", std::nullopt, "state unknown", true},
        {"stale bytes before the first query", SerialScenario::ready, "\x16\x16\x16\x16",
         std::nullopt, "", true},
        {"every answer twice", SerialScenario::answersTwice, "", std::nullopt, "", true},
        {"no answer after the receipt", SerialScenario::answersOnce, "", Kind::incomplete,
         " did not answer after the receipt; the receipt may not have printed.", true},
    };
    // Built from the std::string, whose s literal keeps the NUL and the bytes after it, so
    // receipt.size() counts them all.
    const std::vector<std::uint8_t> bytes(receipt.begin(), receipt.end());
    // Every case runs twice: once through a serial port and once as a raw node.
    for (const bool serial : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (serial ? " (serial port)" : " (USB node)"));
            StandInSerialPrinter printer(c.scenario);
            printer.sendUnasked(c.stale);
            const std::string label = "Counter";
            try {
                const DevicePrintReport report =
                    printToDevicePrinter(deviceOf(printer, serial), label, bytes, quick);
                EXPECT_FALSE(c.failure) << "printed, but should have failed";
                EXPECT_EQ(report.note(), c.text);
            } catch (const DevicePrinterError& error) {
                ASSERT_TRUE(c.failure) << error.what();
                EXPECT_EQ(error.kind(), *c.failure);
                // Failure texts begin with a space, so the name and text join as "Printer
                // \"Counter\" is out of paper.".
                EXPECT_EQ(error.what(), "Printer \"Counter\"" + c.text);
                if (error.kind() == Kind::refused) {  // the words after the name, for the app
                    // state() holds the bare words: " " + "is out of paper" + "." rebuilds the
                    // case's text.
                    EXPECT_EQ(" " + error.state() + ".", c.text);
                }
            }
            if (c.printed) {
                EXPECT_TRUE(printer.waitForBytes(receipt.size(), 2s));
                EXPECT_EQ(printer.received(), receipt);
            } else {
                // A refusal sends no byte of the receipt and comes after exactly three answered
                // queries, the state answers read before deciding.
                EXPECT_EQ(printer.received(), "");
                EXPECT_EQ(printer.answeredQueries(), 3);
            }
        }
    }
}

TEST(DevicePrint, StateIsReadOrUnknown) {
    const struct {
        SerialScenario scenario;
        const char* words;
        bool refuses;
    } cases[] = {
        {SerialScenario::ready, "is ready", false},
        {SerialScenario::paperOut, "is out of paper", true},
        {SerialScenario::silent, "does not report its state", false},
    };
    for (const auto& c : cases) {
        StandInSerialPrinter printer(c.scenario);
        // Reading the state alone sends no receipt bytes, and a silent printer reads as not
        // reporting its state without being refused.
        const PrinterState state = readDevicePrinterState(deviceOf(printer, true), "P", quick);
        EXPECT_EQ(state.words(), c.words);
        EXPECT_EQ(state.refusesReceipts(), c.refuses);
        EXPECT_EQ(printer.received(), "");
    }
}

TEST(DevicePrint, DevicesThatCannotBeOpenedSayWhyAndWhatToDo) {
    // Named by the process id, so that parallel runs do not share the directory.
    const fs::path dir =
        fs::temp_directory_path() / ("printchannel_device_" + std::to_string(getpid()));
    fs::create_directories(dir);
    using Kind = DevicePrinterError::Kind;
    struct Case {
        PrinterDevice device;
        Kind kind;
        std::string text;
    };
    // A missing serial path counts as not plugged in; a directory opened as a raw node is no
    // printer device.
    std::vector<Case> cases = {
        {{(dir / "ttyUSB9").string(), SerialPort{}}, Kind::notPluggedIn,
         "Printer \"P\" is not plugged in: there is no device " + (dir / "ttyUSB9").string() +
             ". Plug it in and switch it on, or check its setting."},
        {{dir.string(), std::nullopt}, Kind::cannotOpen,
         "Printer \"P\" cannot be opened: " + dir.string() +
             " is not a printer device. Check its setting."},
    };
    // A regular file is no serial port.
    const fs::path plain = dir / "plain";
    { std::ofstream(plain) << "x"; }
    cases.push_back({{plain.string(), SerialPort{plain.string()}}, Kind::cannotOpen,
                     "Printer \"P\" cannot be opened: " + plain.string() +
                         " is not a serial port. Check its setting."});
    // Root opens whatever it likes: permissions can only be shown as another user.
    const fs::path locked = dir / "locked";
    if (geteuid() != 0) {
        fs::create_directories(locked);
        // Mode 0 on the folder makes opening lp0 inside it fail with permission denied.
        chmod(locked.c_str(), 0);
        cases.push_back({{(locked / "lp0").string(), std::nullopt}, Kind::cannotOpen,
                         "Printer \"P\" cannot be opened: permission denied. Add the user to the "
                         "group \"lp\" (or \"dialout\" for serial ports), or install "
                         "PrintChannel's udev rule."});
    }
    const std::vector<std::uint8_t> bytes = {'x'};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device.path);
        try {
            printToDevicePrinter(c.device, "P", bytes, quick);
            ADD_FAILURE() << "opened";
        } catch (const DevicePrinterError& error) {
            EXPECT_EQ(error.kind(), c.kind);
            EXPECT_EQ(error.what(), c.text);
        }
    }
    std::string kept;
    std::getline(std::ifstream(plain), kept);
    EXPECT_EQ(kept, "x");  // nothing written to what is no printer
    // Gives the locked folder its permissions back so that remove_all can go through it.
    if (fs::exists(locked))
        chmod(locked.c_str(), 0700);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace printchannel
