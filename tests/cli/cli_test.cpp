// Runs the built printchannel-cli on the message fixtures in tests/data and compares its output
// byte for byte with the expected files there.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "receipt/message_json.h"
#include "receipt/order_parser.h"
#include "receipt/printer_profile.h"
#include "preview/esc_pos_reader.h"
#include "preview/star_reader.h"
#include "receipt/receipt_builder.h"
#include "receipt/text_drawing.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

const fs::path dataDir = PRINTCHANNEL_TEST_DATA_DIR;

// Reads the whole file as raw bytes, with no newline translation; a file that cannot be opened
// gives an empty string rather than an error, so callers that need the content must check for
// emptiness themselves.
std::string readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Result of one CLI run: the exit code, or -1 if the process did not exit normally, plus
// everything it wrote to standard output and standard error.
struct CliRun {
    int exitCode;
    std::string out;
    std::string err;
};

// `arguments` are shell words, quoted by the caller; `input` is the standard input, unless
// `producer` gives a shell command whose output is piped in instead.
CliRun runCli(const std::string& arguments, const std::string& input = "",
              const std::string& producer = "") {
    // One scratch folder per test process, named by pid; it is removed after each run, so the
    // sequential tests can reuse the same name.
    const fs::path dir =
        fs::temp_directory_path() / ("printchannel_cli_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The input file is written even when a producer feeds the CLI, but it is only redirected in
    // when there is no producer.
    std::ofstream(dir / "in", std::ios::binary) << input;
    // A bound of its own, so that a CLI without bounds fails the test instead of taking the
    // machine.
    std::string command = "ulimit -v 2000000; " + (producer.empty() ? "" : producer + " | ") +
                          "timeout 60 '";
    // With a producer there is no '<' redirect, because it would replace the pipe as standard
    // input.
    const std::string in = producer.empty() ? " < '" + (dir / "in").string() + "'" : "";
    // Builds e.g. "ulimit -v 2000000; yes | timeout 60 'cli' compose > 'dir/out' 2> 'dir/err'";
    // the CLI path and the output files are single-quoted, but `arguments` is appended as given.
    for (const std::string& part :
         {std::string(PRINTCHANNEL_CLI), "' "s, arguments, in, " > '"s,
          (dir / "out").string(), "' 2> '"s, (dir / "err").string(), "'"s}) {
        command.append(part);
    }
    // If the CLI hangs, timeout ends it after 60 s and exits with 124, so a hang shows up as exit
    // code 124 rather than stalling the suite.
    const int status = std::system(command.c_str());
    // Both files are read before the folder is removed; a missing file reads as "".
    CliRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(dir / "out"),
               readFile(dir / "err")};
    fs::remove_all(dir);
    return run;
}

// Wraps a path in single quotes for the shell so that spaces in temporary or data paths stay one
// word.
std::string quoted(const fs::path& path) {
    std::string text = "'";
    text.append(path.string()).append("'");
    return text;
}

TEST(CliCompose, FixturesGiveTheirExpectedBytes) {
    for (const char* name : {"dine_in", "delivery", "typical"}) {
        const std::string expected = readFile(dataDir / (std::string(name) + ".bin"));
        // A missing fixture would read as "", and an empty expectation could match an empty
        // output, so the test stops here instead.
        ASSERT_FALSE(expected.empty()) << name;
        const fs::path message = dataDir / (std::string(name) + ".json");

        // The same message is composed twice, once named as a file argument and once on standard
        // input, and both must give identical bytes.
        const CliRun fromFile = runCli("compose " + quoted(message));
        EXPECT_EQ(fromFile.exitCode, 0) << name;
        // EXPECT_TRUE with == reports only the name on failure instead of dumping the binary
        // receipt into the log.
        EXPECT_TRUE(fromFile.out == expected)
            << name << ": the receipt differs from " << name << ".bin";
        EXPECT_EQ(fromFile.err, "") << name;

        const CliRun fromInput = runCli("compose", readFile(message));
        EXPECT_EQ(fromInput.exitCode, 0) << name;
        EXPECT_TRUE(fromInput.out == expected) << name << ": standard input gives other bytes";
    }
}

// The drawer and the beeps follow the receipt's cut, once; what the profile lacks is said on
// standard error and the receipt is the fixture's all the same.
TEST(CliCompose, DrawerPulseAndBeepsFollowTheCut) {
    const std::string expected = readFile(dataDir / "typical.bin");
    nlohmann::json message = nlohmann::json::parse(readFile(dataDir / "typical.json"));
    // Overwrites any printer section of the fixture: a drawer pulse, three beeps and two copies.
    message["printer"] = {{"drawer", true}, {"beep", 3}, {"copies", 2}};

    const CliRun builtIn = runCli("compose", message.dump());
    EXPECT_EQ(builtIn.exitCode, 0);
    // The s suffix keeps the embedded \x00; a plain literal would end the string at that byte. The
    // pulse is expected once after the whole receipt, even with two copies requested.
    EXPECT_TRUE(builtIn.out == expected + "\x1Bp\x00\x32\x32"s)
        << "the default profile's pulse does not follow the cut";
    EXPECT_EQ(builtIn.err,
              "The beep is left out: the printer profile 'default' has no \"buzzer\"\n");

    // Only exit code and standard error are checked here; the kitchen profile's bytes are not
    // compared.
    const CliRun kitchen = runCli("compose --profile kitchen-80mm", message.dump());
    EXPECT_EQ(kitchen.exitCode, 0);
    EXPECT_EQ(kitchen.err,
              "The drawer stays shut: the printer profile 'kitchen-80mm' has no \"drawer\"\n"
              "The beep is left out: the printer profile 'kitchen-80mm' has no \"buzzer\"\n");
}

TEST(CliCompose, FailureGoesToStandardErrorOnly) {
    const CliRun run = runCli("compose " + quoted(dataDir / "malformed.json"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    // The exact error text lives in the fixture malformed.err, so changing a message means
    // changing that file.
    EXPECT_EQ(run.err, readFile(dataDir / "malformed.err"));

}

TEST(CliCompose, FileThatCannotBeReadFailsWithTheSystemsReason) {
    // Per-pid name so parallel test processes do not share the file.
    const fs::path unreadable = fs::temp_directory_path() /
                                ("printchannel_cli_unreadable_" + std::to_string(::getpid()));
    std::ofstream(unreadable) << readFile(dataDir / "dine_in.json");
    // Removes every permission bit, so an ordinary user gets EACCES on open.
    fs::permissions(unreadable, fs::perms::none);
    // Root reads the file all the same; that case is then a plain read.
    const bool canReadAnyway = ::access(unreadable.c_str(), R_OK) == 0;

    struct Case {
        fs::path file;
        std::string reason;
    };
    std::vector<Case> cases = {{dataDir / "no_such_message.json", "No such file or directory"},
                               {dataDir, "Is a directory"}};
    // Under root the Permission denied case would not fail, so it is only added when access()
    // refuses to read.
    if (!canReadAnyway)
        cases.push_back({unreadable, "Permission denied"});
    for (const Case& c : cases) {
        const CliRun run = runCli("compose " + quoted(c.file));
        EXPECT_EQ(run.exitCode, 1) << c.file;
        EXPECT_EQ(run.out, "") << c.file;
        // The reason is the system's error text, appended after the quoted path the user gave.
        EXPECT_EQ(run.err, "Cannot read '" + c.file.string() + "': " + c.reason + "\n");
    }
    // Cleanup runs after the loop; there is no ASSERT above, so the file is removed even when
    // expectations fail.
    fs::remove(unreadable);
}

TEST(CliCompose, MessageThatIsNotJsonPrintsABlankStrip) {
    // The explicit length 14 fixes the string's size to exactly the listed bytes: 6 escape bytes,
    // 5 newlines and 3 more bytes.
    const std::string blankStrip("\x1b\x74\x11\x1b\x64\x03\n\n\n\n\n\x1d\x56\x30", 14);
    // Empty input, plain text, a JSON array and truncated JSON all count as "not a message" and
    // must give the same blank strip with exit 0 and nothing on standard error.
    for (const std::string input : {"", "hello", "[1, 2]", "{\"receiptData\": "}) {
        const CliRun run = runCli("compose", input);
        EXPECT_EQ(run.exitCode, 0) << input;
        EXPECT_TRUE(run.out == blankStrip) << input;
        EXPECT_EQ(run.err, "") << input;
    }
}

// Any input ends at the bound, endless ones included: a file, a device, a pipe.
TEST(CliCompose, InputLongerThanTheBoundFailsAtTheBound) {
    // The bound appears twice in the message, once as the limit exceeded and once as the maximum
    // accepted.
    const std::string tooLong = "The print message is too long: more than " +
                                std::to_string(printchannel::maxMessageSize) + " bytes, at most " +
                                std::to_string(printchannel::maxMessageSize) + " are accepted.\n";
    const std::string message = readFile(dataDir / "delivery.json");
    // All four runs happen while the array is built, before any expectation is checked.
    const struct {
        const char* what;
        CliRun run;
    } runs[] = {
        {"one byte too long",
         runCli("compose", message + std::string(printchannel::maxMessageSize + 1 -
                                                     message.size(), ' '))},
        {"a device without end", runCli("compose /dev/zero")},
        {"a pipe without end", runCli("compose", "", "yes")},
        {"print reads the same way", runCli("print --printer Kitchen", "", "yes")},
    };
    for (const auto& [what, run] : runs) {
        EXPECT_EQ(run.exitCode, 1) << what;
        EXPECT_EQ(run.out, "") << what;
        EXPECT_EQ(run.err, tooLong) << what;
    }
    // Exactly at the bound is still read: the delivery receipt.
    const CliRun full = runCli("compose", message + std::string(printchannel::maxMessageSize -
                                                                     message.size(), ' '));
    EXPECT_EQ(full.exitCode, 0) << full.err;
}

// --timeout bounds the whole run: a FIFO that nobody writes into holds it no longer.
TEST(CliPrint, TimeoutBoundsTheReading) {
    const fs::path fifo =
        fs::temp_directory_path() / ("printchannel_cli_fifo_" + std::to_string(::getpid()));
    // A FIFO with no writer blocks any open for reading, so the CLI can only finish through its
    // own --timeout.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    const CliRun run = runCli("print --printer Kitchen --timeout 1 " + quoted(fifo));
    const auto took = std::chrono::steady_clock::now() - start;
    // Removed before the expectations, so a failing check still leaves no FIFO behind.
    fs::remove(fifo);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "The print message could not be read within 1 s.\n");
    // Ten seconds is well below runCli's 60 s timeout, so a CLI that ignores --timeout fails here
    // rather than just being slow.
    EXPECT_LT(took, std::chrono::seconds(10));
}

// Builds the same receipt in-process through the library, as a reference for the CLI's bytes.
std::string receiptOf(const fs::path& message, const printchannel::PrinterProfile& profile) {
    const auto [customer, order] = printchannel::parseOrderFromJsMessage(readFile(message));
    const auto bytes = printchannel::buildReceipt(customer, order, profile);
    // Copies the built bytes into a std::string so they compare directly with CliRun::out.
    return {bytes.begin(), bytes.end()};
}

TEST(CliCompose, ProfileGivesItsPaperAndCodePages) {
    const fs::path message = dataDir / "mixed_letters.json";
    // Without --profile, the CLI must give what the library builds with the default profile.
    const std::string defaultBytes = runCli("compose " + quoted(message)).out;
    EXPECT_TRUE(defaultBytes == receiptOf(message, printchannel::PrinterProfile::loadDefault()));
    for (const std::string name :
         {"default", "80mm-auto", "58mm", "58mm-auto", "kitchen-80mm", "kitchen-58mm",
          "80mm-picture", "58mm-picture", "star-tsp100", "star-line-80mm"}) {
        const CliRun run = runCli("compose --profile " + name + " " + quoted(message));
        EXPECT_EQ(run.exitCode, 0) << name;
        EXPECT_EQ(run.err, "") << name;
        EXPECT_TRUE(run.out ==
                    receiptOf(message, printchannel::PrinterProfiles::builtIn().find(name)))
            << name;
        // Each profile except "default" must change the bytes of this message; two profiles giving
        // default output would fail here.
        EXPECT_EQ(run.out == defaultBytes, name == "default") << name;
    }
}

// An order with a letter that no code page has (ə) and an Arabic name: those two item rows come
// as pictures, drawn as the font code draws them, every other line as text that prints whole.
TEST(CliCompose, PictureProfileDrawsOnlyTheLinesCodePagesLack) {
    using namespace printchannel;
    // The picture comparison below needs the font drawing code, so the test stops if it cannot
    // draw.
    ASSERT_TRUE(canDrawText());
    const std::string message = R"({"receiptData": {"header": {"businessName": "Cafe Baku",
        "receiptTitle": "Receipt", "dateTitle": "Date", "dateValue": "16.12.2026",
        "tableTitle": "Table", "tableValue": "7", "orderNoTitle": "Order", "orderNoValue": "42"},
      "items": [
        {"name": "Şəkərbura", "quantity": "2", "singlePrice": "1.50", "totalPrice": "3.00"},
        {"name": "Çay", "quantity": "1", "singlePrice": "1.00", "totalPrice": "1.00"},
        {"name": "مرحبا", "quantity": "1", "singlePrice": "4.00", "totalPrice": "4.00"}],
      "footer": {"itemsTitle": "Items", "itemsValue": "8.00", "taxTitle": "Tax",
        "taxValue": "0.00", "totalTitle": "Total", "totalValue": "8.00"}}})";
    const CliRun run = runCli("compose --profile 80mm-picture", message);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const PrinterProfile& profile = PrinterProfiles::builtIn().find("80mm-picture");
    const PrintedReceipt receipt = readEscPos(
        std::span(reinterpret_cast<const std::uint8_t*>(run.out.data()), run.out.size()), profile);
    // gtest evaluates the streamed message only on failure, so front() is called only when
    // problems is non-empty.
    EXPECT_TRUE(receipt.problems.empty()) << describe(receipt.problems.front());
    std::vector<const RasterImage*> pictures;
    int textLines = 0;
    for (const PrintedLine& line : receipt.lines) {
        if (line.isImage()) {
            pictures.push_back(&line.image);
            continue;
        }
        // Lines without glyphs, such as feeds, are not counted as text lines.
        textLines += line.glyphs.empty() ? 0 : 1;
        for (const PrintedGlyph& glyph : line.glyphs)
            EXPECT_NE(glyph.character, U'?');
    }
    // More than eight text lines means the header, the Çay row and the footer stayed text instead
    // of becoming pictures.
    EXPECT_GT(textLines, 8);
    ASSERT_EQ(pictures.size(), 2u);
    for (const RasterImage* picture : pictures) {
        // 576 dots is the 80 mm paper width; both pictured rows must span it at the same height of
        // 34.
        EXPECT_EQ(picture->width, 576);
        EXPECT_EQ(picture->height, 34);
    }
    // The name's column as the font code draws "Şəkərbura" alone.
    RasterImage expected = RasterImage::blank(576, 34);
    // The name alone is drawn at size 20, not bold, into a blank picture of the same size, to
    // compare with the receipt's first picture.
    const TextExtent extent = measureText("Şəkərbura", 20, false);
    // The baseline centres the text vertically; with ascent 15 and descent 5 it would be (34 - 20)
    // / 2 + 15 = 22.
    drawText(expected, 0, (34 - extent.ascent - extent.descent) / 2 + extent.ascent, "Şəkərbura",
             20, false);
    for (int y = 0; y < 34; ++y) {
        // Only the first 282 columns of each row are compared; the quantity and prices drawn to
        // the right are not checked.
        for (int x = 0; x < 282; ++x)
            ASSERT_EQ(pictures[0]->black(x, y), expected.black(x, y)) << x << ',' << y;
    }

    // For a printer of pictures only, the whole receipt is one picture that the preview reads.
    const CliRun star = runCli("compose --profile star-tsp100", message);
    ASSERT_EQ(star.exitCode, 0) << star.err;
    // readReceipt is used here rather than readEscPos, since this profile's output is read with
    // the profile's own reader.
    const PrintedReceipt starReceipt = readReceipt(
        std::span(reinterpret_cast<const std::uint8_t*>(star.out.data()), star.out.size()),
        PrinterProfiles::builtIn().find("star-tsp100"));
    EXPECT_TRUE(starReceipt.problems.empty());
    // Two lines: the whole receipt as one picture, then the cut.
    ASSERT_EQ(starReceipt.lines.size(), 2u);
    EXPECT_EQ(starReceipt.lines[0].image.width, 576);
    EXPECT_TRUE(starReceipt.lines[1].cut);
}

class CliProfilesFile : public testing::Test {
protected:
    // TearDown runs even when a test fails, so the profiles file never outlives the test.
    void TearDown() override { fs::remove(file); }
    const fs::path file =
        fs::temp_directory_path() / ("printchannel_cli_profiles_" + std::to_string(::getpid()));
};

TEST_F(CliProfilesFile, ItsProfilesCanBeChosen) {
    // Defines a new profile name next to the built-ins; withUserFile below must read this file the
    // same way the CLI does.
    std::ofstream(file) << R"({"profiles": {"kitchen": {"paperDots": 384, "columns": 32,
                              "encoding": "auto", "codePages": {"13": "CP857"}}}})";
    const fs::path message = dataDir / "mixed_letters.json";
    const CliRun run =
        runCli("compose --profiles " + quoted(file) + " --profile kitchen " + quoted(message));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(
        run.out ==
        receiptOf(message, printchannel::PrinterProfiles::withUserFile(file).find("kitchen")));
    // The built-in profiles are still there.
    EXPECT_EQ(
        runCli("compose --profiles " + quoted(file) + " --profile 58mm " + quoted(message)).out,
        runCli("compose --profile 58mm " + quoted(message)).out);
}

// A profile that does not exist and a profiles file that does not serve are wrong arguments:
// exit 2 with the reason, before any message is read.
TEST_F(CliProfilesFile, UnknownProfileOrBrokenFileExitsTwoNamingIt) {
    // This file defines "58mm", a built-in name, which is the "given twice" case below.
    std::ofstream(file) << R"({"profiles": {"58mm": {"codePages": {"17": "CP866"}}}})";
    const struct {
        std::string arguments;
        std::string error;
    } cases[] = {
        {"compose --profile nosuch",
         "There is no printer profile 'nosuch'; the profiles are: default, 80mm-auto, 58mm, "
         "58mm-auto, kitchen-80mm, kitchen-58mm, 80mm-picture, 58mm-picture, star-tsp100, "
         "star-line-80mm\n"},
        {"print --printer Kitchen --profile nosuch",
         "There is no printer profile 'nosuch'; the profiles are: default, 80mm-auto, 58mm, "
         "58mm-auto, kitchen-80mm, kitchen-58mm, 80mm-picture, 58mm-picture, star-tsp100, "
         "star-line-80mm\n"},
        {"compose --profiles " + quoted(file),
         "The printer profiles file '" + file.string() +
             "': The printer profile '58mm' is given twice\n"},
        {"compose --profiles " + quoted(dataDir / "no_such_profiles.json"),
         "Cannot read the printer profiles file '" + (dataDir / "no_such_profiles.json").string() +
             "': No such file or directory\n"},
        // Read as messages are: not a device without end (it once grew until memory ran out),
        // not a folder.
        {"print --printer Kitchen --profiles /dev/zero",
         "Cannot read the printer profiles file '/dev/zero': it is not a regular file (a device, "
         "a FIFO or a socket)\n"},
        {"compose --profiles " + quoted(dataDir),
         "Cannot read the printer profiles file '" + dataDir.string() + "': it is a folder\n"},
    };
    for (const auto& c : cases) {
        // A valid message is on standard input, so exit 2 with empty output shows the arguments
        // failed before any message was used.
        const CliRun run = runCli(c.arguments, readFile(dataDir / "dine_in.json"));
        EXPECT_EQ(run.exitCode, 2) << c.arguments;
        EXPECT_EQ(run.out, "") << c.arguments;
        EXPECT_EQ(run.err, c.error) << c.arguments;
    }
}

// A 16 x 4 PNG: black on the left half, transparent on the right.
constexpr const char* pngLogo =
    "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAABAAAAAECAYAAACHtL/sAAAAE0lEQVR42mNgYGD4TwAT"
    "BEPcAAAAAh/hRWif/wAAAABJRU5ErkJggg==";

// Turns bytes into text like "1B 74 " so a mismatch prints readably; unsigned char keeps bytes at
// or above 0x80 from sign-extending, and digits holds two hex digits, a space and the terminating
// NUL.
std::string hexOf(const std::string& bytes) {
    std::string text;
    for (const unsigned char byte : bytes) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02X ", byte);
        text += digits;
    }
    return text;
}

class CliLogoAndQr : public testing::Test {
protected:
    // The "shop" profile turns on the logo and the native QR code, and overrides one code page.
    void SetUp() override {
        std::ofstream(profiles) << R"({"profiles": {"shop": {"logo": true, "qr": "native",
                                       "codePages": {"17": "CP866"}}}})";
    }
    void TearDown() override {
        fs::remove(profiles);
        fs::remove(message);
    }
    // The dine-in fixture with `logo` as its business logo and a QR code.
    void writeMessage(const std::string& logo) {
        nlohmann::json json = nlohmann::json::parse(readFile(dataDir / "dine_in.json"));
        json["receiptData"]["header"]["businessLogo"] = logo;
        json["receiptData"]["qrCode"] = "https://pos.example.com/r/42";
        std::ofstream(message) << json.dump();
    }
    CliRun compose(const std::string& options) {
        return runCli("compose " + options + " " + quoted(message));
    }

    // Per-pid names keep parallel test processes from sharing these files.
    const std::string id = std::to_string(::getpid());
    const fs::path profiles = fs::temp_directory_path() / ("printchannel_cli_shop_" + id);
    const fs::path message = fs::temp_directory_path() / ("printchannel_cli_logo_" + id);
};

TEST_F(CliLogoAndQr, ProfileWithBothPrintsLogoAndQrCode) {
    writeMessage(pngLogo);
    const CliRun run = compose("--profiles " + quoted(profiles) + " --profile shop");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    const std::string bytes = hexOf(run.out);
    // ESC t, then the logo: 16 dots centred on 576 (35 bytes of white before it), 4 rows.
    std::string logo = "1B 74 11 1D 76 30 00 25 00 04 00 ";
    for (int row = 0; row < 4; ++row) {
        for (int i = 0; i < 35; ++i)
            logo += "00 ";
        // The black left half is eight dots, one FF byte; the transparent right half prints as
        // white, 00.
        logo += "FF 00 ";
    }
    EXPECT_EQ(bytes.substr(0, logo.size()), logo);
    // The length field 0x1F = 31 is the 28-character URL plus 3; the store command must be
    // followed directly by the print command.
    EXPECT_NE(bytes.find("1D 28 6B 1F 00 31 50 30 " + hexOf("https://pos.example.com/r/42") +
                         "1D 28 6B 03 00 31 51 30 "),
              std::string::npos);
}

TEST_F(CliLogoAndQr, WithoutSuchAProfileTheBytesAreTodays) {
    writeMessage(pngLogo);
    // The fixture without logo or QR, through the default profile, is the reference output.
    const std::string today = runCli("compose " + quoted(dataDir / "dine_in.json")).out;
    ASSERT_FALSE(today.empty());
    // Without a profile that enables them, the added logo and QR code must not change a single
    // byte.
    EXPECT_TRUE(compose("").out == today);
    EXPECT_TRUE(compose("--profiles " + quoted(profiles) + " --profile default").out == today);
}

TEST_F(CliLogoAndQr, ALogoThatCannotBeHadLeavesTheReceiptWithoutIt) {
    // A PNG of 1 x 1,000,000 pixels in 2 KB: on paper 8 dots wide and 8,000,000 tall.
    const std::string tallLogo = nlohmann::json::parse(
        readFile(dataDir / "tall_logo.json"))["receiptData"]["header"]["businessLogo"];
    const struct {
        std::string logo;
        const char* note;
    } cases[] = {
        {"https://pos.example.com/logo.png",
         "The logo is left out: only the application fetches logo addresses; here it must be a "
         "data: URL\n"},
        {"data:image/png;base64,@@", "The logo is left out: its data: URL is not valid base64\n"},
        {tallLogo,
         "The logo is left out: it would be 8000000 dots tall, more than 1152, twice the paper's "
         "width\n"},
    };
    // The expected receipt comes from the same message with the businessLogo key removed entirely.
    writeMessage("");
    nlohmann::json withoutLogo = nlohmann::json::parse(readFile(message));
    withoutLogo["receiptData"]["header"].erase("businessLogo");
    std::ofstream(message) << withoutLogo.dump();
    const std::string expected = compose("--profiles " + quoted(profiles) + " --profile shop").out;
    for (const auto& c : cases) {
        writeMessage(c.logo);
        // Each bad logo must give exit 0, its own note on standard error and exactly the receipt
        // without a logo.
        const CliRun run = compose("--profiles " + quoted(profiles) + " --profile shop");
        EXPECT_EQ(run.exitCode, 0) << c.logo.substr(0, 40);
        EXPECT_EQ(run.err, c.note);
        EXPECT_TRUE(run.out == expected) << c.logo.substr(0, 40);
    }
}

TEST(Cli, BadArgumentsPrintUsage) {
    // Cover no command, an unknown command, an extra file, an unknown option, a missing option
    // value and a repeated option; each must exit 2, print the usage on standard error and write
    // nothing to standard output.
    for (const std::string arguments :
         {"", "frobnicate", "compose a b", "compose --pretty", "compose --profile",
          "compose --profile a --profile b", "print --printer P --profiles"}) {
        const CliRun run = runCli(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments;
        EXPECT_EQ(run.out, "") << arguments;
        EXPECT_NE(run.err.find("usage: printchannel-cli"), std::string::npos) << arguments;
    }
    // Help, unlike a usage error, goes to standard output with exit 0.
    const CliRun help = runCli("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("compose [--profile NAME] [--profiles FILE] [FILE]"),
              std::string::npos);

    const CliRun version = runCli("--version");
    EXPECT_EQ(version.exitCode, 0);
    // PRINTCHANNEL_VERSION must be a string literal, since it is joined with the literals beside
    // it at compile time.
    EXPECT_EQ(version.out, "printchannel-cli " PRINTCHANNEL_VERSION "\n");
}

}  // namespace
