#include "receipt/receipt_formatter.h"

#include <functional>
#include <stdexcept>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "hex_bytes.h"

namespace printchannel {
namespace {

using test::hexOf;
using test::toHex;
using testing::StrEq;
using testing::ThrowsMessage;

// FS . and ESC t 17, in front of every text once the code table is selected.
const std::string S = " 1C 2E 1B 74 11 ";

class ReceiptFormatterTest : public testing::Test {
protected:
    ReceiptFormatter formatter = ReceiptFormatter::create();
    void SetUp() override { formatter.writer().selectCodeTable("CP866"); }
    std::string take() {
        auto bytes = formatter.writer().takeBytes();
        bytes.erase(
            bytes.begin(),
            bytes.begin() + (bytes.size() >= 3 && bytes[0] == 0x1B && bytes[1] == 't' ? 3 : 0));
        return toHex(bytes);
    }
};

TEST_F(ReceiptFormatterTest, BoldTitleEmitsEmphasisOnlyOnChange) {
    formatter.encodeSingleColumn("a");
    formatter.encodeBoldTitle("b");
    formatter.encodeBoldTitle("c");
    formatter.encodeSingleColumn("d", true);
    formatter.encodeSingleColumn("e");
    EXPECT_EQ(take(),
              hexOf("1B 24 00 00" + S + "'a' 0A 1B 24 00 00 1B 45 01" + S + "'b' 0A 1B 24 00 00" +
                    S + "'c' 0A 1B 24 00 00" + S + "'d' 0A 1B 24 00 00 1B 45 00" + S + "'e' 0A"));
}

TEST_F(ReceiptFormatterTest, ThreeColumnRowWithCyrillicAndManat) {
    // 2x3.50 (6 bytes) centred in (6, 3): 356.5 - 36 = 320.5, placed at 321 (01 41); 7.00AZN
    // (7 bytes) ends at 570: 486 (01 E6).
    formatter.encodeThreeColumnRow("Борщ", "2x3.50", "7.00₼");
    EXPECT_EQ(take(), hexOf("1B 24 00 00" + S + "81 AE E0 E9 1B 24 41 01 1B 61 31" + S +
                            "'2x3.50' 1B 24 E6 01 1B 61 32" + S + "'7.00AZN' 0A"));
}

TEST_F(ReceiptFormatterTest, ControlCharactersInTextsBecomeBlanks) {
    // A drawer kick (ESC p 0) and a cut (GS V 0) smuggled into texts.
    formatter.encodeTwoColumnRow(std::string("Note\x1bp0\0", 8), "\x1dV0\n\x7f");
    EXPECT_EQ(take(),
              hexOf("1B 24 00 00" + S + "'Note p0 ' 1B 24 FE 01 1B 61 32" + S + "' V0  ' 0A"));
    formatter.encodeTextLines("\tName\r", {.bold = true, .align = ColumnAlign::center});
    EXPECT_EQ(take(), hexOf("1B 24 00 00 1B 61 31 1B 45 01" + S + "' Name ' 0A"));
}

// On 58 mm paper a value that its column cannot hold on one line goes on a line of its own,
// right-aligned (ending at 378 dots), instead of being broken; so does the value of a title with
// a word longer than its half. An item's numbers that do not fit their quarters go under the name,
// two blanks apart.
TEST(ReceiptFormatter, ValuesThatDoNotFitGoOnALineOfTheirOwn) {
    const auto twoColumns = [](const char* left, const char* right) {
        return [=](ReceiptFormatter& f) { f.encodeTwoColumnRow(left, right); };
    };
    const auto threeColumns = [](const char* left, const char* center, const char* right) {
        return [=](ReceiptFormatter& f) { f.encodeThreeColumnRow(left, center, right); };
    };
    const struct {
        std::function<void(ReceiptFormatter&)> row;
        std::string bytes;
    } cases[] = {
        {twoColumns("Tarix", "16.12.2026 20:15"),
         "1B 24 00 00" + S + "'Tarix' 0A 1B 24 BA 00" + S + "'16.12.2026 20:15' 0A"},
        {twoColumns("Telefon", "+994 50"),
         "1B 24 00 00" + S + "'Telefon' 1B 24 26 01 1B 61 32" + S + "'+994 50' 0A"},
        // No line for an empty title.
        {twoColumns("", "Nizami kucesi 12, menzil 34"),
         "1B 24 36 00" + S + "'Nizami kucesi 12, menzil 34' 0A"},
        {twoColumns("Elektronpoctunvani", "a@b.az"),
         "1B 24 00 00" + S + "'Elektronpoctunvani' 0A 1B 24 32 01" + S + "'a@b.az' 0A"},
        {threeColumns("Plov with lamb", "3x8.50 ₼", "25.50 ₼"),
         "1B 24 00 00" + S + "'Plov with lamb' 0A 1B 24 7E 00" + S +
             "'3x8.50 AZN  25.50 AZN' 0A"},
        {threeColumns("Plov", "3x8.50", "25.50"),
         "1B 24 00 00" + S + "'Plov' 1B 24 C9 00 1B 61 31" + S + "'3x8.50' 1B 24 3E 01 1B 61 32" +
             S + "'25.50' 0A"},
    };
    for (const auto& c : cases) {
        ReceiptFormatter formatter(PrinterProfiles::builtIn().find("58mm"));
        formatter.writer().selectCodeTable("CP866");
        formatter.writer().takeBytes();
        c.row(formatter);
        EXPECT_EQ(toHex(formatter.writer().takeBytes()), hexOf(c.bytes)) << c.bytes;
    }
}

TEST_F(ReceiptFormatterTest, RowsWithBadWidthsAreRefused) {
    const ColumnSpec wide[] = {{ColumnAlign::left, "a", 13}};
    const ColumnSpec narrow[] = {{ColumnAlign::left, "a", 6}, {ColumnAlign::right, "b", 5}};
    EXPECT_THAT([&] { formatter.encodeRow(wide); },
                ThrowsMessage<std::invalid_argument>(StrEq("Column width must be between 1..12")));
    EXPECT_THAT(
        [&] { formatter.encodeRow(narrow); },
        ThrowsMessage<std::invalid_argument>(StrEq("Total columns width must be equal to 12")));
    EXPECT_EQ(take(), "");
}

}  // namespace
}  // namespace printchannel
