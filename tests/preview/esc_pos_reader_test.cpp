// The receipt preview's reader and text: small byte strings that show each rule of the printer,
// and the receipts of the message fixtures against their hand-checked text.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "hex_bytes.h"
#include "preview/esc_pos_reader.h"
#include "preview/receipt_text.h"
#include "receipt/code_page_tables.h"
#include "receipt/order_parser.h"
#include "receipt/qr_code.h"
#include "receipt/receipt_builder.h"
#include "receipt/text_encoder.h"

namespace printchannel {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test::hex;

// ESC t for code page 866 in the built-in profile.
constexpr const char* cp866 = "1B 74 11 ";

struct TextCase {
    const char* name;
    std::string bytes;
    std::string text;
};

class ReaderText : public testing::TestWithParam<TextCase> {};

TEST_P(ReaderText, ReadsAsThePrinterPrints) {
    const PrintedReceipt receipt = readEscPos(hex(GetParam().bytes));
    EXPECT_TRUE(receipt.problems.empty()) << describe(receipt.problems.front());
    EXPECT_EQ(receiptText(receipt), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ReaderText,
    testing::Values(
        // Justification places the whole line: "AB" is 24 dots, centred at 276 = column 23.
        TextCase{"CentredLine", "1B 24 00 00 1B 61 31 'AB' 0A", std::string(23, ' ') + "AB\n"},
        TextCase{"RightLine", "1B 61 32 'AB' 0A", std::string(46, ' ') + "AB\n"},
        // ESC a in the middle of a line leaves that line alone and acts from the next one.
        TextCase{"JustificationActsFromTheNextLine", "'A' 1B 24 2E 02 1B 61 32 '7' 0A 'B' 0A",
                 "A" + std::string(46, ' ') + "7\n" + std::string(47, ' ') + "B\n"},
        // A position sets the dot of the next character; half columns go to the nearer one.
        TextCase{"Positions", "1B 24 FE 01 '16' 1B 24 41 01 '1x' 0A",
                 std::string(27, ' ') + "1x" + std::string(14, ' ') + "16\n"},
        TextCase{"PositionBeyondTheLineIsIgnored", "'A' 1B 24 40 02 'B' 0A", "AB\n"},
        // The 49th character no longer fits: the printer prints the line and goes on below.
        TextCase{"LongTextWraps", "'" + std::string(49, 'x') + "' 0A",
                 std::string(48, 'x') + "\nx\n"},
        // A double-width character takes two columns; 24 of them fill the line.
        TextCase{"DoubleWidth", "1D 21 11 'AB' 1D 21 01 'C' 1D 21 00 'D' 0A", "A B CD\n"},
        TextCase{"DoubleWidthWraps", "1D 21 10 '" + std::string(25, 'w') + "' 0A",
                 "w w w w w w w w w w w w w w w w w w w w w w w w\nw\n"},
        TextCase{"DoubleWidthCentred", "1B 61 31 1D 21 10 'AB' 0A", std::string(22, ' ') + "A B\n"},
        TextCase{"FeedOnAnEmptyLine", "0A 1B 64 03 'A' 0A", "\n\n\n\nA\n"},
        // ESC d prints what the line holds; that line is the first of the n fed.
        TextCase{"FeedAfterText", "'A' 1B 64 02 'B' 0A", "A\n\nB\n"},
        TextCase{"Cut", "'A' 0A 0A 1D 56 30", "A\n\n" + std::string(textCutLine) + "\n"},
        TextCase{"CodePage866", std::string(cp866) + "8F E0 A8 A2 A5 E2 20 F0 FC FF 0A",
                 "Привет Ё№\u00A0\n"},
        // Style and Kanji commands print nothing themselves.
        TextCase{"StyleCommands", std::string(cp866) + "1B 45 01 1C 2E 'A' 1B 45 00 'b' 0A",
                 "Ab\n"},
        // Raster bands that follow one another are one picture; anything between parts them.
        TextCase{"RasterBandsJoin",
                 "1D 76 30 00 01 00 02 00 FF 81 1D 76 30 00 01 00 01 00 FF 'A' 0A",
                 "▣ image 8 x 3 dots\nA\n"},
        TextCase{"RasterPartedByAFeed",
                 "1D 76 30 00 02 00 01 00 FF FF 1B 64 01 1D 76 30 30 02 00 01 00 FF FF",
                 "▣ image 16 x 1 dots\n\n▣ image 16 x 1 dots\n"},
        TextCase{"NativeQrCode",
                 "1B 61 31 1D 28 6B 04 00 31 41 32 00 1D 28 6B 03 00 31 43 06"
                 " 1D 28 6B 03 00 31 45 31 1D 28 6B 05 00 31 50 30 'AB' 1D 28 6B 03 00 31 51 30",
                 "▣ QR code: AB\n"}),
    [](const auto& info) { return info.param.name; });

TEST(Reader, BoldFollowsEscE) {
    const PrintedReceipt receipt = readEscPos(hex("1B 45 01 'A' 1B 45 00 'B' 1B 45 03 'C' 0A"));
    ASSERT_EQ(receipt.lines.size(), 1u);
    const std::vector<PrintedGlyph> expected{{0, U'A', true}, {12, U'B', false}, {24, U'C', true}};
    EXPECT_EQ(receipt.lines[0].glyphs, expected);
}

TEST(Reader, CharacterSizeFollowsGsExclamationMark) {
    const PrintedReceipt receipt = readEscPos(hex("1D 21 11 'A' 1D 21 01 'B' 1D 21 00 'C' 0A"));
    ASSERT_EQ(receipt.lines.size(), 1u);
    const std::vector<PrintedGlyph> expected{
        {0, U'A', false, true, true}, {24, U'B', false, false, true}, {36, U'C', false, false, false}};
    EXPECT_EQ(receipt.lines[0].glyphs, expected);
}

TEST(Reader, CentredTextLandsOnItsDot) {
    // The business name of a receipt: bold and centred, 14 characters from dot 204.
    const PrintedReceipt receipt =
        readEscPos(hex(std::string(cp866) + "1B 24 00 00 1B 61 31 1B 45 01 1C 2E 1B 74 11 "
                                            "90 A5 E1 E2 AE E0 A0 AD ' Sheki' 0A"));
    ASSERT_EQ(receipt.lines.size(), 1u);
    const auto& glyphs = receipt.lines[0].glyphs;
    ASSERT_EQ(glyphs.size(), 14u);
    EXPECT_EQ(glyphs.front(), (PrintedGlyph{204, U'Р', true}));
    EXPECT_EQ(glyphs.back(), (PrintedGlyph{360, U'i', true}));
}

struct ProblemCase {
    const char* name;
    const char* bytes;
    std::vector<ReadProblem> problems;
    std::string text;  // what is shown all the same
};

class ReaderProblems : public testing::TestWithParam<ProblemCase> {};

TEST_P(ReaderProblems, AreReportedWithTheirOffset) {
    const PrintedReceipt receipt = readEscPos(hex(GetParam().bytes));
    EXPECT_EQ(receipt.problems, GetParam().problems);
    EXPECT_EQ(receiptText(receipt), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Unknown, ReaderProblems,
    testing::Values(
        ProblemCase{"Command", "'A' 1B 71 '0' 0A", {{1, "unknown command 1B 71"}}, "A0\n"},
        // The drawer's pulse and the buzzer put nothing on paper; one cut short is named.
        ProblemCase{"DrawerPulseAndBeeps", "'A' 0A 1B 70 00 32 32 1B 42 03 02", {}, "A\n"},
        ProblemCase{"DrawerPulseCutShort",
                    "'A' 0A 1B 70 00 32",
                    {{2, "command 1B 70 00 32 cut short by the end"}},
                    "A\n"},
        ProblemCase{"InitialiseIsNotOurs", "1B 40 'A' 0A", {{0, "unknown command 1B 40"}}, "A\n"},
        // Normal and double sizes are ours; larger ones are not drawn.
        ProblemCase{"CharacterSizeAboveDouble",
                    "'A' 1D 21 22 'B' 0A",
                    {{1, "unknown command 1D 21 22"}},
                    "AB\n"},
        ProblemCase{"FsOtherThanKanjiOff", "1C 26 'A' 0A", {{0, "unknown command 1C 26"}}, "A\n"},
        ProblemCase{"ControlByte",
                    "'A' 09 'B' 0D 0A",
                    {{1, "unknown byte 09"}, {3, "unknown byte 0D"}},
                    "AB\n"},
        ProblemCase{
            "JustificationValue", "1B 61 33 'A' 0A", {{0, "unknown command 1B 61 33"}}, "A\n"},
        ProblemCase{"CutWithFeed",
                    "1D 56 41 03",
                    {{0, "unknown command 1D 56 41"}, {3, "unknown byte 03"}},
                    ""},
        ProblemCase{
            "CutShort", "'A' 0A 1B 24 00", {{2, "command 1B 24 00 cut short by the end"}}, "A\n"},
        ProblemCase{"TextWithoutLineFeed",
                    "'A' 0A 'BC'",
                    {{2, "text without a line feed after it: a printer holds it back"}},
                    "A\nBC\n"},
        ProblemCase{"TextBeforeTheCut",
                    "'A' 1D 56 30",
                    {{0, "text without a line feed before the cut"}},
                    "A\n" + std::string(textCutLine) + "\n"},
        // Without ESC t the printer's own table is unknown; a table the profile does not name,
        // or one the preview has no table for, is not drawn.
        ProblemCase{"HighByteWithoutCodePage",
                    "'A' 8F 0A",
                    {{1, "byte 8F with no code table selected (ESC t not sent)"}},
                    "A\uFFFD\n"},
        ProblemCase{"HighByteInATableTheProfileLacks",
                    "1B 74 01 8F 0A",
                    {{3, "byte 8F in code table 1, which the profile 'default' does not have"}},
                    "\uFFFD\n"},
        ProblemCase{"RasterCutShort",
                    "1D 76 30 00 02 00 02 00 FF",
                    {{0, "raster image of 2 bytes x 2 rows cut short by the end"}},
                    ""},
        ProblemCase{"RasterWiderThanThePaper",
                    "1D 76 30 00 49 00 00 00 'A' 0A",
                    {{0, "raster image 584 dots wide, wider than the paper's 576"}},
                    "A\n"},
        ProblemCase{"RasterOfDoubleSize",
                    "1D 76 30 03 01 00 01 00 FF 'A' 0A",
                    {{0, "unknown command 1D 76 30 03"}},
                    "A\n"},
        // A printer starts at error correction L, which the preview does not draw.
        ProblemCase{"QrCodeOfLevelL",
                    "1D 28 6B 04 00 31 50 30 'A' 1D 28 6B 03 00 31 51 30",
                    {{9, "QR code of another model or error correction than model 2, level M: "
                         "the preview does not draw it"}},
                    ""},
        ProblemCase{"QrCodeWithoutData",
                    "1D 28 6B 03 00 31 45 31 1D 28 6B 03 00 31 51 30",
                    {{8, "QR code printed with no data stored"}},
                    ""},
        ProblemCase{"QrModuleSizeOutOfRange",
                    "1D 28 6B 03 00 31 43 11",
                    {{0, "QR module size out of 1 to 16"}},
                    ""},
        ProblemCase{"OtherSymbol",
                    "1D 28 6B 03 00 32 41 00 'A' 0A",
                    {{0, "unknown command 1D 28 6B 03 00 32 41"}},
                    "A\n"},
        ProblemCase{"SymbolFunctionCutShort",
                    "1D 28 6B 05 00 31 50 30",
                    {{0, "command 1D 28 6B 05 00 cut short by the end"}},
                    ""},
        ProblemCase{"ByteThatTheCodePageLeavesUndefined",
                    "1B 74 10 81 0A",
                    {{3, "byte 81 undefined in code page CP1252"}},
                    "\uFFFD\n"}),
    [](const auto& info) { return info.param.name; });

TEST(Reader, NativeQrCodeDrawnAsThePrinterDraws) {
    const PrintedReceipt receipt = readEscPos(
        hex("1B 61 31 1D 28 6B 04 00 31 41 32 00 1D 28 6B 03 00 31 43 03 1D 28 6B 03 00 31 45 31"
            " 1D 28 6B 05 00 31 50 30 'AB' 1D 28 6B 03 00 31 51 30"));
    ASSERT_EQ(receipt.lines.size(), 1u);
    const PrintedLine& line = receipt.lines[0];
    const std::optional<QrSymbol> symbol = encodeQr("AB");
    ASSERT_TRUE(symbol);
    ASSERT_EQ(symbol->size, 21);
    // 21 modules of 3 dots, centred on 576 dots.
    EXPECT_EQ(line.imageX, (576 - 63) / 2);
    EXPECT_EQ(line.image.height, 63);
    for (int y = 0; y < 63; ++y)
        for (int x = 0; x < line.image.width; ++x)
            ASSERT_EQ(line.image.black(x, y), x < 63 && symbol->isDark(x / 3, y / 3)) << x << ", " << y;
}

// GS ( k carrying `block` (cn fn and the parameters).
std::string qrFunction(const std::string& block) {
    return "\x1d(k"s + static_cast<char>(block.size() % 256) +
           static_cast<char>(block.size() / 256) + block;
}

// QR code functions: select model 2, level M, modules of 1 dot; store `data`; print.
std::string qrCode(const std::string& data) {
    return qrFunction("1A2\0"s) + qrFunction("1C\x01") + qrFunction("1E1") +
           qrFunction("1P0" + data) + qrFunction("1Q0");
}

std::string repeated(const std::string& text, int count) {
    std::string all;
    for (int i = 0; i < count; ++i)
        all += text;
    return all;
}

std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

// Bytes of a few megabytes must not make a preview of gigabytes or of minutes: the paper ends at
// 10 m, where reading stops, and the QR codes the preview makes are bounded, as are the problems
// it keeps.
TEST(Reader, BoundedByTenMetresOfPaper) {
    const struct {
        const char* name;
        std::string bytes;
        std::size_t lines;
        std::size_t stoppedAt;  // the offset of the problem where reading stopped
    } cases[] = {
        // The tenth ESC d 255 crosses 2352 lines (79,968 dots); a million more are not read.
        {"feeds", repeated("\x1b\x64\xff", 1'000'000), 2352, 27},
        // 2 MB of text without a line feed: 48 characters a line; the first of line 2353 stops.
        {"text", std::string(2'000'000, 'A'), 2352, 2353 * 48},
        // Pictures take their rows: 32 bands of 2,500 rows (joined into one picture) fill the
        // paper exactly, a 33rd stops.
        {"pictures", repeated("\x1dv0\x00\x01\x00\xc4\x09"s + std::string(2500, '\x0f'), 33), 1,
         32 * 2508},
    };
    for (const auto& c : cases) {
        const PrintedReceipt receipt = readEscPos(bytesOf(c.bytes));
        EXPECT_TRUE(receipt.tooLong) << c.name;
        EXPECT_EQ(receipt.lines.size(), c.lines) << c.name;
        EXPECT_LE(receipt.paperLength, 80'000) << c.name;
        ASSERT_FALSE(receipt.problems.empty()) << c.name;
        EXPECT_EQ(receipt.problems.back(),
                  (ReadProblem{c.stoppedAt,
                               "the receipt goes on past 10 m of paper, more than "
                               "the preview holds; it stops here"}))
            << c.name;
    }
    // Up to 10 m all is read.
    const PrintedReceipt full = readEscPos(bytesOf(std::string(2351, '\n')));
    EXPECT_FALSE(full.tooLong);
    EXPECT_EQ(full.paperLength, 2351 * 34);
    EXPECT_TRUE(full.problems.empty());
}

TEST(Reader, MakesABoundedNumberOfQrCodesAndKeepsABoundedNumberOfProblems) {
    std::string bytes;
    for (int i = 0; i < 1000; ++i)
        bytes += qrCode("A" + std::to_string(i));
    // The last symbol made, printed again and again: made once, drawn until the paper ends.
    bytes += qrCode("A63");
    for (int i = 0; i < 100'000; ++i)
        bytes += qrFunction("1Q0");
    const PrintedReceipt receipt = readEscPos(bytesOf(bytes));
    ASSERT_EQ(receipt.problems.size(), maxReadProblems);
    EXPECT_EQ(receipt.problems.front(),
              (ReadProblem{10 * qrCode("A0").size() + 55 * qrCode("A10").size() - 8,
                           "QR code not drawn: the preview makes at most 64 for a receipt"}));
    // 936 codes not made, and where the paper ends.
    EXPECT_EQ(receipt.problemsLeftOut, 1000 - 64 + 1 - maxReadProblems);
    EXPECT_TRUE(receipt.tooLong);
    // 21 dots each: 3,809 on 10 m.
    ASSERT_EQ(receipt.lines.size(), 80'000u / 21);
    EXPECT_TRUE(std::all_of(receipt.lines.begin(), receipt.lines.end(),
                            [](const PrintedLine& line) { return line.qrText.has_value(); }));
    EXPECT_EQ(receipt.lines[63].qrText, "A63");
    EXPECT_EQ(receipt.lines.back().qrText, "A63");
}

// The text goes to terminals: what would act on one shows as ⟨U+XXXX⟩.
TEST(ReceiptText, ShowsControlCharactersAsEscapes) {
    const PrintedReceipt qr = readEscPos(bytesOf(qrCode("\x1b[2J\rpaid\n\u202e")));
    ASSERT_EQ(qr.lines.size(), 1u);
    EXPECT_EQ(receiptText(qr), "▣ QR code: ⟨U+001B⟩[2J⟨U+000D⟩paid⟨U+000A⟩⟨U+202E⟩\n");

    PrintedReceipt glyphs;
    glyphs.lines.emplace_back().glyphs = {
        {0, U'A'}, {12, char32_t{0x85}}, {24, char32_t{0x7F}}, {36, char32_t{0xA0}}};
    EXPECT_EQ(receiptText(glyphs), "A⟨U+0085⟩⟨U+007F⟩\u00A0\n");
}

TEST(Reader, DescribesAProblemWithItsOffset) {
    EXPECT_EQ(describe({12, "unknown command 1B 70"}), "offset 12: unknown command 1B 70");
}

std::string readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The expected texts were checked line by line against the messages the receipts come from.
TEST(ReaderFixtures, ReadLikeTheReceiptsTheyEncode) {
    const fs::path data = PRINTCHANNEL_TEST_DATA_DIR;
    const fs::path receiptData = RECEIPT_TEST_DATA_DIR;
    const fs::path expectedDir = PREVIEW_TEST_DATA_DIR;
    for (const fs::path& bin : {data / "dine_in.bin", data / "delivery.bin", data / "typical.bin",
                                receiptData / "long_mixed_delivery.bin"}) {
        SCOPED_TRACE(bin.filename().string());
        const std::string bytes = readFile(bin);
        ASSERT_FALSE(bytes.empty());
        const PrintedReceipt receipt =
            readEscPos(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        EXPECT_TRUE(receipt.problems.empty()) << describe(receipt.problems.front());
        const std::string expected =
            readFile(expectedDir / bin.filename().replace_extension(".txt"));
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(receiptText(receipt), expected);
    }
}

std::size_t widestLine(const std::string& text) {
    std::size_t widest = 0;
    std::size_t width = 0;
    for (const char c : text) {
        if (c == '\n') {
            widest = std::max(widest, width);
            width = 0;
        } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++width;  // a character starts here
        }
    }
    return widest;
}

PrintedReceipt composed(const std::string& messageFile, const PrinterProfile& profile) {
    const fs::path data = PRINTCHANNEL_TEST_DATA_DIR;
    const fs::path receiptData = RECEIPT_TEST_DATA_DIR;
    const fs::path path = fs::exists(data / messageFile) ? data / messageFile
                                                          : receiptData / messageFile;
    const std::string message = readFile(path);
    EXPECT_FALSE(message.empty()) << path;
    const auto [customer, order] = parseOrderFromJsMessage(message);
    return readEscPos(buildReceipt(customer, order, profile), profile);
}

// Receipts in Azerbaijani and Russian for each kind of printer, and kitchen tickets. The expected
// texts were checked line by line: every letter as written where a code page of the profile has
// it (ə as e, ₼ as AZN), on 58 mm paper rows of 32 columns, values that do not fit their column on
// a line of their own, and on the tickets the order and table in double width.
TEST(ReaderFixtures, MessagesOnEachProfile) {
    const struct {
        const char* message;
        const char* profile;
    } cases[] = {
        {"mixed_letters", "80mm-auto"},   {"mixed_letters", "58mm"},
        {"mixed_letters", "kitchen-58mm"}, {"typical", "58mm"},
        {"typical", "kitchen-80mm"},       {"typical", "kitchen-58mm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.message) + " on " + c.profile);
        const PrinterProfile& profile = PrinterProfiles::builtIn().find(c.profile);
        const PrintedReceipt receipt = composed(std::string(c.message) + ".json", profile);
        EXPECT_TRUE(receipt.problems.empty()) << describe(receipt.problems.front());
        const std::string text = receiptText(receipt);
        EXPECT_EQ(text, readFile(fs::path(PREVIEW_TEST_DATA_DIR) /
                                 (std::string(c.message) + "." + c.profile + ".txt")));
        EXPECT_LE(widestLine(text), static_cast<std::size_t>(profile.columns()));
    }
}

// The words that a message's texts print as on a profile of code page 866 (what it lacks spelled
// out, control characters as blanks), an item's and an option's "QTYxPRICE" among them.
std::set<std::u32string> printedWords(const nlohmann::json& value) {
    std::set<std::u32string> words;
    const CodePageTable* cp866 = findCodePageTable("CP866");
    const auto add = [&](const std::string& text) {
        std::vector<std::uint8_t> bytes;
        encodeAppend(text, bytes, ControlCharacters::blank);
        std::u32string word;
        for (const std::uint8_t byte : bytes) {
            if (byte == ' ') {
                words.insert(word);
                word.clear();
            } else {
                word += byte < 0x80 ? char32_t(byte) : cp866->upperHalf[byte - 0x80];
            }
        }
        words.insert(word);
    };
    if (value.is_string()) {
        add(value.get<std::string>());
    } else if (value.is_number_integer()) {
        add(std::to_string(value.get<std::int64_t>()));
    } else if (value.is_structured()) {
        if (value.is_object() && value.contains("quantity") && value.contains("singlePrice"))
            add(value["quantity"].get<std::string>() + "x" +
                value["singlePrice"].get<std::string>());
        if (value.is_object() && value.contains("variantTitle"))
            add(value.value("name", "") + " (" + value["variantTitle"].get<std::string>() + ")");
        for (const auto& element : value) {
            const std::set<std::u32string> inner = printedWords(element);
            words.insert(inner.begin(), inner.end());
        }
    }
    return words;
}

std::string utf8(const std::u32string& text) {
    PrintedReceipt line;
    line.paperDots = static_cast<int>(text.size() + 1) * glyphDots;
    auto& glyphs = line.lines.emplace_back().glyphs;
    for (const char32_t c : text)
        glyphs.push_back({static_cast<int>(glyphs.size()) * glyphDots, c});
    std::string shown = receiptText(line);
    shown.pop_back();
    return shown;
}

// No word of a message is cut across lines or columns: every run of printed characters without a
// blank or a gap is a whole word of the message (or a rule, or the "-" that marks add-ons). Only
// a word longer than a whole line is cut, and then into pieces of it.
TEST(ReaderFixtures, NoWordIsCut) {
    for (const char* name : {"default", "58mm"}) {
        const PrinterProfile& profile = PrinterProfiles::builtIn().find(name);
        const auto longest = static_cast<std::size_t>(profile.columns() - 1);
        for (const char* message :
             {"dine_in.json", "delivery.json", "mixed_letters.json", "typical.json",
              "long_mixed_delivery.json"}) {
            SCOPED_TRACE(std::string(message) + " on " + name);
            const fs::path data = PRINTCHANNEL_TEST_DATA_DIR;
            const fs::path path = fs::exists(data / message)
                                      ? data / message
                                      : fs::path(RECEIPT_TEST_DATA_DIR) / message;
            const std::set<std::u32string> words =
                printedWords(nlohmann::json::parse(readFile(path)));
            const auto isPieceOfALongWord = [&](const std::u32string& piece) {
                return std::any_of(words.begin(), words.end(), [&](const std::u32string& word) {
                    return word.size() > longest && word.find(piece) != std::u32string::npos;
                });
            };
            const PrintedReceipt receipt = composed(message, profile);
            std::size_t printed = 0;
            for (const PrintedLine& line : receipt.lines) {
                std::u32string word;
                int next = 0;
                const auto check = [&] {
                    if (!word.empty() && word != std::u32string(word.size(), U'-') &&
                        !words.contains(word)) {
                        EXPECT_TRUE(isPieceOfALongWord(word))
                            << "a cut word on line " << (&line - receipt.lines.data()) << ": "
                            << utf8(word);
                    }
                    printed += word.empty() ? 0 : 1;
                    word.clear();
                };
                for (const PrintedGlyph& glyph : line.glyphs) {
                    if (glyph.character == U' ' || glyph.x != next)
                        check();
                    if (glyph.character != U' ')
                        word += glyph.character;
                    next = glyph.x + glyph.width();
                }
                check();
            }
            EXPECT_GT(printed, 20u);
        }
    }
}

// A profile of one's own with 32 columns on 80 mm paper keeps every line within its 32 columns,
// where 58 mm paper has them: its receipts and tickets read as those of 58 mm paper do, but for
// the cut, which runs across the paper.
TEST(ReaderFixtures, ThirtyTwoColumnsOnEightyMillimetrePaper) {
    const PrinterProfiles own = PrinterProfiles::fromJson(R"({"profiles": {
        "receipt32": {"paperDots": 576, "columns": 32, "codePages": {"0": "CP437", "17": "CP866"}},
        "kitchen32": {"paperDots": 576, "columns": 32, "encoding": "auto", "layout": "kitchen",
                      "codePages": {"17": "CP866", "13": "CP857", "0": "CP437", "2": "CP850",
                                    "19": "CP858", "18": "CP852", "16": "CP1252", "46": "CP1251",
                                    "48": "CP1254"}}}})");
    const auto withoutTheCut = [](std::string text) {
        return text.substr(0, text.rfind(std::string(textCutLine).substr(0, 3)));
    };
    for (const char* message : {"dine_in.json", "delivery.json", "mixed_letters.json",
                                "typical.json", "long_mixed_delivery.json"}) {
        for (const auto& [mine, builtIn] : {std::pair{"receipt32", "58mm"},
                                            std::pair{"kitchen32", "kitchen-58mm"}}) {
            SCOPED_TRACE(std::string(message) + " on " + mine);
            const PrintedReceipt wide = composed(message, own.find(mine));
            EXPECT_TRUE(wide.problems.empty()) << describe(wide.problems.front());
            const std::string text = withoutTheCut(receiptText(wide));
            EXPECT_EQ(widestLine(text), 32u);
            EXPECT_EQ(text, withoutTheCut(receiptText(
                                composed(message, PrinterProfiles::builtIn().find(builtIn)))));
        }
    }
}

TEST(Reader, FollowsEscTThroughTheProfilesTables) {
    const PrinterProfile& profile = PrinterProfiles::builtIn().find("58mm-auto");
    // CP857 Ş, CP866 Я, CP1252 €, CP852 ł, CP437 ñ on a line; then 33 characters on 384 dots.
    const PrintedReceipt receipt =
        readEscPos(hex("1B 74 0D 9E 1B 74 11 9F 1B 74 10 80 1B 74 12 88 1B 74 00 A4 0A '" +
                       std::string(33, 'x') + "' 0A"),
                   profile);
    EXPECT_TRUE(receipt.problems.empty());
    EXPECT_EQ(receiptText(receipt), "ŞЯ€łñ\n" + std::string(32, 'x') + "\nx\n");
}

}  // namespace
}  // namespace printchannel
