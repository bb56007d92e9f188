/*
 * Tests the conversion of UTF-8 text to code page 866 bytes by encode and encodeAppend, and the
 * tables behind it. Parameterized cases pin exact bytes for chosen texts. The table tests check
 * codePageTables against glibc iconv and tie cp866Table to the CP866 entry. referenceEncode
 * applies the rules in the plainest way, every replacementTable entry over the whole text and then
 * one byte per code point, and the exhaustive tests compare the encoder with it over every code
 * point and every lead byte with chosen followers. referenceBlanked derives the blanking-mode
 * expectation from that reference.
 */
#include "receipt/text_encoder.h"

#include <iconv.h>

#include <string>

#include <gtest/gtest.h>

#include "hex_bytes.h"
#include "receipt/utf8_decoder.h"

namespace printchannel {
namespace {

using test::hexOf;
using test::toHex;
using namespace std::string_literals;

// text is a std::string so that cases built with the s suffix keep their embedded NUL bytes;
// expected uses the hexOf notation of quoted ASCII and hex bytes.
struct EncodeCase {
    const char* name;
    std::string text;
    const char* expected;
};

class EncodeTest : public testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeTest, GivesCodePage866Bytes) {
    // The name is streamed on failure because the generated test names are only indices.
    EXPECT_EQ(toHex(encode(GetParam().text)), hexOf(GetParam().expected)) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, EncodeTest,
    testing::Values(
        EncodeCase{"empty", "", ""},
        EncodeCase{"ascii with controls", "Table 7\n\x1b\x1d\t\x7f\0!"s,
                   "'Table 7' 0A 1B 1D 09 7F 00 21"},
        EncodeCase{"azerbaijani", "Şəki", "'Sheki'"},
        EncodeCase{"turkish letters", "şŞçÇıİğĞüÜöÖəƏ", "'shShcCiIgGuUoOeE'"},
        EncodeCase{"manat", "3.50₼", "'3.50AZN'"},
        EncodeCase{"currency signs", "€$£¥₺₽₴₾₹₩₿₸₡₦₫₭₮₱",
                   "'EUR$GBPJPYTRYRUBUAHGELINRKRWBTCKZTCRCNGNVNDLAKMNTPHP'"},
        EncodeCase{"cyrillic", "Привет", "8F E0 A8 A2 A5 E2"},
        EncodeCase{"cyrillic edges", "АЯапряЁёЄєЇїЎў", "80 9F A0 AF E0 EF F0 F1 F2 F3 F4 F5 F6 F7"},
        EncodeCase{"signs of the table", "°∙·√№¤■", "F8 F9 FA FB FC FD FE"},
        EncodeCase{"box drawing", "░▒▓│─█▀", "B0 B1 B2 B3 C4 DB DF"},
        EncodeCase{"no-break and normal space", "\u00A0 ", "FF 20"},
        EncodeCase{"spaces of number formats", "1\u20072\u20093\u202F4", "'1 2 3 4'"},
        EncodeCase{"latin outside both tables", "éá", "3F 3F"},
        EncodeCase{"emoji is one character", "a😀b", "'a' 3F 'b'"},
        EncodeCase{"zloty as a whole", "12 zł", "'12 PLN'"},
        EncodeCase{"l with stroke alone", "łz ł", "3F 'z ' 3F"},
        EncodeCase{"zloty after a replaced letter", "şzł", "'shPLN'"},
        EncodeCase{"malformed utf-8", "a\xC3(\xED\xA0\x80\xF8z"s, "'a' 3F '(' 3F 3F 3F 3F 'z'"},
        EncodeCase{"cut sequence at the end", "\xE2\x82"s, "3F 3F"},
        EncodeCase{"two-byte lead before a lead and at the end", "\xD0\xD0\x9F\xD0"s, "3F 8F 3F"}),
    [](const testing::TestParamInfo<EncodeCase>& info) {
        // Index-based names, because the descriptions hold spaces and other characters that gtest
        // does not accept in test names.
        return "case" + std::to_string(info.index);
    });

// The tables as published: glibc's iconv converts each byte 128-255 of each code page
// independently, and refuses the bytes that a code page leaves undefined.
TEST(CodePageTables, MatchIconv) {
    for (const CodePageTable& table : codePageTables) {
        SCOPED_TRACE(std::string(table.name));
        // Converts from the table's named code page to UTF-32LE, so each output is one code point
        // in four little-endian bytes.
        iconv_t converter = iconv_open("UTF-32LE", std::string(table.name).c_str());
        ASSERT_NE(converter, reinterpret_cast<iconv_t>(-1));
        for (std::size_t i = 0; i < table.upperHalf.size(); ++i) {
            // Each upper-half byte is converted alone; index i stands for byte 0x80 + i.
            char in = static_cast<char>(0x80 + i);
            unsigned char out[4] = {};
            char* inPointer = &in;
            char* outPointer = reinterpret_cast<char*>(out);
            std::size_t inLeft = 1;
            std::size_t outLeft = sizeof out;
            // iconv returns (size_t)-1 for a byte the code page leaves undefined, and expected is
            // then 0, so the table must hold 0 there.
            const bool converted = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) !=
                                   static_cast<std::size_t>(-1);
            // out[3] is widened before the shift by 24, because shifting a promoted int byte of
            // 0x80 or more by 24 would overflow int.
            const char32_t expected = converted ? out[0] | out[1] << 8 | out[2] << 16 |
                                                      static_cast<char32_t>(out[3]) << 24
                                                : 0;
            EXPECT_EQ(table.upperHalf[i], expected) << "byte " << 0x80 + i;
        }
        iconv_close(converter);
    }
    // The single encoding's table is code page 866's, byte for byte.
    for (std::size_t i = 0; i < cp866Table.size(); ++i) {
        // Entry i must be byte 128 + i, so cp866Table lists the upper half in byte order.
        EXPECT_EQ(cp866Table[i].byte, 128 + i);
        // Ties the encoder's own table to the CP866 entry of codePageTables that the loop above
        // checked against iconv.
        EXPECT_EQ(cp866Table[i].codePoint, findCodePageTable("CP866")->upperHalf[i]);
    }
}

TEST(Cp866Table, EveryCharacterEncodesToItsByte) {
    for (const auto& entry : cp866Table) {
        std::string text;
        const char32_t c = entry.codePoint;
        // Builds UTF-8 for two- and three-byte forms only, so table code points are taken to lie
        // in 0x80..0xFFFF; for example U+0410 gives D0 90.
        if (c < 0x800) {
            text += static_cast<char>(0xC0 | c >> 6);
        } else {
            text += static_cast<char>(0xE0 | c >> 12);
            text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        }
        text += static_cast<char>(0x80 | (c & 0x3F));
        // Each character alone must become exactly its one table byte.
        EXPECT_EQ(encode(text), std::vector<std::uint8_t>{entry.byte}) << std::hex << int(c);
    }
}

// The straightforward reading of the rules: every replacement over the whole text in table order,
// then one byte per code point; the spaces of number formats that the table lacks as a space.
std::vector<std::uint8_t> referenceEncode(std::string text) {
    // Each replacement runs over the whole text before the next, so later entries see the output
    // of earlier ones and the table order matters.
    for (const auto& [search, replacement] : replacementTable) {
        std::string result;
        std::size_t from = 0;
        // from moves past each match, so matches are replaced left to right without overlap.
        for (auto at = text.find(search); at != std::string::npos; at = text.find(search, from)) {
            result.append(text, from, at - from).append(replacement);
            from = at + search.size();
        }
        // Appends the tail after the last match; with no match, result is empty and the whole text
        // is kept.
        text = result.append(text, from);
    }
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < text.size();) {
        const auto decoded = decodeUtf8(text, i);
        i += decoded.length;
        // Anything that is not ASCII, not a number-format space and not in the table stays '?'.
        std::uint8_t byte = '?';
        if (decoded.codePoint < 0x80) {
            byte = static_cast<std::uint8_t>(decoded.codePoint);
        }
        if (decoded.codePoint == U'\u2007' || decoded.codePoint == U'\u2009' ||
            decoded.codePoint == U'\u202F') {
            byte = ' ';
        }
        // Looked up last, so a table entry wins over the choices above.
        for (const auto& entry : cp866Table) {
            if (entry.codePoint == decoded.codePoint)
                byte = entry.byte;
        }
        bytes.push_back(byte);
    }
    return bytes;
}

TEST(ReplacementTable, OnePassEqualsTheTableInOrder) {
    // Pins the entry count, so any change to the table makes this test be revisited.
    ASSERT_EQ(replacementTable.size(), 34u);
    std::string every;
    // Each pattern sits between a zloty and the neighbouring patterns, so replacements meet at
    // every boundary where a single pass could differ from the table applied in order.
    for (const auto& entry : replacementTable) {
        every += entry.search;
        every += "zł";
        every += entry.search;
    }
    const std::string texts[] = {
        every,
        "Plov (böyük) 2x12,50 ₼ — Борщ zzł łz Straße ☕",
        "zzzłłł$₼€ ş z ł",
    };
    for (const auto& text : texts) {
        EXPECT_EQ(toHex(encode(text)), toHex(referenceEncode(text))) << text;
    }
}

TEST(EncodeAppend, BlanksControlCharactersOnlyWhenAsked) {
    const std::string text =
        "a\x1b"
        "p\0\x1f\x7f\nzł"s;
    // Starts non-empty to show that encodeAppend appends rather than overwrites.
    std::vector<std::uint8_t> kept{0xAA};
    encodeAppend(text, kept);
    EXPECT_EQ(toHex(kept), hexOf("AA 'a' 1B 'p' 00 1F 7F 0A 'PLN'"));
    std::vector<std::uint8_t> blanked;
    encodeAppend(text, blanked, ControlCharacters::blank);
    // In blank mode each of ESC, NUL, 0x1F, 0x7F and LF becomes one blank, while the zloty
    // replacement still applies: a, blank, p, four blanks, PLN.
    EXPECT_EQ(toHex(blanked), hexOf("'a p    PLN'"));
}

// A byte that needs a look (a control character, the "z" of "zł") at any place of a long ASCII run.
TEST(EncodeAppend, SpecialBytesAnywhereInLongAsciiRuns) {
    // One 'a' of a 20-byte run is replaced at every position from 0 to 16.
    for (std::size_t at = 0; at < 17; ++at) {
        for (const std::string special : {"\x1f", "\x7f", "\x01", "zł"}) {
            std::string text(20, 'a');
            text.replace(at, 1, special);
            std::vector<std::uint8_t> blanked;
            encodeAppend(text, blanked, ControlCharacters::blank);
            std::string expected(20, 'a');
            // The zloty's three bytes become PLN, so the length stays the same; a control byte
            // becomes one blank.
            expected.replace(at, 1, special == "zł" ? "PLN" : " ");
            EXPECT_EQ(toHex(blanked), toHex({expected.begin(), expected.end()})) << at;
            EXPECT_EQ(toHex(encode(text)), toHex(referenceEncode(text))) << at;
        }
    }
    EXPECT_EQ(toHex(encode("~~~~ !!!! ~~~~ !!!!")), hexOf("'~~~~ !!!! ~~~~ !!!!'"));
}

// Full UTF-8 encoder for all four lengths, with the last continuation byte shared by every
// multi-byte form; for example U+1F600 gives F0 9F 98 80.
std::string utf8Of(char32_t c) {
    std::string text;
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | c >> 6);
    } else if (c < 0x10000) {
        text += static_cast<char>(0xE0 | c >> 12);
        text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | c >> 18);
        text += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    }
    if (c >= 0x80) {
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
    return text;
}

// What the blanking mode must give: the reference with each control byte a blank. Replacements,
// table bytes and "?" are never control bytes, so every one of those came from the text.
std::vector<std::uint8_t> referenceBlanked(const std::string& text) {
    auto bytes = referenceEncode(text);
    for (auto& byte : bytes) {
        // Control bytes here are those below 0x20 plus DEL.
        if (byte < 0x20 || byte == 0x7F) {
            byte = ' ';
        }
    }
    return bytes;
}

std::vector<std::uint8_t> blanked(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    encodeAppend(text, bytes, ControlCharacters::blank);
    return bytes;
}

// The encoder looks characters up in a table of its own; it must give what the rules give for
// every code point, in long runs and with ASCII between them.
TEST(Encode, EveryCodePointAsTheRulesSay) {
    // Every block of 256 in the BMP, then one block in each 0x1000 above it: 256 + 256 = 512 runs.
    for (char32_t first = 0; first < 0x110000; first += first < 0x10000 ? 0x100 : 0x1000) {
        std::string run;
        for (char32_t c = first; c < first + 0x100; ++c) {
            // Surrogates are skipped because they are not valid scalar values in UTF-8.
            if (c < 0xD800 || c > 0xDFFF) {
                run += utf8Of(c);
                // ASCII is inserted after every seventh code point, so runs mix table lookups with
                // ASCII.
                run += c % 7 == 0 ? "ab" : "";
            }
        }
        ASSERT_EQ(toHex(encode(run)), toHex(referenceEncode(run)))
            << std::hex << static_cast<unsigned>(first);
        ASSERT_EQ(toHex(blanked(run)), toHex(referenceBlanked(run)))
            << std::hex << static_cast<unsigned>(first);
    }
}

// Malformed and cut sequences of every lead byte, at the end of a text and before more text.
TEST(Encode, EveryLeadByteWithAnyFollowers) {
    // Followers mix ASCII, control bytes, continuation bytes (0x80..0xBF) and lead bytes.
    const unsigned char followers[] = {0x00, 0x1B, 'z',  0x7F, 0x80, 0x82, 0x9F,
                                       0xA0, 0xBF, 0xC0, 0xC5, 0xE2, 0xFF};
    // Every high byte is tried as the lead, including stray continuation bytes and bytes that
    // never occur in valid UTF-8.
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
        for (const unsigned char second : followers) {
            for (const unsigned char third : followers) {
                const std::string sequence{static_cast<char>(lead), static_cast<char>(second),
                                           static_cast<char>(third)};
                // Each sequence is cut after one and two bytes, taken whole, and followed by two
                // continuation bytes and 'x': 128 × 13 × 13 × 4 = 86528 texts.
                for (const std::string& text : {sequence.substr(0, 1), sequence.substr(0, 2),
                                                sequence, sequence + "\x82\xBCx"}) {
                    ASSERT_EQ(toHex(encode(text)), toHex(referenceEncode(text)))
                        << std::hex << lead << ' ' << int(second) << ' ' << int(third);
                    ASSERT_EQ(toHex(blanked(text)), toHex(referenceBlanked(text)))
                        << std::hex << lead << ' ' << int(second) << ' ' << int(third);
                }
            }
        }
    }
}

}  // namespace
}  // namespace printchannel
