/*
 * Checks makePrintable, which composes decomposed Unicode and drops characters that print nothing,
 * first on its own over a table of texts and then through ReceiptFormatter, where the hex of a
 * single-column row's bytes is compared on two built-in profiles. Each parameterised suite names
 * its cases by index, so the case's name or text streamed with the assertion is what identifies a
 * failure.
 */
#include "receipt/printable_text.h"

#include <string>

#include <gtest/gtest.h>

#include "hex_bytes.h"
#include "receipt/code_page_encoder.h"
#include "receipt/printer_profile.h"
#include "receipt/receipt_formatter.h"

namespace printchannel {
namespace {

using test::hexOf;
using test::toHex;
using namespace std::string_literals;

// One makePrintable case: name only appears in failure messages, text is the input and expected
// the exact UTF-8 the call must return.
struct PrintableCase {
    const char* name;
    std::string text;
    std::string expected;
};

class MakePrintableTest : public testing::TestWithParam<PrintableCase> {};

TEST_P(MakePrintableTest, ComposesAndDropsWhatPrintsNothing) {
    EXPECT_EQ(makePrintable(GetParam().text), GetParam().expected) << GetParam().name;
}

// The cases show both sides. A base letter with a combining mark becomes one precomposed letter.
// Soft hyphens, zero-width characters and variation selectors are dropped. Control bytes, the
// narrow no-break and no-break spaces, and the emoji on either side of a joiner all stay.
// Malformed bytes pass through unchanged while the valid text around them still composes.
INSTANTIATE_TEST_SUITE_P(
    Texts, MakePrintableTest,
    testing::Values(
        PrintableCase{"ascii as it is", "Table 7\x1b\n", "Table 7\x1b\n"},
        PrintableCase{"e and a combining acute", "Cafe\u0301", "Caf\u00E9"},
        PrintableCase{"schwa with a combining mark composes where one exists",
                      "S\u0327\u0259k\u0259rbura", "\u015E\u0259k\u0259rbura"},
        PrintableCase{"cyrillic short i decomposed", "\u0438\u0306", "\u0439"},
        PrintableCase{"composed text unchanged", "Şəkərbura Привет", "Şəkərbura Привет"},
        PrintableCase{"soft hyphen", "Kar\u00ADtof\u00ADfel", "Kartoffel"},
        PrintableCase{"zero-width space, non-joiner, joiner", "a\u200Bb\u200Cc\u200Dd", "abcd"},
        PrintableCase{"variation selectors", "\u2615\uFE0F \u845B\U000E0100", "\u2615 \u845B"},
        PrintableCase{"emoji sequence keeps its pictures", "\U0001F468\u200D\U0001F373",
                      "\U0001F468\U0001F373"},
        PrintableCase{"number spaces stay for the encoder", "12\u202F345,00\u00A0\u20AC",
                      "12\u202F345,00\u00A0\u20AC"},
        PrintableCase{"malformed bytes kept, the rest composed", "e\u0301\xC3(e\u0301"s,
                      "\u00E9\xC3(\u00E9"s}),
    [](const testing::TestParamInfo<PrintableCase>& info) {
        // Names come from the index because the case names hold spaces and other characters that
        // gtest does not allow in a test name.
        return "case" + std::to_string(info.index);
    });

// The composition cases above only pass when composesUnicode reports true for this build.
TEST(MakePrintableTest, ThisBuildComposes) {
    EXPECT_TRUE(composesUnicode());
}

// What a receipt row prints for texts that number formats and decomposing keyboards make, on the
// single code page 866 and on the automatic profile.
struct RowCase {
    const char* profile;
    std::string text;
    const char* expected;  // the text's bytes as printed, code table switches included
};

class PrintableRowTest : public testing::TestWithParam<RowCase> {};

TEST_P(PrintableRowTest, PrintsTheTextAsWritten) {
    const PrinterProfile& profile = PrinterProfiles::builtIn().find(GetParam().profile);
    ReceiptFormatter formatter(profile);
    formatter.encodeSingleColumn(GetParam().text);
    const std::string all = toHex(formatter.writer().takeBytes());
    // Every row's bytes start with this six-byte preamble; the +1 skips the separator after its
    // hex, and the rest is compared with the expected bytes, where quoted parts stand for their
    // ASCII bytes.
    const std::string prefix = toHex(std::vector<std::uint8_t>{0x1B, '$', 0, 0, 0x1C, '.'});
    ASSERT_TRUE(all.starts_with(prefix)) << all;
    EXPECT_EQ(all.substr(prefix.size() + 1), hexOf(GetParam().expected)) << GetParam().text;
}

// default holds only CP866, so a letter it lacks prints as 3F, a question mark, while 80mm-auto
// switches tables with 1B 74 and the table number. Thin, figure and narrow no-break spaces become
// plain spaces; the no-break space is FF in both CP866 and CP858.
INSTANTIATE_TEST_SUITE_P(
    Texts, PrintableRowTest,
    testing::Values(
        // CP857 (13) has é; the decomposed one printed "e?" before.
        RowCase{"80mm-auto", "Cafe\u0301", "1B 74 0D 'Caf' 82 0A"},
        RowCase{"default", "Cafe\u0301", "'Caf' 3F 0A"},
        // U+202F is in no table: a plain space; CP858 (19) has both the no-break space and €.
        RowCase{"80mm-auto", "12\u202F345,00\u00A0\u20AC", "1B 74 13 '12 345,00' FF D5 0A"},
        RowCase{"default", "12\u2009345\u2007\u202F\u00A0", "'12 345  ' FF 0A"},
        RowCase{"default", "Kar\u00ADtoffel\u200B\uFE0F", "'Kartoffel' 0A"}),
    [](const testing::TestParamInfo<RowCase>& info) {
        return "case" + std::to_string(info.index);
    });

}  // namespace
}  // namespace printchannel
