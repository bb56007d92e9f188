// Runs the built printchannel-preview as a user would: from a message or from receipt bytes, to
// text and to a PNG, and with input that it cannot fully show.

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "receipt/order_parser.h"
#include "receipt/receipt_builder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

const fs::path dataDir = PRINTCHANNEL_TEST_DATA_DIR;
const fs::path expectedDir = PREVIEW_TEST_DATA_DIR;

std::string readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

struct ToolRun {
    int exitCode;
    std::string out;
    std::string err;
};

class PreviewTool : public testing::Test {
protected:
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }

    // `arguments` are shell words, quoted by the caller; `input` is the standard input; `limits`
    // shell commands run before the tool (ulimit and the like).
    ToolRun run(const std::string& arguments, const std::string& input = "",
                const std::string& limits = "") {
        std::ofstream(dir / "in", std::ios::binary) << input;
        const std::string command = limits + quoted(PRINTCHANNEL_PREVIEW) + " " + arguments + " < " +
                                    quoted(dir / "in") + " > " + quoted(dir / "out") + " 2> " +
                                    quoted(dir / "err");
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(dir / "out"),
                readFile(dir / "err")};
    }

    const fs::path dir =
        fs::temp_directory_path() / ("printchannel_preview_test_" + std::to_string(::getpid()));
};

TEST_F(PreviewTool, TextOfAMessageAndOfItsBytesIsTheReceipt) {
    const std::string expected = readFile(expectedDir / "delivery.txt");
    ASSERT_FALSE(expected.empty());

    const ToolRun fromMessage = run("--text " + quoted(dataDir / "delivery.json"));
    EXPECT_EQ(fromMessage.exitCode, 0);
    EXPECT_EQ(fromMessage.out, expected);
    EXPECT_EQ(fromMessage.err, "");

    const ToolRun fromBytes = run("--bytes --text", readFile(dataDir / "delivery.bin"));
    EXPECT_EQ(fromBytes.exitCode, 0);
    EXPECT_EQ(fromBytes.out, expected);
}

TEST_F(PreviewTool, DrawsAPngOfThePaperWidth) {
    const ToolRun drawn = run(quoted(dataDir / "dine_in.json") + " -o " + quoted(dir / "r.png"));
    EXPECT_EQ(drawn.exitCode, 0) << drawn.err;
    EXPECT_EQ(drawn.out, "");
    const std::string png = readFile(dir / "r.png");
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n"s);
    // The header chunk: width and height, big-endian.
    const auto number = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t i = at; i < at + 4; ++i)
            value = value << 8 | static_cast<std::uint8_t>(png[i]);
        return value;
    };
    EXPECT_EQ(number(16), 640u);
    // dine_in.txt holds one line a printed line.
    const std::string text = readFile(expectedDir / "dine_in.txt");
    const auto lines = static_cast<std::uint32_t>(std::count(text.begin(), text.end(), '\n'));
    EXPECT_EQ(number(20), 32 + 34 * lines);
}

// A printer of pictures only: the message composed in Star Graphic Mode and its bytes read back
// draw the same paper, one picture and the cut.
TEST_F(PreviewTool, DrawsAStarRasterReceipt) {
    const auto pngSize = [](const std::string& png) {
        const auto number = [&](std::size_t at) {
            std::uint32_t value = 0;
            for (std::size_t i = at; i < at + 4; ++i)
                value = value << 8 | static_cast<std::uint8_t>(png[i]);
            return value;
        };
        return std::pair(number(16), number(20));
    };
    const ToolRun drawn = run("--profile star-tsp100 " + quoted(dataDir / "dine_in.json") +
                              " -o " + quoted(dir / "r.png") + " --text");
    ASSERT_EQ(drawn.exitCode, 0) << drawn.err;
    const auto [width, height] = pngSize(readFile(dir / "r.png"));
    EXPECT_EQ(width, 640u);
    EXPECT_GT(height, 32u + 20 * 34);
    // The text of a picture receipt: the picture and the cut.
    EXPECT_NE(drawn.out.find("image 576 x "), std::string::npos) << drawn.out;

    const printchannel::PrintMessage message =
        printchannel::parsePrintMessage(readFile(dataDir / "dine_in.json"));
    const printchannel::ReceiptBytes bytes = printchannel::buildReceipt(
        message.customer, message.order,
        printchannel::PrinterProfiles::builtIn().find("star-tsp100"));
    std::ofstream(dir / "star.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    const ToolRun fromBytes = run("--bytes --profile star-tsp100 " + quoted(dir / "star.bin") +
                                  " -o " + quoted(dir / "b.png"));
    EXPECT_EQ(fromBytes.exitCode, 0) << fromBytes.err;
    EXPECT_EQ(readFile(dir / "b.png"), readFile(dir / "r.png"));
}

// The profile decides how a message is composed and how bytes are read: its paper and its code
// pages.
TEST_F(PreviewTool, ProfileGivesThePaperAndTheCodePages) {
    const ToolRun narrow = run("--profile 58mm --text " + quoted(dataDir / "mixed_letters.json"));
    EXPECT_EQ(narrow.exitCode, 0) << narrow.err;
    EXPECT_EQ(narrow.out, readFile(expectedDir / "mixed_letters.58mm.txt"));

    // Ş from CP857 (13), Я from CP866 (17).
    const ToolRun bytes =
        run("--bytes --profile 80mm-auto --text", "\x1b\x74\x0d\x9e\x1b\x74\x11\x9f\x0a");
    EXPECT_EQ(bytes.exitCode, 0) << bytes.err;
    EXPECT_EQ(bytes.out, "ŞЯ\n");

    const ToolRun drawn = run("--profile 58mm-auto " + quoted(dataDir / "dine_in.json") + " -o " +
                              quoted(dir / "r.png"));
    EXPECT_EQ(drawn.exitCode, 0) << drawn.err;
    const std::string png = readFile(dir / "r.png");
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(16, 4), "\0\0\x01\xc0"s);  // 384 dots and 2 x 32 pixels of margin

    const ToolRun unknown = run("--profile nosuch --text " + quoted(dataDir / "dine_in.json"));
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(unknown.err,
              "There is no printer profile 'nosuch'; the profiles are: default, "
              "80mm-auto, 58mm, 58mm-auto, kitchen-80mm, kitchen-58mm, 80mm-picture, "
              "58mm-picture, star-tsp100, star-line-80mm\n");

    const ToolRun missingFile = run("--profiles " + quoted(dir / "absent.json") + " --text " +
                                    quoted(dataDir / "dine_in.json"));
    EXPECT_EQ(missingFile.exitCode, 2);
    EXPECT_EQ(missingFile.err, "Cannot read the printer profiles file '" +
                                   (dir / "absent.json").string() +
                                   "': No such file or directory\n");
}

TEST_F(PreviewTool, UnknownBytesAreNamedAndTheRestIsShown) {
    const ToolRun shown = run("--bytes --text", "\x1b\x74\x11Menu\x1b\x71\x30\x0a");
    EXPECT_EQ(shown.exitCode, 1);
    EXPECT_EQ(shown.err, "offset 7: unknown command 1B 71\n");
    EXPECT_EQ(shown.out, "Menu0\n");
}

TEST_F(PreviewTool, AnswersHelpAndVersion) {
    const ToolRun version = run("--version");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "printchannel-preview " PRINTCHANNEL_VERSION "\n");
    const ToolRun help = run("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.starts_with("usage: printchannel-preview")) << help.out;
}

// The height of a PNG picture, from its header.
std::uint32_t pngHeight(const std::string& png) {
    if (png.size() < 24)
        return 0;
    std::uint32_t height = 0;
    for (int i = 20; i < 24; ++i)
        height = (height << 8) | static_cast<unsigned char>(png[static_cast<std::size_t>(i)]);
    return height;
}

// A memory bound for the tool, so that a tool without bounds fails instead of taking the machine.
const std::string memoryBound = "ulimit -v 3000000; timeout 60 ";

TEST_F(PreviewTool, ReadsAtMostTheMessageBound) {
    for (const std::string arguments : {"--bytes --text /dev/zero", "--text /dev/zero"}) {
        const ToolRun endless = run(arguments, "", memoryBound);
        EXPECT_EQ(endless.exitCode, 1) << arguments;
        EXPECT_EQ(endless.out, "") << arguments;
        EXPECT_EQ(endless.err,
                  "The print message is too long: more than 4194304 bytes, at most 4194304 are "
                  "accepted.\n")
            << arguments;
    }
}

// Bytes of a few megabytes can describe kilometres of paper: 2 MB of text without a line feed,
// or 1.4 million ESC d 255 (once: a crash for want of memory). More than 10 m is refused at once,
// with little memory, and nothing is written; up to 10 m is drawn.
TEST_F(PreviewTool, RefusesMoreThanTenMetresOfPaper) {
    std::string feeds;
    for (int i = 0; i < 1'398'000; ++i)
        feeds += "\x1b\x64\xff";
    ASSERT_LE(feeds.size(), 4'194'304u);
    for (const std::string& bytes : {"\x1b\x74\x11" + std::string(2'000'000, 'A') + "\n", feeds}) {
        const ToolRun refused =
            run("--bytes --text -o " + quoted(dir / "long.png"), bytes, memoryBound);
        EXPECT_EQ(refused.exitCode, 1) << refused.err;
        EXPECT_EQ(refused.out, "");
        EXPECT_TRUE(refused.err.ends_with(
            "the receipt goes on past 10 m of paper, more than the preview holds; it stops here\n"
            "The receipt is too long to preview: it takes more than 10 m of paper.\n"))
            << refused.err;
        EXPECT_FALSE(fs::exists(dir / "long.png"));
    }
    const ToolRun drawn =
        run("--bytes -o " + quoted(dir / "long.png"), std::string(2351, '\n'), memoryBound);
    EXPECT_EQ(drawn.exitCode, 0) << drawn.err;
    EXPECT_EQ(pngHeight(readFile(dir / "long.png")), 32u + 2351 * 34);
}

// Paper far wider than a receipt printer's (a profile may give 65,535 dots) would be a picture of
// gigabytes: refused before it is drawn; its text is shown.
TEST_F(PreviewTool, RefusesAPictureOfMorePixelsThanTenMetresOfReceipt) {
    std::ofstream(dir / "p.json")
        << R"({"profiles": {"wide": {"paperDots": 65535, "codePages": {"17": "CP866"}}}})";
    const std::string profile = "--profiles " + quoted(dir / "p.json") + " --profile wide ";
    const ToolRun drawn =
        run(profile + quoted(dataDir / "dine_in.json") + " -o " + quoted(dir / "r.png"), "",
            memoryBound);
    EXPECT_EQ(drawn.exitCode, 1);
    const std::string lines = readFile(expectedDir / "dine_in.txt");
    const auto height = 32 + 34 * std::count(lines.begin(), lines.end(), '\n');
    EXPECT_EQ(drawn.err, "The picture would be 65599 x " + std::to_string(height) +
                             " pixels, more than the 51220480 of 10 m of 80 mm paper; it is not "
                             "drawn.\n");
    EXPECT_FALSE(fs::exists(dir / "r.png"));
    const ToolRun text = run(profile + "--text " + quoted(dataDir / "dine_in.json"));
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(std::count(text.out.begin(), text.out.end(), '\n'),
              std::count(lines.begin(), lines.end(), '\n'));
    EXPECT_NE(text.out.find("Cafe Baku"), std::string::npos);
}

// -o writes a regular file (through a temporary file renamed over it): a device, a FIFO or a
// folder in its place is refused and left as it was. As root, /dev/null would otherwise be
// replaced by a picture; a device node of the test's own stands for it then.
TEST_F(PreviewTool, WritesOnlyRegularFiles) {
    const fs::path device = ::geteuid() == 0 ? dir / "null" : fs::path("/dev/null");
    if (::geteuid() == 0)
        ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_directory(dir / "folder");
    const struct {
        fs::path node;
        std::string why;
    } cases[] = {
        {device, "it is not a regular file (a device, a FIFO or a socket)"},
        {dir / "fifo", "it is not a regular file (a device, a FIFO or a socket)"},
        {dir / "folder", "it is a folder"},
    };
    for (const auto& c : cases) {
        struct stat before {};
        ASSERT_EQ(::stat(c.node.c_str(), &before), 0);
        const ToolRun written = run(quoted(dataDir / "dine_in.json") + " -o " + quoted(c.node));
        EXPECT_EQ(written.exitCode, 1) << c.node;
        EXPECT_EQ(written.err, "Cannot write '" + c.node.string() + "': " + c.why + "\n");
        struct stat after {};
        ASSERT_EQ(::stat(c.node.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << c.node;
        EXPECT_EQ(after.st_mode, before.st_mode) << c.node;
        EXPECT_EQ(after.st_rdev, before.st_rdev) << c.node;
    }
    // A symbolic link is followed, as the writing follows it.
    fs::create_symlink(device, dir / "link");
    const ToolRun linked = run(quoted(dataDir / "dine_in.json") + " -o " + quoted(dir / "link"));
    EXPECT_EQ(linked.exitCode, 1);
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
}

// A picture that cannot be written whole leaves nothing behind, not even part of it.
TEST_F(PreviewTool, FailedPictureLeavesNoFile) {
    const ToolRun cut = run(quoted(dataDir / "dine_in.json") + " -o " + quoted(dir / "r.png"), "",
                            "ulimit -f 4; trap '' XFSZ; ");
    EXPECT_EQ(cut.exitCode, 1);
    EXPECT_TRUE(cut.err.ends_with("Cannot write '" + (dir / "r.png").string() + "'\n")) << cut.err;
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().filename() != "in" && entry.path().filename() != "out" &&
            entry.path().filename() != "err")
            left.push_back(entry.path().filename().string());
    }
    EXPECT_TRUE(left.empty()) << left.front();
}

TEST_F(PreviewTool, FailuresAndWrongArguments) {
    const ToolRun malformed = run("--text " + quoted(dataDir / "malformed.json"));
    EXPECT_EQ(malformed.exitCode, 1);
    EXPECT_EQ(malformed.out, "");
    EXPECT_EQ(malformed.err, readFile(dataDir / "malformed.err"));

    const ToolRun missing = run("--text " + quoted(dir / "absent.json"));
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "Cannot read '" + (dir / "absent.json").string() + "'\n");

    const ToolRun unwritable =
        run(quoted(dataDir / "dine_in.json") + " -o " + quoted(dir / "no" / "r.png"));
    EXPECT_EQ(unwritable.exitCode, 1);
    // Qt may have a word of its own about the environment before ours.
    EXPECT_TRUE(
        unwritable.err.ends_with("Cannot write '" + (dir / "no" / "r.png").string() + "'\n"))
        << unwritable.err;

    for (const char* arguments :
         {"", "--bytes", "--text --frobnicate", "a.json b.json --text", "-o"}) {
        const ToolRun wrong = run(arguments);
        EXPECT_EQ(wrong.exitCode, 2) << arguments;
        EXPECT_EQ(wrong.out, "") << arguments;
        EXPECT_NE(wrong.err.find("usage: printchannel-preview"), std::string::npos) << arguments;
    }
}

// The QR code on the preview's picture reads back with a QR reader (zbarimg), as the printer's
// own symbol (native) and as the picture we send (image), on 80 and 58 mm paper.
TEST_F(PreviewTool, QrCodeOfThePictureReadsBackWithAQrReader) {
    if (std::string(PRINTCHANNEL_ZBARIMG).empty())
        GTEST_SKIP() << "zbarimg (Debian's zbar-tools) is not installed";
    const std::string qrText = "https://pos.example.com/r/42?t=Çay&n=1";
    const std::string message = readFile(dataDir / "dine_in.json");
    const std::string receiptData = "{\"receiptData\":{";
    ASSERT_TRUE(message.starts_with(receiptData));
    std::ofstream(dir / "m.json", std::ios::binary)
        << receiptData << "\"qrCode\":\"" << qrText << "\","
        << std::string_view(message).substr(receiptData.size());
    std::ofstream(dir / "p.json") << R"({"profiles": {
        "native": {"qr": "native", "codePages": {"17": "CP866"}},
        "image": {"qr": "image", "codePages": {"17": "CP866"}},
        "native58": {"qr": "native", "paperDots": 384, "columns": 32, "codePages": {"17": "CP866"}},
        "image58": {"qr": "image", "paperDots": 384, "columns": 32, "codePages": {"17": "CP866"}}}})";
    for (const std::string profile : {"native", "image", "native58", "image58"}) {
        const ToolRun drawn = run("--profiles " + quoted(dir / "p.json") + " --profile " + profile +
                                  " " + quoted(dir / "m.json") + " -o " + quoted(dir / "r.png") +
                                  " --text");
        ASSERT_EQ(drawn.exitCode, 0) << profile << ": " << drawn.err;
        const std::string mark = profile.starts_with("native") ? "▣ QR code: " + qrText + "\n"
                                                                : "▣ image ";
        EXPECT_NE(drawn.out.find("\n" + mark), std::string::npos) << profile << ":\n" << drawn.out;

        const std::string command = quoted(PRINTCHANNEL_ZBARIMG) + " --quiet --raw " +
                                    quoted(dir / "r.png") + " > " + quoted(dir / "qr") +
                                    " 2> /dev/null";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << profile;
        EXPECT_EQ(readFile(dir / "qr"), qrText + "\n") << profile;
    }
}

}  // namespace
