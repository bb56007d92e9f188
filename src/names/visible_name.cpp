#include "names/visible_name.h"

#include <cstdint>
#include <cstdio>

namespace printchannel {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

struct Range {
    char32_t first;
    char32_t last;
};

// Format characters (category Cf, Unicode 15) and the invisible or space-like characters of other
// categories that can make two names look alike.
constexpr Range kHidden[] = {
    {0x0000, 0x001F}, {0x007F, 0x00A0},  // controls, NO-BREAK SPACE
    {0x00AD, 0x00AD},                    // soft hyphen
    {0x034F, 0x034F},                    // combining grapheme joiner
    {0x061C, 0x061C}, {0x0600, 0x0605}, {0x06DD, 0x06DD}, {0x070F, 0x070F},
    {0x0890, 0x0891}, {0x08E2, 0x08E2},
    {0x115F, 0x1160},                    // Hangul fillers
    {0x1680, 0x1680},                    // Ogham space
    {0x17B4, 0x17B5},                    // Khmer invisible vowels
    {0x180B, 0x180F},                    // Mongolian selectors and vowel separator
    {0x2000, 0x200F},                    // spaces, zero-width characters, LRM, RLM
    {0x2028, 0x202F},                    // line/paragraph separators, bidi embeddings, NNBSP
    {0x205F, 0x206F},                    // math space, word joiner, invisible operators, isolates
    {0x2800, 0x2800},                    // Braille blank
    {0x3000, 0x3000},                    // ideographic space
    {0x3164, 0x3164},                    // Hangul filler
    {0x27E8, 0x27E8},                    // ⟨, which opens our own form
    {0xFE00, 0xFE0F},                    // variation selectors
    {0xFEFF, 0xFEFF},                    // zero-width no-break space (byte order mark)
    {0xFFA0, 0xFFA0},                    // halfwidth Hangul filler
    {0xFFF9, 0xFFFB},                    // interlinear annotation
    {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A},
    {0xE0000, 0xE0FFF},                  // tags and variation selectors supplement
};

bool hidden(char32_t c) {
    for (const Range& range : kHidden) {
        if (c >= range.first && c <= range.last)
            return true;
    }
    return false;
}

// The next code point of `text` from `at`, which it moves past it; U+FFFD for a byte that does
// not start a well-formed sequence (which then counts as one byte).
char32_t nextCodePoint(std::string_view text, std::size_t& at) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(at);
    std::size_t length = 0;
    char32_t c = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        ++at;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, c = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, c = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, c = lead & 0x07, least = 0x10000;
    } else {
        ++at;
        return kReplacement;
    }
    if (at + length > text.size()) {
        ++at;
        return kReplacement;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            ++at;
            return kReplacement;
        }
        c = (c << 6) | (byte(at + i) & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++at;
        return kReplacement;
    }
    at += length;
    return c;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void appendWrittenOut(std::string& out, char32_t c) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(c));
    out += "\u27E8U+";
    out += digits;
    out += "\u27E9";
}

}  // namespace

std::string visibleName(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        const bool atStart = at == 0;
        const char32_t c = nextCodePoint(utf8, at);
        const bool atEnd = at == utf8.size();
        if (hidden(c) || (c == U' ' && (atStart || atEnd)))
            appendWrittenOut(out, c);
        else
            appendUtf8(out, c);
    }
    return out;
}

}  // namespace printchannel
