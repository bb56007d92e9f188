#include "preview/star_reader.h"

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "hex_bytes.h"
#include "preview/receipt_text.h"
#include "receipt/order_parser.h"
#include "receipt/receipt_builder.h"
#include "receipt/star_raster_writer.h"

namespace printchannel {
namespace {

using test::hex;

const PrinterProfile& tsp100() {
    return PrinterProfiles::builtIn().find("star-tsp100");
}

std::vector<std::uint8_t> rowOf(std::initializer_list<std::uint8_t> start) {
    std::vector<std::uint8_t> row(72, 0);
    std::copy(start.begin(), start.end(), row.begin());
    return row;
}

TEST(StarRasterReader, JoinsRowsIntoOnePictureAndCuts) {
    const PrintedReceipt receipt = readStarRaster(
        hex("1B 2A 72 41 1B 2A 72 50 '0' 00 1B 2A 72 45 '9' 00 62 01 00 FF 1B 2A 72 59 '2' 00"
            " 62 02 00 00 81 1B 0C 04 1B 2A 72 42"),
        tsp100());
    EXPECT_TRUE(receipt.problems.empty()) << describe(receipt.problems.front());
    ASSERT_EQ(receipt.lines.size(), 2u);
    const RasterImage& image = receipt.lines[0].image;
    EXPECT_EQ(image.width, 576);
    ASSERT_EQ(image.height, 4);
    std::vector<std::uint8_t> rows = rowOf({0xFF});
    for (const auto& row : {rowOf({}), rowOf({}), rowOf({0x00, 0x81})})
        rows.insert(rows.end(), row.begin(), row.end());
    EXPECT_EQ(image.rows, rows);
    EXPECT_TRUE(receipt.lines[1].cut);
}

TEST(StarRasterReader, ReportsWhatItCannotPrint) {
    const struct {
        const char* bytes;
        ReadProblem problem;
    } cases[] = {
        {"62 01 00 FF", {0, "raster row outside raster mode"}},
        {"1B 2A 72 41 07 1B 2A 72 42", {4, "unknown byte 07"}},
        {"1B 2A 72 41 1B 2A 72 50 '0'", {4, "command 1B 2A 72 50 without its NUL"}},
        {"1B 2A 72 41 1B 2A 72 45 'x' 00 1B 2A 72 42",
         {4, "command 1B 2A 72 45 with a number that is none"}},
        {"1B 2A 72 41 62 05 00 FF", {4, "raster row of 5 bytes cut short by the end"}},
        {"1B 2A 72 41", {0, "raster mode not left (ESC * r B) by the end"}},
    };
    for (const auto& c : cases) {
        const PrintedReceipt receipt = readStarRaster(hex(c.bytes), tsp100());
        ASSERT_FALSE(receipt.problems.empty()) << c.bytes;
        EXPECT_EQ(receipt.problems.front(), c.problem) << c.bytes;
    }
}

// What the Star raster writer draws is what the preview reads back, dot for dot.
TEST(StarRasterReader, ReadsBackWhatTheWriterDrew) {
    StarRasterWriter writer(tsp100());
    writer.selectCodeTable("CP866");
    const std::uint8_t tea[] = {'T', 'e', 'a'};
    writer.encodedTextLine(tea, {.bold = true, .align = ColumnAlign::center});
    writer.paperFeed(1);
    writer.ruleLine();
    writer.paperCut();
    const RasterImage drawn = writer.picture();
    const PrintedReceipt receipt = readStarRaster(writer.takeRaster(), tsp100());
    EXPECT_TRUE(receipt.problems.empty());
    ASSERT_EQ(receipt.lines.size(), 2u);
    EXPECT_EQ(receipt.lines[0].image, drawn);
    EXPECT_EQ(drawn.height, 3 * lineDots);
    EXPECT_TRUE(receipt.lines[1].cut);
}

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// A whole receipt for a printer of pictures: one picture the paper's width, then the cut.
TEST(StarRasterReader, ReadsAWholeReceipt) {
    const PrintMessage message =
        parsePrintMessage(readFile(std::string(PRINTCHANNEL_TEST_DATA_DIR) + "/delivery.json"));
    const ReceiptBytes bytes = buildReceipt(message.customer, message.order, tsp100());
    const PrintedReceipt receipt = readReceipt(bytes, tsp100());
    EXPECT_TRUE(receipt.problems.empty()) << describe(receipt.problems.front());
    ASSERT_EQ(receipt.lines.size(), 2u);
    const RasterImage& image = receipt.lines[0].image;
    EXPECT_EQ(image.width, 576);
    EXPECT_GT(image.height, 30 * lineDots);
    EXPECT_NE(std::count(image.rows.begin(), image.rows.end(), 0), std::ssize(image.rows));
    EXPECT_TRUE(receipt.lines[1].cut);
}

}  // namespace
}  // namespace printchannel

namespace printchannel {
namespace {

// Star Line Mode lays out the lines as ESC/POS does: read back, a receipt for the Star profile
// shows the same text as for the ESC/POS profile of the same code pages (by name; the numbers
// differ), letter for letter.
TEST(StarLineReader, ShowsTheSameReceiptAsEscPos) {
    const PrinterProfile& star = PrinterProfiles::builtIn().find("star-line-80mm");
    const PrinterProfile& escPos = PrinterProfiles::builtIn().find("80mm-auto");
    for (const char* name : {"typical", "dine_in", "delivery", "mixed_letters"}) {
        const PrintMessage message = parsePrintMessage(
            readFile(std::string(PRINTCHANNEL_TEST_DATA_DIR) + "/" + name + ".json"));
        const PrintedReceipt fromStar =
            readReceipt(buildReceipt(message.customer, message.order, star), star);
        EXPECT_TRUE(fromStar.problems.empty()) << name << ": " << describe(fromStar.problems[0]);
        const PrintedReceipt fromEscPos =
            readReceipt(buildReceipt(message.customer, message.order, escPos), escPos);
        // Less the five line feeds that bring an ESC/POS receipt to the cutter: ESC d 2 feeds
        // there itself.
        std::string expected = receiptText(fromEscPos);
        const std::size_t cut = expected.rfind("\n\n\n\n\n\u2702");
        ASSERT_NE(cut, std::string::npos) << name;
        expected.erase(cut, 5);
        EXPECT_EQ(receiptText(fromStar), expected) << name;
        EXPECT_EQ(fromStar.paperLength + 5 * lineDots, fromEscPos.paperLength) << name;
    }
}

// A picture and a QR code of the printer in Star Line Mode, read back.
// A picture that the bytes begin but never give a row (they end, or begin it twice) takes no
// paper and leaves no line: the lines always add up to the paper's length.
TEST(StarLineReader, PictureWithoutRowsLeavesNoLine) {
    const PrinterProfile& star = PrinterProfiles::builtIn().find("star-line-80mm");
    for (const char* bytes : {"1B 2A 72 41 02 00 00 AC AF 00 61 1B 2A 72 AC 32",
                              "1B 2A 72 41 1B 2A 72 41 62 01 00 FF 1B 2A 72 42"}) {
        const PrintedReceipt receipt = readReceipt(hex(bytes), star);
        int paper = 0;
        for (const PrintedLine& line : receipt.lines)
            paper += line.isImage() ? line.image.height : lineDots;
        EXPECT_EQ(paper, receipt.paperLength) << bytes;
    }
    const PrintedReceipt twice =
        readReceipt(hex("1B 2A 72 41 1B 2A 72 41 62 01 00 FF 1B 2A 72 42"), star);
    ASSERT_EQ(twice.lines.size(), 1u);
    EXPECT_EQ(twice.lines[0].image.height, 1);
}

TEST(StarLineReader, ReadsPicturesAndQrCodes) {
    const PrinterProfile& star = PrinterProfiles::builtIn().find("star-line-80mm");
    const PrintedReceipt receipt =
        readReceipt(hex("1B 1D 61 00 1B 2A 72 41 1B 2A 72 50 '0' 00 1B 2A 72 45 '1' 00 62 01 00 FF"
                        " 62 02 00 00 81 1B 2A 72 42"
                        " 1B 1D 61 01 1B 1D 79 53 '0' 02 1B 1D 79 53 '1' 01 1B 1D 79 53 '2' 04"
                        " 1B 1D 79 44 '1' 00 04 00 'A-12' 1B 1D 79 50 1B 64 02"),
                    star);
    EXPECT_TRUE(receipt.problems.empty()) << describe(receipt.problems.front());
    ASSERT_EQ(receipt.lines.size(), 3u);
    EXPECT_EQ(receipt.lines[0].image.height, 2);
    EXPECT_EQ(receipt.lines[0].image.rows[0], 0xFF);
    EXPECT_EQ(receipt.lines[0].image.rows[73], 0x81);
    EXPECT_EQ(receipt.lines[1].qrText, "A-12");
    EXPECT_TRUE(receipt.lines[2].cut);
}

}  // namespace
}  // namespace printchannel
