#include "receipt/code_page_encoder.h"

#include <string>

#include <gtest/gtest.h>

#include "hex_bytes.h"

namespace printchannel {
namespace {

using test::hexOf;
using test::toHex;
using namespace std::string_literals;

// The switches as text, "13@0 17@8": table 13 from byte 0, table 17 from byte 8.
std::string switchesOf(const EncodedText& text) {
    std::string shown;
    for (const CodeTableSwitch& change : text.switches) {
        if (!shown.empty())
            shown += ' ';
        shown.append(std::to_string(change.number)).append("@").append(std::to_string(change.at));
    }
    return shown;
}

struct AutoCase {
    const char* name;
    std::string text;
    const char* bytes;
    const char* switches;
};

class AutoEncoding : public testing::TestWithParam<AutoCase> {};

// The built-in 80 mm profile: CP866 (17), CP857 (13), CP437 (0), CP850 (2), CP858 (19),
// CP852 (18), CP1252 (16), CP1251 (46), CP1254 (48), in this order of preference.
TEST_P(AutoEncoding, EachCharacterFromATableThatHasIt) {
    CodePageEncoder encoder(PrinterProfiles::builtIn().find("80mm-auto"));
    EncodedText out;
    encoder.encode(GetParam().text, out);
    EXPECT_EQ(toHex(out.bytes), hexOf(GetParam().bytes));
    EXPECT_EQ(switchesOf(out), GetParam().switches);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, AutoEncoding,
    testing::Values(AutoCase{"AsciiNeedsNoTable", "Table 7", "'Table 7'", ""},
                    // ə is in no table and is spelled e; Ş, Ç and ı print from CP857.
                    AutoCase{"Azerbaijani", "Şəkərbura", "9E 'ekerbura'", "13@0"},
                    AutoCase{"AzerbaijaniOneTableForTheWord", "Çatdırılma",
                             "80 'atd' 8D 'r' 8D 'lma'", "13@0"},
                    // Russian from CP866 up to the first letter it lacks, then CP857.
                    AutoCase{"RussianAndAzerbaijaniOnALine", "Борщ və Şəki",
                             "81 AE E0 E9 ' ve ' 9E 'eki'", "17@0 13@8"},
                    // № is in CP866 (and CP1251) only: the word switches inside.
                    AutoCase{"SwitchInsideAWord", "Çörək№5", "80 94 'rek' FC '5'", "13@0 17@5"},
                    AutoCase{"BackAndForth", "Şa Я ş", "9E 'a ' 9F ' ' 9F", "13@0 17@3 13@5"},
                    // What no table has is spelled out as the single encoding does, else "?".
                    AutoCase{"SignsInNoTable", "5₼ 3₽ €2", "'5AZN 3RUB ' D5 '2'", "19@10"},
                    AutoCase{"EmojiAndBrokenUtf8", "a😀\xC3(", "'a?' 3F '('", ""},
                    // ł is in CP852, so "zł" prints as written.
                    AutoCase{"ZlotyAsWritten", "12 zł", "'12 z' 88", "18@4"},
                    // Spaces of number formats that no table has print as a space; the no-break
                    // space, which tables have, as their byte.
                    AutoCase{"NumberSpaces", "1\u202F2\u20093\u20074\u00A0", "'1 2 3 4' FF",
                             "17@7"}),
    [](const auto& info) { return info.param.name; });

TEST(AutoEncoding, SwitchesToTheTableThatPrintsTheMostOfWhatFollows) {
    // CP437 comes first and has Ü, but not ş: CP857 prints both, so the text needs one table.
    const PrinterProfile profile("p", {{0, "CP437"}, {13, "CP857"}}, 576, 48,
                                 TextEncoding::automatic);
    CodePageEncoder encoder(profile);
    EncodedText out;
    encoder.encode("Üş ü", out);
    EXPECT_EQ(toHex(out.bytes), hexOf("9A 9F ' ' 81"));
    EXPECT_EQ(switchesOf(out), "13@0");
    // Where both print as many, the profile's order decides.
    encoder.encode("Ü", out);
    EXPECT_EQ(switchesOf(out), "0@0");
}

TEST(AutoEncoding, WithoutATableForALetterItIsSpelledOut) {
    const PrinterProfile profile("p", {{17, "CP866"}}, 576, 48, TextEncoding::automatic);
    CodePageEncoder encoder(profile);
    EncodedText out;
    encoder.encode("Şəki zł ł Привет", out);
    EXPECT_EQ(toHex(out.bytes), hexOf("'Sheki PLN ? ' 8F E0 A8 A2 A5 E2"));
    EXPECT_EQ(switchesOf(out), "17@12");
}

TEST(AutoEncoding, ControlCharactersBlankedWhenAsked) {
    CodePageEncoder encoder(PrinterProfiles::builtIn().find("80mm-auto"));
    EncodedText out;
    encoder.encode(
        "a\x1b"
        "p\n\x7f"
        "Ş",
        out, ControlCharacters::blank);
    EXPECT_EQ(toHex(out.bytes), hexOf("'a p  ' 9E"));
    encoder.encode(
        "a\x1b"
        "p",
        out);
    EXPECT_EQ(toHex(out.bytes), hexOf("'a' 1B 'p'"));
    EXPECT_TRUE(out.switches.empty());
}

}  // namespace
}  // namespace printchannel
