#include <fstream>
#include <sstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "hex_bytes.h"
#include "receipt/order_parser.h"
#include "receipt/receipt_builder.h"
#include "receipt/receipt_document.h"
#include "receipt/text_drawing.h"

namespace printchannel {
namespace {

using test::hexOf;
using test::toHex;

EncodedText ascii(std::string_view text) {
    return {std::vector<std::uint8_t>(text.begin(), text.end()), {}};
}

RasterImage smallPicture() {
    RasterImage image = RasterImage::blank(16, 2);
    image.rows = {0xFF, 0x00, 0x00, 0x81};
    return image;
}

// One line of every kind that the composer writes.
ReceiptDocument everyKindOfLine() {
    ReceiptDocument document;
    document.lines.emplace_back(lines::CodeTable{"CP866"});
    document.lines.emplace_back(
        lines::Row{{{ascii("Tea"), 6, {}}, {ascii("1.00"), 6, {.align = ColumnAlign::right}}}});
    document.lines.emplace_back(lines::Text{
        ascii("Hi"), {.bold = true, .align = ColumnAlign::center, .doubleWidth = true}, 0});
    document.lines.emplace_back(lines::Feed{2});
    document.lines.emplace_back(lines::Picture{smallPicture()});
    document.lines.emplace_back(lines::Cut{});
    return document;
}

struct LanguageCase {
    const char* profile;
    const char* expected;
};

class LanguageEncoderTest : public testing::TestWithParam<LanguageCase> {};

TEST_P(LanguageEncoderTest, WritesEachLineInThePrintersCommands) {
    const PrinterProfile& profile = PrinterProfiles::builtIn().find(GetParam().profile);
    EXPECT_EQ(toHex(encodeReceipt(everyKindOfLine(), profile)), hexOf(GetParam().expected))
        << GetParam().profile;
}

INSTANTIATE_TEST_SUITE_P(
    Languages, LanguageEncoderTest,
    testing::Values(
        // ESC t 17; the row: ESC $ 0, FS ., ESC t, "Tea"; "1.00" right-aligned at dot 522 with
        // ESC a 2; the title centred by the printer, bold, double width (GS ! 10); ESC d 2; the
        // picture left-justified as GS v 0; five LF and GS V 0.
        LanguageCase{
            "default",
            "1B 74 11"
            " 1B 24 00 00 1C 2E 1B 74 11 'Tea' 1B 24 0A 02 1B 61 32 1C 2E 1B 74 11 '1.00' 0A"
            " 1B 24 00 00 1B 61 31 1B 45 01 1D 21 10 1C 2E 1B 74 11 'Hi' 0A"
            " 1B 64 02"
            " 1B 61 30 1D 76 30 00 02 00 02 00 FF 00 00 81"
            " 0A 0A 0A 0A 0A 1D 56 30"},
        // The same lines in Star Line Mode: ESC GS t 10 (CP866 by Star's number), ESC GS A,
        // ESC GS a, ESC E, ESC i 0 1, ESC a 2, the picture in raster mode, ESC d 2.
        LanguageCase{
            "star-line-80mm",
            "1B 1D 74 0A"
            " 1B 1D 41 00 00 1B 1D 74 0A 'Tea' 1B 1D 41 0A 02 1B 1D 61 02 1B 1D 74 0A '1.00'"
            " 0A"
            " 1B 1D 41 00 00 1B 1D 61 01 1B 45 1B 69 00 01 1B 1D 74 0A 'Hi' 0A"
            " 1B 61 02"
            " 1B 1D 61 00 1B 2A 72 41 1B 2A 72 50 '0' 00 1B 2A 72 45 '1' 00"
            " 62 01 00 FF 62 02 00 00 81 1B 2A 72 42"
            " 1B 64 02"}),
    [](const testing::TestParamInfo<LanguageCase>& info) {
        return "case" + std::to_string(info.index);
    });

// Star Graphic Mode: the receipt as raster rows, each without its white bytes at the right end
// (a blank row is one white byte), then the cut by EOT mode 9 (feed to the cutter, full cut).
TEST(StarRasterEncoder, SendsTheReceiptAsRasterRows) {
    ReceiptDocument document;
    document.lines.emplace_back(lines::Feed{1});
    document.lines.emplace_back(lines::Picture{smallPicture()});
    document.lines.emplace_back(lines::Cut{});
    std::string blankRows;
    for (int row = 0; row < 34; ++row)
        blankRows += " 62 01 00 00";
    EXPECT_EQ(toHex(encodeReceipt(document, PrinterProfiles::builtIn().find("star-tsp100"))),
              hexOf("1B 2A 72 41 1B 2A 72 50 '0' 00 1B 2A 72 45 '9' 00" + blankRows +
                    " 62 01 00 FF 62 02 00 00 81 1B 0C 04 1B 2A 72 42"));
}

// Text on a printer of pictures is drawn in font A's cells, where the ESC/POS printer would print
// it: compared with a drawing of the same characters by the same font code.
TEST(StarRasterEncoder, DrawsTextInTheCellsOfFontA) {
    ASSERT_TRUE(canDrawText());
    const PrinterProfile& profile = PrinterProfiles::builtIn().find("star-tsp100");
    DocumentWriter writer(profile);
    writer.selectCodeTable("CP866");
    const std::uint8_t borsch[] = {0x81, 0xAE, 0xE0, 0xE9};  // "Борщ" in CP866
    const PrintColumn columns[] = {
        PrintColumn(borsch, 6),
        PrintColumn(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>("7.00"), 4),
                    6, {.bold = true, .align = ColumnAlign::right})};
    writer.columnRow(columns);
    const ReceiptBytes bytes = writer.takeBytes();

    RasterImage expected = RasterImage::blank(576, 34);
    const char32_t letters[] = {U'Б', U'о', U'р', U'щ'};
    for (int i = 0; i < 4; ++i)
        drawCell(expected, 12 * i, 5, letters[i], false, false, false);
    for (int i = 0; i < 4; ++i)
        drawCell(expected, 522 + 12 * i, 5, "7.00"[i], true, false, false);
    std::vector<std::uint8_t> rows;
    for (int y = 0; y < 34; ++y) {
        const auto row = expected.rows.begin() + 72 * y;
        std::size_t used = 72;
        while (used > 1 && row[static_cast<long>(used) - 1] == 0)
            --used;
        rows.insert(rows.end(), {'b', static_cast<std::uint8_t>(used), 0});
        rows.insert(rows.end(), row, row + static_cast<long>(used));
    }
    const std::string header = "1B 2A 72 41 1B 2A 72 50 '0' 00 1B 2A 72 45 '1' 00 ";
    EXPECT_EQ(toHex(bytes),
              hexOf(header) + " " + toHex(rows) + " " + hexOf("1B 0C 04 1B 2A 72 42"));
    // Ink where the letters are, and in both columns.
    EXPECT_NE(expected.rows, RasterImage::blank(576, 34).rows);
}

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The ESC/POS encoder of a composed document gives the receipts of the fixtures byte for byte.
TEST(EscPosEncoder, FixturesKeepTheirBytes) {
    for (const char* name : {"typical", "dine_in", "delivery"}) {
        const std::string base = std::string(PRINTCHANNEL_TEST_DATA_DIR) + "/" + name;
        const PrintMessage message = parsePrintMessage(readFile(base + ".json"));
        const ReceiptDocument document =
            composeReceipt(message.customer, message.order, PrinterProfile::loadDefault());
        const std::string expected = readFile(base + ".bin");
        EXPECT_EQ(toHex(encodeReceipt(document, PrinterProfile::loadDefault())),
                  toHex(std::vector<std::uint8_t>(expected.begin(), expected.end())))
            << name;
    }
}

// A receipt whose pictures pass 2 MB of raster is refused before anything is encoded.
TEST(DocumentWriter, RefusesPicturesPastTheirBound) {
    const PrinterProfile& profile = PrinterProfiles::builtIn().find("80mm-picture");
    DocumentWriter writer(profile);
    const RasterImage band = RasterImage::blank(576, 1000);  // 72,000 bytes
    for (int i = 0; i < 29; ++i)
        writer.rasterImage(band);
    EXPECT_THAT(
        [&] { writer.rasterImage(band); },
        testing::ThrowsMessage<PicturesTooLarge>(testing::StrEq(
            "The receipt is too large: its pictures would take more than 2 MB of raster.")));
    EXPECT_EQ(writer.document().lines.size(), 29u);
}

}  // namespace
}  // namespace printchannel
