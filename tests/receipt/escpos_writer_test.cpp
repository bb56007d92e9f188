/*
 * Checks the ESC/POS bytes EscPosWriter produces, and how PrinterProfile reads its JSON document.
 * Before each piece of text the writer emits an absolute position (ESC $ nL nH, low byte first),
 * the justification (ESC a), bold (ESC E) and size (GS !) only when they change, then FS . and,
 * once a table is selected, ESC t. Columns lie on a 12-part grid taken from the profile's paper
 * dots and columns. takeBytes drains what was written, so each test compares only its own output.
 * Feeds, pictures and text count against a 10 m paper bound, and what is refused or fails leaves
 * the bytes and the style as they were.
 */
#include "receipt/esc_pos_writer.h"

#include <algorithm>
#include <array>
#include <functional>
#include <stdexcept>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "hex_bytes.h"

namespace printchannel {
namespace {

using test::hex;
using test::hexOf;
using test::toHex;
using testing::StrEq;
using testing::ThrowsMessage;

// A profile of our own, so that the writer's bytes do not depend on the shipped one.
const PrinterProfile& testProfile() {
    // Table 0 is CP437 and 17 is CP866, so selecting "CP866" sends ESC t 11. The profile is parsed
    // once and outlives every writer built on it.
    static const PrinterProfile profile = PrinterProfile::fromJson(
        R"({"profiles": {"default": {"codePages": {"0": "CP437", "17": "CP866"}}}})");
    return profile;
}

// Repeats text cyclically up to count bytes: ("0123456789", 100) gives ten copies. The text must
// not be empty, since its size is the divisor.
std::string bytesOf(std::string_view text, std::size_t count) {
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i)
        bytes += text[i % text.size()];
    return bytes;
}

// Unless a test changes the profile, a line has 48 columns on 576 dots, and a full-width column
// holds 47 characters.
class EscPosWriterTest : public testing::Test {
protected:
    // Writer with the code table selected and its ESC t taken off.
    EscPosWriter writer{testProfile()};
    // Every fixture test starts with CP866 selected and the selection's bytes already drained. The
    // writer still repeats ESC t 11 before each piece of text it writes.
    void SetUp() override {
        writer.selectCodeTable("CP866");
        ASSERT_EQ(toHex(writer.takeBytes()), "1B 74 11");
    }
    // Takes the bytes written so far; the next take sees only what is written after it. Tests also
    // call it just to drop set-up output.
    std::string take() { return toHex(writer.takeBytes()); }
    // Wraps the braced list as the span columnRow takes.
    void row(std::initializer_list<PrintColumn> columns) {
        writer.columnRow(std::span<const PrintColumn>(columns.begin(), columns.size()));
    }
};

// The title line left bold on. The row's first column therefore sends ESC E 00. The right column
// starts at 0x022E = 558: one 12-dot character ending at 570.
TEST_F(EscPosWriterTest, TwoColumnRowAfterABoldRow) {
    writer.textLine("Title", {.bold = true});
    take();
    const auto left = hex("'Table'");
    const auto right = hex("'7'");
    row({PrintColumn(left, 6), PrintColumn(right, 6, {.align = ColumnAlign::right})});
    EXPECT_EQ(take(), hexOf("1B 24 00 00 1B 45 00 1C 2E 1B 74 11 'Table'"
                            " 1B 24 2E 02 1B 61 32 1C 2E 1B 74 11 '7' 0A"));
}

// Each case calls a writer member through a pointer and checks the bytes of that call alone.
// paperFeed writes nothing outside 0..255, and lineFeeds writes nothing for zero or fewer.
TEST_F(EscPosWriterTest, FeedsAndCut) {
    const struct {
        void (EscPosWriter::*operation)(int);
        int n;
        const char* expected;
    } cases[] = {
        {&EscPosWriter::paperFeed, 0, "1B 64 00"}, {&EscPosWriter::paperFeed, 255, "1B 64 FF"},
        {&EscPosWriter::paperFeed, 256, ""},       {&EscPosWriter::paperFeed, -1, ""},
        {&EscPosWriter::lineFeeds, 0, ""},         {&EscPosWriter::lineFeeds, -3, ""},
        {&EscPosWriter::lineFeeds, 3, "0A 0A 0A"},
    };
    for (const auto& c : cases) {
        (writer.*c.operation)(c.n);
        EXPECT_EQ(take(), hexOf(c.expected)) << c.n;
    }
    // The cut feeds five lines, then sends GS V 48.
    writer.paperCut();
    EXPECT_EQ(take(), hexOf("0A 0A 0A 0A 0A 1D 56 30"));
}

// One receipt takes at most 10 m of paper (80,000 dots, 34 a line): what would go past that is
// refused before any of it is written, the feed or picture that would cross the bound included.
TEST(EscPosWriter, AtMostTenMetresOfPaper) {
    // 8 dots wide and 33 rows tall: one row more than what is left.
    const RasterImage band = RasterImage::blank(8, 33);
    const struct {
        const char* name;
        std::function<void(EscPosWriter&)> last;
        // 2352 × 34 = 79,968 dots leaves 32 dots below 80,000. So ESC d 0 and a 32-row picture
        // fit. A 34-dot line, ESC d 1 and the cut with its five feeds do not.
        bool fits;  // after 2352 lines (79,968 dots)
    } cases[] = {
        {"one more line", [](EscPosWriter& w) { w.lineFeeds(1); }, false},
        {"a text line", [](EscPosWriter& w) { w.textLine("x"); }, false},
        {"ESC d 0", [](EscPosWriter& w) { w.paperFeed(0); }, true},
        {"ESC d 1", [](EscPosWriter& w) { w.paperFeed(1); }, false},
        {"32 rows of picture", [](EscPosWriter& w) { w.rasterImage(RasterImage::blank(8, 32)); },
         true},
        {"33 rows of picture", [&](EscPosWriter& w) { w.rasterImage(band); }, false},
        {"the cut", [](EscPosWriter& w) { w.paperCut(); }, false},
    };
    // A fresh writer for each case, so a refused operation cannot affect the next one.
    for (const auto& c : cases) {
        EscPosWriter writer(testProfile());
        writer.lineFeeds(2352);
        ASSERT_EQ(writer.paperLength(), 79'968);
        // Kept to show that a refused operation adds no byte at all, not even part of its output.
        const std::size_t written = writer.bytes().size();
        if (c.fits) {
            EXPECT_NO_THROW(c.last(writer)) << c.name;
            continue;
        }
        // ReceiptTooLong carries the same message whatever the operation that crossed the bound.
        EXPECT_THAT([&] { c.last(writer); },
                    ThrowsMessage<ReceiptTooLong>(
                        StrEq("The receipt is too long: it would take more than 10 m of paper.")))
            << c.name;
        EXPECT_EQ(writer.bytes().size(), written) << c.name;
        EXPECT_EQ(writer.paperLength(), 79'968) << c.name;
    }
}

// The second identical line repeats only the position, FS . and ESC t. The rule goes back to left
// and not bold, and prints 48 dashes, one for each column.
TEST_F(EscPosWriterTest, StyleCommandsOnlyOnChange) {
    writer.textLine("Name", {.bold = true, .align = ColumnAlign::center});
    writer.textLine("Name", {.bold = true, .align = ColumnAlign::center});
    EXPECT_EQ(take(), hexOf("1B 24 00 00 1B 61 31 1B 45 01 1C 2E 1B 74 11 'Name' 0A"
                            " 1B 24 00 00 1C 2E 1B 74 11 'Name' 0A"));
    writer.ruleLine();
    EXPECT_EQ(take(), hexOf("1B 24 00 00 1B 61 30 1B 45 00 1C 2E 1B 74 11"
                            " '------------------------------------------------' 0A"));
    // After the rule the writer's style is the default again, so the next line starts from plain
    // text.
    EXPECT_EQ(writer.currentStyle(), PrintStyle{});
}

// With no table selected, no ESC t comes after FS . ; only the style that changed is sent.
TEST(EscPosWriter, NoCodeTableBeforeItIsSelected) {
    EscPosWriter writer(testProfile());
    writer.textLine("a", {.align = ColumnAlign::right});
    EXPECT_EQ(toHex(writer.takeBytes()), hexOf("1B 24 00 00 1B 61 32 1C 2E 'a' 0A"));
}

// 58 mm paper, 32 columns: boundary k on column round(k × 32 / 12).
const PrinterProfile& narrowProfile() {
    // 384 dots and 32 columns, matching 58 mm paper.
    static const PrinterProfile profile("narrow", {{17, "CP866"}}, 384, 32);
    return profile;
}

// A profile of one's own: 32 columns on 80 mm paper. Its grid is 32 columns from the left margin.
const PrinterProfile& wideNarrowProfile() {
    // 576 dots of paper but a grid of only 32 columns, so rows and rules stop at dot 384 as on the
    // narrow profile.
    static const PrinterProfile profile("wide32", {{17, "CP866"}}, 576, 32);
    return profile;
}

// Boundary k starts at 12 dots times its column minus one, and boundary 0 at 0: for 48 columns,
// 48k − 1. A span holds one character fewer than its columns. The full width of 48 holds 47, six
// parts (24 columns) hold 23, three parts 11. On 32 columns, parts 6 to 9 span columns 16 to 24
// and hold 7.
TEST(EscPosWriter, Geometry) {
    const struct {
        const PrinterProfile& profile;
        std::array<int, 13> starts;
        int full, half, rightHalf, thirdQuarter, lastQuarter;  // capacities
    } cases[] = {
        {testProfile(),
         {0, 47, 95, 143, 191, 239, 287, 335, 383, 431, 479, 527, 575},
         47,
         23,
         23,
         11,
         11},
        // columns 0 3 5 8 11 13 16 19 21 24 27 29 32, 12 dots each
        {narrowProfile(),
         {0, 35, 59, 95, 131, 155, 191, 227, 251, 287, 323, 347, 383},
         31,
         15,
         15,
         7,
         7},
        // the same columns, whatever the paper
        {wideNarrowProfile(),
         {0, 35, 59, 95, 131, 155, 191, 227, 251, 287, 323, 347, 383},
         31,
         15,
         15,
         7,
         7},
    };
    for (const auto& c : cases) {
        // Adds the profile's name to every failure inside this case.
        SCOPED_TRACE(c.profile.name());
        // Geometry is read from a const writer, so columnStart and columnCapacity write nothing.
        const EscPosWriter writer(c.profile);
        for (int k = 0; k <= 12; ++k) {
            EXPECT_EQ(writer.columnStart(k), c.starts[static_cast<std::size_t>(k)]) << k;
        }
        EXPECT_EQ(writer.columnCapacity(0, 12), c.full);
        EXPECT_EQ(writer.columnCapacity(0, 6), c.half);
        EXPECT_EQ(writer.columnCapacity(6, 6), c.rightHalf);
        EXPECT_EQ(writer.columnCapacity(6, 3), c.thirdQuarter);
        EXPECT_EQ(writer.columnCapacity(9, 3), c.lastQuarter);
    }
}

// On 32 columns a right-aligned '7' starts at 0x016E = 366 and ends at 378, six dots short of 384.
// The three-column row resends ESC a 30, because the row before ended right-aligned.
TEST(EscPosWriter, NarrowPaperRowsAndRule) {
    EscPosWriter writer(narrowProfile());
    writer.selectCodeTable("CP866");
    const auto left = hex("'Table'");
    const auto right = hex("'7'");
    const auto center = hex("'2x3.5'");
    const PrintColumn two[] = {PrintColumn(left, 6),
                               PrintColumn(right, 6, {.align = ColumnAlign::right})};
    writer.columnRow(two);
    // The centred text: (191 + 282) / 2 − 30 = 206.5, rounded to 207.
    const PrintColumn three[] = {PrintColumn(left, 6),
                                 PrintColumn(center, 3, {.align = ColumnAlign::center}),
                                 PrintColumn(right, 3, {.align = ColumnAlign::right})};
    writer.columnRow(three);
    writer.ruleLine();
    EXPECT_EQ(toHex(writer.takeBytes()), hexOf("1B 74 11 1B 24 00 00 1C 2E 1B 74 11 'Table'"
                                               " 1B 24 6E 01 1B 61 32 1C 2E 1B 74 11 '7' 0A"
                                               " 1B 24 00 00 1B 61 30 1C 2E 1B 74 11 'Table'"
                                               " 1B 24 CF 00 1B 61 31 1C 2E 1B 74 11 '2x3.5'"
                                               " 1B 24 6E 01 1B 61 32 1C 2E 1B 74 11 '7' 0A"
                                               " 1B 24 00 00 1B 61 30 1C 2E 1B 74 11 '" +
                                               std::string(32, '-') + "' 0A"));
}

// Six parts of 32 columns hold 15 characters, so the first line takes 15 'a's and the next the
// other 5. On that second line the right column has no text left and stands at its end, 0x017A =
// 378.
TEST(EscPosWriter, NarrowPaperWrapsAtItsCapacity) {
    EscPosWriter writer(narrowProfile());
    const auto text = hex("'" + std::string(20, 'a') + "'");
    const auto seven = hex("'7'");
    const PrintColumn row[] = {PrintColumn(text, 6),
                               PrintColumn(seven, 6, {.align = ColumnAlign::right})};
    writer.columnRow(row);
    EXPECT_EQ(toHex(writer.takeBytes()),
              hexOf("1B 24 00 00 1C 2E '" + std::string(15, 'a') +
                    "' 1B 24 6E 01 1B 61 32 1C 2E '7' 0A"
                    " 1B 24 00 00 1B 61 30 1C 2E 'aaaaa' 1B 24 7A 01 1B 61 32 1C 2E 0A"));
}

// A grid narrower than the paper places rows, rules and text lines where 58 mm paper has them:
// a centred or right-aligned line is placed on the grid by its dot rather than justified on the
// paper.
TEST(EscPosWriter, GridNarrowerThanThePaperLiesAtItsLeft) {
    // Writes the same row, rule and two justified lines with a given profile, so the two grids can
    // be compared byte for byte.
    const auto write = [](const PrinterProfile& profile) {
        EscPosWriter writer(profile);
        const auto left = hex("'Table'");
        const auto right = hex("'7'");
        const PrintColumn two[] = {PrintColumn(left, 6),
                                   PrintColumn(right, 6, {.align = ColumnAlign::right})};
        writer.columnRow(two);
        writer.ruleLine();
        EncodedText name;
        name.bytes = hex("'Cafe Baku'");
        writer.textLines(name, {.align = ColumnAlign::center});
        writer.textLines(name, {.align = ColumnAlign::right});
        return toHex(writer.takeBytes());
    };
    // The row and rule are the same on both profiles, since both grids have 32 columns.
    const std::string rows = "1B 24 00 00 1C 2E 'Table' 1B 24 6E 01 1B 61 32 1C 2E '7' 0A"
                             " 1B 24 00 00 1B 61 30 1C 2E '" + std::string(32, '-') + "' 0A";
    // 9 characters on 384 dots: centred from 138, right-aligned from 276.
    EXPECT_EQ(write(wideNarrowProfile()),
              hexOf(rows + " 1B 24 8A 00 1C 2E 'Cafe Baku' 0A 1B 24 14 01 1C 2E 'Cafe Baku' 0A"));
    // Where the grid is the paper, the printer's justification places them.
    EXPECT_EQ(write(narrowProfile()),
              hexOf(rows + " 1B 24 00 00 1B 61 31 1C 2E 'Cafe Baku' 0A"
                           " 1B 24 00 00 1B 61 32 1C 2E 'Cafe Baku' 0A"));
}

// Texts break between words: a line ends at the last blank that keeps it within its place, and
// the blanks there are dropped; only a word longer than the place is cut. 11 characters a line.
TEST(EscPosWriter, TextsBreakBetweenWords) {
    // 144 dots and 12 columns: a full-width column holds 11 characters. The cases show the rules.
    // Runs of blanks at a break are dropped. A word of exactly 11 fits, and the blank after it is
    // dropped. Only a longer word is cut at 11. Leading blanks stay. A trailing blank on the last
    // line stays.
    static const PrinterProfile tiny("tiny", {{17, "CP866"}}, 144, 12);
    const struct {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"Tea with lemon", {"Tea with", "lemon"}},
        {"Tea with   lemon", {"Tea with", "lemon"}},
        {"abcdefghijk lemon", {"abcdefghijk", "lemon"}},  // the blank right after a full line
        {"ab cdefghijklmnopq", {"ab", "cdefghijklm", "nopq"}},
        {"16.12.2026 20:15", {"16.12.2026", "20:15"}},
        {"  indented text", {"  indented", "text"}},
        {"trailing blank ", {"trailing", "blank "}},
    };
    for (const auto& c : cases) {
        EscPosWriter writer(tiny);
        const auto text = hex(std::string("'") + c.text + "'");
        const PrintColumn column(text, 12);
        // One column across the whole line, so each expected line starts at dot 0.
        writer.columnRow(std::span(&column, 1));
        std::string expected;
        for (const std::string& line : c.lines)
            expected += " 1B 24 00 00 1C 2E '" + line + "' 0A";
        EXPECT_EQ(toHex(writer.takeBytes()), hexOf(expected)) << c.text;
    }
}

// A row that starts with a right-aligned column is placed by its dots on a left-justified line.
TEST_F(EscPosWriterTest, RowThatStartsRightAligned) {
    // This row ends right-aligned. The next row's lone right column is then sent with ESC a 30 and
    // placed at 378 by position alone.
    const auto value = hex("'16.12.2026 20:15'");
    row({PrintColumn(value, 6), PrintColumn(value, 6, {.align = ColumnAlign::right})});
    take();
    row({PrintColumn(value, 12, {.align = ColumnAlign::right})});
    // 16 characters end at 570: 378 (01 7A).
    EXPECT_EQ(take(), hexOf("1B 24 7A 01 1B 61 30 1C 2E 1B 74 11 '16.12.2026 20:15' 0A"));
}

// Double width and height (GS ! 11) and double height alone (GS ! 01), sent when the size
// changes; a line of double-width characters holds half as many. An indent places every line.
TEST_F(EscPosWriterTest, TextLinesInDoubleSizesAndIndented) {
    // A double-width line holds half as many characters: 23 instead of 47. So the 25-character
    // order breaks after "table" (18). Its second line repeats no GS ! . The second "3 x Plov"
    // sends no size, since it is unchanged.
    EncodedText order;
    order.bytes = hex("'Order A-1042 table twelve'");
    writer.textLines(order, {.doubleWidth = true, .doubleHeight = true});
    EncodedText item;
    item.bytes = hex("'3 x Plov'");
    writer.textLines(item, {.doubleHeight = true});
    writer.textLines(item, {.doubleHeight = true});
    EncodedText note;
    note.bytes = hex("'no onions please, and no garlic either in the sauce'");
    // An indent of 2 starts every line of the note at 24 dots (0x18) and takes two characters from
    // the line. The first line holds 45 characters and ends at "the". GS ! 00 is sent because the
    // size goes back to normal.
    writer.textLines(note, {.bold = true}, 2);
    writer.ruleLine();
    EXPECT_EQ(take(), hexOf("1B 24 00 00 1D 21 11 1C 2E 1B 74 11 'Order A-1042 table' 0A"
                            " 1B 24 00 00 1C 2E 1B 74 11 'twelve' 0A"
                            " 1B 24 00 00 1D 21 01 1C 2E 1B 74 11 '3 x Plov' 0A"
                            " 1B 24 00 00 1C 2E 1B 74 11 '3 x Plov' 0A"
                            " 1B 24 18 00 1B 45 01 1D 21 00 1C 2E 1B 74 11"
                            " 'no onions please, and no garlic either in the' 0A"
                            " 1B 24 18 00 1C 2E 1B 74 11 'sauce' 0A"
                            " 1B 24 00 00 1B 45 00 1C 2E 1B 74 11 '" +
                            std::string(48, '-') + "' 0A"));
    EXPECT_EQ(writer.currentStyle(), PrintStyle{});
}

// A text whose characters come from several code tables: each piece of it selects the table in
// force where it starts, and switches inside only where its next character needs another.
TEST_F(EscPosWriterTest, CodeTableSwitchesFollowTheTextAcrossLines) {
    // Each switch is {byte offset, table number}: table 13 from byte 22, table 17 from byte 24.
    // With 23 characters to a line, the first line ends after one 0x9E. The second line starts by
    // selecting 13, the table in force at its first byte, and switches to 17 before E0. Its empty
    // right column stands at 0x023A = 570.
    EncodedText text;
    text.bytes = hex("'" + std::string(22, 'a') + "' 9E 9E E0 E0");
    text.switches = {{22, 13}, {24, 17}};
    const auto seven = hex("'7'");
    const PrintColumn row[] = {PrintColumn(text, 6),
                               PrintColumn(seven, 6, {.align = ColumnAlign::right})};
    writer.columnRow(row);
    EXPECT_EQ(take(), hexOf("1B 24 00 00 1C 2E 1B 74 0D '" + std::string(22, 'a') +
                            "' 9E"
                            " 1B 24 2E 02 1B 61 32 1C 2E 1B 74 11 '7' 0A"
                            " 1B 24 00 00 1B 61 30 1C 2E 1B 74 0D 9E 1B 74 11 E0 E0"
                            " 1B 24 3A 02 1B 61 32 1C 2E 1B 74 11 0A"));

    // A text that is ASCII up to its first switch starts in that switch's table.
    text.bytes = hex("'ab' 9E");
    // No switch before byte 2, so the line opens with ESC t 0D rather than the fixture's CP866.
    text.switches = {{2, 13}};
    // encodedTextLine sends ESC a 30, since the row before ended right-aligned.
    writer.encodedTextLine(text);
    EXPECT_EQ(take(), hexOf("1B 24 00 00 1B 61 30 1C 2E 1B 74 0D 'ab' 9E 0A"));
}

// Each profile text is inserted as profile 'p' of a document. A line must hold 12 characters of at
// least 12 dots: 384 dots over 48 columns gives 8, and 8 columns is too few. The second message
// shows that a missing "paperDots" is taken as 576.
TEST(PrinterProfile, BadPaperOrEncoding) {
    const struct {
        const char* profile;
        const char* message;
    } cases[] = {
        {R"({"codePages": {"17": "CP866"}, "paperDots": 384, "columns": 48})",
         "The printer profile 'p' has \"columns\" 48 on \"paperDots\" 384: a line holds 12 or more "
         "characters of 12 dots"},
        {R"({"codePages": {"17": "CP866"}, "columns": 8})",
         "The printer profile 'p' has \"columns\" 8 on \"paperDots\" 576: a line holds 12 or more "
         "characters of 12 dots"},
        {R"({"codePages": {"17": "CP866"}, "paperDots": "576"})",
         "The printer profile 'p' has a \"paperDots\" that is not a whole number from 1 to 65535"},
        {R"({"codePages": {"17": "CP866"}, "columns": 0})",
         "The printer profile 'p' has a \"columns\" that is not a whole number from 1 to 65535"},
        {R"({"codePages": {"17": "CP866"}, "encoding": "utf8"})",
         "The printer profile 'p' has an \"encoding\" other than \"single\" or \"auto\""},
        {R"({"codePages": {"17": "CP866", "99": "CP999"}, "encoding": "auto"})",
         "The printer profile 'p' encodes automatically but has no table of code page 'CP999'"},
        {R"(["CP866"])", "The printer profile 'p' is not an object"},
    };
    for (const auto& c : cases) {
        const std::string document = std::string(R"({"profiles": {"p": )") + c.profile + "}}";
        EXPECT_THAT([&] { PrinterProfile::fromJson(document, "p"); },
                    ThrowsMessage<PrinterProfileError>(StrEq(c.message)))
            << c.profile;
    }
    // A single-table profile may name code pages that have no table: it only sends their numbers.
    EXPECT_EQ(PrinterProfile::fromJson(
                  R"({"profiles": {"p": {"codePages": {"17": "CP866", "99": "CP999"}}}})", "p")
                  .codePageNumber("CP999"),
              99);
}

TEST_F(EscPosWriterTest, PositionsInsideColumns) {
    const auto five = hex("'2x3.5'");
    const std::vector<std::uint8_t> none;
    const PrintStyle center{.align = ColumnAlign::center};
    const PrintStyle right{.align = ColumnAlign::right};
    // 356.5 - 30 = 326.5 rounds away from zero to 327 (01 47); empty columns sit at 357 and 570;
    // five bytes right-aligned end at 570: 510 (01 FE).
    row({PrintColumn(none, 6), PrintColumn(five, 3, center), PrintColumn(none, 3, right)});
    row({PrintColumn(none, 6), PrintColumn(none, 3, center), PrintColumn(five, 3, right)});
    // The empty first columns still write their position, FS . and table before the next column,
    // so every column of a row is placed.
    EXPECT_EQ(take(), hexOf("1B 24 00 00 1C 2E 1B 74 11"
                            " 1B 24 47 01 1B 61 31 1C 2E 1B 74 11 '2x3.5'"
                            " 1B 24 3A 02 1B 61 32 1C 2E 1B 74 11 0A"
                            " 1B 24 00 00 1B 61 30 1C 2E 1B 74 11"
                            " 1B 24 65 01 1B 61 31 1C 2E 1B 74 11"
                            " 1B 24 FE 01 1B 61 32 1C 2E 1B 74 11 '2x3.5' 0A"));
}

// A six-part column holds 23 characters, so 'x' onwards goes to a second line. On that line the
// right column is empty and sits at 570 (02 3A).
TEST_F(EscPosWriterTest, LongTextContinuesOnNextLines) {
    const auto thirty = hex("'abcdefghijklmnopqrstuvwxyz0123'");
    const auto right = hex("'9.00'");
    row({PrintColumn(thirty, 6), PrintColumn(right, 6, {.align = ColumnAlign::right})});
    // 9.00 ends at 570: 570 - 48 = 522 (02 0A).
    EXPECT_EQ(take(), hexOf("1B 24 00 00 1C 2E 1B 74 11 'abcdefghijklmnopqrstuvw'"
                            " 1B 24 0A 02 1B 61 32 1C 2E 1B 74 11 '9.00' 0A"
                            " 1B 24 00 00 1B 61 30 1C 2E 1B 74 11 'xyz0123'"
                            " 1B 24 3A 02 1B 61 32 1C 2E 1B 74 11 0A"));

    const std::string hundred = bytesOf("0123456789", 100);
    const std::vector<std::uint8_t> full(hundred.begin(), hundred.end());
    // 100 bytes across the full width print as lines of 47, 47 and 6.
    row({PrintColumn(full, 12)});
    // The row before ended right-aligned.
    EXPECT_EQ(take(),
              hexOf("1B 24 00 00 1B 61 30 1C 2E 1B 74 11 '" + hundred.substr(0, 47) + "' 0A" +
                    " 1B 24 00 00 1C 2E 1B 74 11 '" + hundred.substr(47, 47) + "' 0A" +
                    " 1B 24 00 00 1C 2E 1B 74 11 '" + hundred.substr(94) + "' 0A"));
}

// The 0A and 1B go out as text inside the column. The empty right column is placed at 0x011F =
// 287, the start of part 6.
TEST_F(EscPosWriterTest, TextBytesAreNotInspected) {
    // 25 bytes with a 0A and a 1B: each counts as one byte of the 23 that fit.
    const auto bytes = hex("'abcdefghij' 0A 1B 'klmnopqrstuvw'");
    const std::vector<std::uint8_t> none;
    row({PrintColumn(bytes, 6), PrintColumn(none, 6)});
    EXPECT_EQ(take(), hexOf("1B 24 00 00 1C 2E 1B 74 11 'abcdefghij' 0A 1B 'klmnopqrstu'"
                            " 1B 24 1F 01 1C 2E 1B 74 11 0A"
                            " 1B 24 00 00 1C 2E 1B 74 11 'vw'"
                            " 1B 24 1F 01 1C 2E 1B 74 11 0A"));
}

// Text in Latin-1 is sent as its bytes, and a few signs are replaced: ’ and ´ by 27, » by 22, • by
// 2E. Text outside Latin-1, or broken UTF-8, throws before anything is written, and the bold it
// asked for is not applied.
TEST_F(EscPosWriterTest, TextLineEncodesLatin1) {
    writer.textLine("Café ’´»• ÿ");
    EXPECT_EQ(take(), hexOf("1B 24 00 00 1C 2E 1B 74 11 'Caf' E9 20 27 27 22 2E 20 FF 0A"));
    for (const char* text : {"Şəki", "Ресторан", "3 ₼", "😀", "\xC3"}) {
        EXPECT_THAT([&] { writer.textLine(text, {.bold = true}); },
                    ThrowsMessage<std::invalid_argument>(StrEq("Contains invalid characters.")))
            << text;
        EXPECT_EQ(take(), "") << text;
        EXPECT_EQ(writer.currentStyle(), PrintStyle{});
    }
}

// A column is 1 to 12 parts wide, and a row's widths must add up to exactly 12. An empty row is
// refused too, and no refused row writes anything.
TEST_F(EscPosWriterTest, RefusesBadWidths) {
    const std::vector<std::uint8_t> none;
    for (int width : {0, 13, -1}) {
        EXPECT_THAT(
            [&] { PrintColumn(none, width); },
            ThrowsMessage<std::invalid_argument>(StrEq("Column width must be between 1..12")));
    }
    const auto total =
        ThrowsMessage<std::invalid_argument>(StrEq("Total columns width must be equal to 12"));
    EXPECT_THAT([&] { row({PrintColumn(none, 6), PrintColumn(none, 5)}); }, total);
    EXPECT_THAT([&] { row({PrintColumn(none, 12), PrintColumn(none, 1)}); }, total);
    EXPECT_THAT([&] { writer.columnRow({}); }, total);
    EXPECT_EQ(take(), "");
}

// loadDefault returns the same object on every call, so references to it stay valid.
TEST(PrinterProfile, ShippedDefaultSelectsCp866As17) {
    const auto& profile = PrinterProfile::loadDefault();
    EXPECT_EQ(profile.codePageNumber("CP866"), 17);
    EXPECT_EQ(profile.codePageNumber("CP437"), 0);
    EXPECT_EQ(&profile, &PrinterProfile::loadDefault());
}

// The first entry with a name wins: "X" gives 19, not 3. Names are matched with case, so "x" is
// unknown. Without a profile name the "default" profile is read; with one, only that profile is
// read.
TEST(PrinterProfile, FirstCodePageOfANameInDocumentOrder) {
    const auto profile = PrinterProfile::fromJson(
        R"({"profiles": {"default": {"vendor": "v", "name": "n", "description": "d",
            "codePages": {"19": "X", "2": "Y", "3": "X"}},
            "other": {"codePages": {"7": "X"}}}})");
    EXPECT_EQ(profile.codePageNumber("X"), 19);
    EXPECT_EQ(profile.codePageNumber("Y"), 2);
    EXPECT_THAT(
        [&] { profile.codePageNumber("x"); },
        ThrowsMessage<PrinterProfileError>(StrEq("Code Page 'x' isn't defined for this profile")));
    EXPECT_EQ(
        PrinterProfile::fromJson(R"({"profiles": {"other": {"codePages": {"7": "X"}}}})", "other")
            .codePages(),
        (std::vector<CodePage>{{7, "X"}}));
}

// Each malformed document throws a PrinterProfileError naming what is wrong. JSON that does not
// parse passes nlohmann's parse_error through.
TEST(PrinterProfile, BrokenDocuments) {
    const struct {
        const char* document;
        const char* message;
    } cases[] = {
        {R"({"profiles": {"epson": {"codePages": {"17": "CP866"}}}})",
         "The printer profile 'default' does not exist"},
        {R"({"profiles": []})", "The printer capabilities hold no \"profiles\" object"},
        {R"([1])", "The printer capabilities hold no \"profiles\" object"},
        {R"({"profiles": {"default": {"codePages": {}}}})",
         "The printer profile 'default' has no code pages: its \"codePages\" is missing or empty"},
        {R"({"profiles": {"default": {"vendor": "v"}}})",
         "The printer profile 'default' has no code pages: its \"codePages\" is missing or empty"},
        {R"({"profiles": {"default": {"codePages": {"256": "X"}}}})",
         "The printer profile 'default' has the code page number '256' in \"codePages\", which "
         "is not a number from 0 to 255"},
        {R"({"profiles": {"default": {"codePages": {"1a": "X"}}}})",
         "The printer profile 'default' has the code page number '1a' in \"codePages\", which "
         "is not a number from 0 to 255"},
        {R"({"profiles": {"default": {"codePages": {"1": 5}}}})",
         "The printer profile 'default' names code page 1 in \"codePages\" with something other "
         "than a text"},
    };
    for (const auto& c : cases) {
        EXPECT_THAT([&] { PrinterProfile::fromJson(c.document); },
                    ThrowsMessage<PrinterProfileError>(StrEq(c.message)))
            << c.document;
    }
    EXPECT_THROW(PrinterProfile::fromJson("{\"profiles\": "), nlohmann::json::parse_error);
}

// A picture whose row y is all bytes y, so that the bands show which rows they carry.
RasterImage numberedRows(int width, int height) {
    RasterImage image = RasterImage::blank(width, height);
    for (int y = 0; y < height; ++y)
        std::fill_n(image.rows.begin() + y * image.rowBytes(), image.rowBytes(),
                    static_cast<std::uint8_t>(y));
    return image;
}

// The hex of rows from..from+count−1 of the image, in the form a band's data must take.
std::string rowsHex(const RasterImage& image, int from, int count) {
    return toHex(std::vector<std::uint8_t>(image.rows.begin() + from * image.rowBytes(),
                                           image.rows.begin() + (from + count) * image.rowBytes()));
}

// A picture goes out in bands of at most 24 rows, each with its own GS v 0 header. xL xH is the
// bytes per row (width / 8: 576 gives 0x48), and yL yH is the rows in the band. 50 rows send bands
// of 24, 24 and 2.
TEST_F(EscPosWriterTest, RasterImageGoesInBandsOf24Rows) {
    const struct {
        int width, height;
        std::vector<std::string> headers;  // GS v 0 0 xL xH yL yH of each band
    } cases[] = {
        {8, 1, {"1D 76 30 00 01 00 01 00"}},
        {16, 24, {"1D 76 30 00 02 00 18 00"}},
        {16, 50, {"1D 76 30 00 02 00 18 00", "1D 76 30 00 02 00 18 00", "1D 76 30 00 02 00 02 00"}},
        {576, 25, {"1D 76 30 00 48 00 18 00", "1D 76 30 00 48 00 01 00"}},
    };
    for (const auto& c : cases) {
        const RasterImage image = numberedRows(c.width, c.height);
        writer.rasterImage(image);
        std::string expected;
        for (std::size_t band = 0; band < c.headers.size(); ++band) {
            const int top = static_cast<int>(band) * 24;
            expected += (band ? " " : "") + c.headers[band] + " " +
                        rowsHex(image, top, std::min(24, c.height - top));
        }
        EXPECT_EQ(take(), expected) << c.width << " x " << c.height;
    }
}

// Before the picture only ESC a 30 is sent, with no position, so it starts at the left margin. The
// next centred line then sends ESC a 31 again.
TEST_F(EscPosWriterTest, RasterImageStartsAtTheLeftMargin) {
    writer.textLine("Cafe", {.align = ColumnAlign::center});
    take();
    writer.rasterImage(numberedRows(8, 2));
    EXPECT_EQ(take(), "1B 61 30 1D 76 30 00 01 00 02 00 00 01");
    writer.textLine("Cafe", {.align = ColumnAlign::center});
    EXPECT_EQ(take(), hexOf("1B 24 00 00 1B 61 31 1C 2E 1B 74 11 'Cafe' 0A"));
}

// Width 584 is wider than the 576 dots of paper, and one missing byte of rows no longer matches
// height × rowBytes; each throws. A picture of zero rows writes nothing.
TEST_F(EscPosWriterTest, RasterImageWiderThanThePaperWritesNothing) {
    EXPECT_THROW(writer.rasterImage(numberedRows(584, 1)), std::invalid_argument);
    RasterImage short_ = numberedRows(16, 3);
    short_.rows.pop_back();  // a header that would not match its data
    EXPECT_THROW(writer.rasterImage(short_), std::invalid_argument);
    writer.rasterImage(RasterImage::blank(16, 0));
    EXPECT_EQ(take(), "");
}

TEST_F(EscPosWriterTest, NativeQrCodeSequence) {
    const auto data = hex("'AB'");
    writer.nativeQrCode(data, 6);
    EXPECT_EQ(take(), hexOf("1B 61 31"                         // centred
                            " 1D 28 6B 04 00 31 41 32 00"      // model 2
                            " 1D 28 6B 03 00 31 43 06"         // module of 6 dots
                            " 1D 28 6B 03 00 31 45 31"         // error correction M
                            " 1D 28 6B 05 00 31 50 30 'AB'"    // store the data
                            " 1D 28 6B 03 00 31 51 30"));      // print it
    // The store command counts cn, fn and m with the data: 300 + 3 = 0x012F.
    const std::vector<std::uint8_t> long_(300, 'x');
    writer.nativeQrCode(long_, 16);
    const std::string bytes = take();
    EXPECT_NE(bytes.find("1D 28 6B 03 00 31 43 10 1D 28 6B 03 00 31 45 31 1D 28 6B 2F 01 31 50 30 78"),
              std::string::npos)
        << bytes;
}

// A module of 0 or 17 dots is refused. The store command's length is data + 3, so 0xFFFD bytes
// would need 0x10000, one more than two bytes hold. Every refusal writes nothing.
TEST_F(EscPosWriterTest, NativeQrCodeRefusesWhatThePrinterCannotTake) {
    const auto data = hex("'AB'");
    EXPECT_THROW(writer.nativeQrCode(data, 0), std::invalid_argument);
    EXPECT_THROW(writer.nativeQrCode(data, 17), std::invalid_argument);
    const std::vector<std::uint8_t> tooLong(0xFFFF - 2, 'x');
    EXPECT_THROW(writer.nativeQrCode(tooLong, 3), std::invalid_argument);
    EXPECT_EQ(take(), "");
}

// Selecting a page the profile lacks throws before anything is written.
TEST(EscPosWriter, UnknownCodePageWritesNothing) {
    const auto profile =
        PrinterProfile::fromJson(R"({"profiles": {"default": {"codePages": {"0": "CP437"}}}})");
    EscPosWriter writer(profile);
    EXPECT_THAT([&] { writer.selectCodeTable("CP866"); },
                ThrowsMessage<PrinterProfileError>(
                    StrEq("Code Page 'CP866' isn't defined for this profile")));
    EXPECT_TRUE(writer.bytes().empty());
}

}  // namespace
}  // namespace printchannel
