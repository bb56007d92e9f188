#include "receipt/receipt_formatter.h"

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
    formatter.encodeTextLine("\tName\r", {.bold = true, .align = ColumnAlign::center});
    EXPECT_EQ(take(), hexOf("1B 24 00 00 1B 61 31 1B 45 01" + S + "' Name ' 0A"));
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
