#pragma once

#include <cstddef>
#include <string_view>

namespace printchannel {

// One step of decoding UTF-8: the code point at a position and how many bytes it took.
struct DecodedCodePoint {
    char32_t codePoint;  // invalidCodePoint when the bytes there are not well-formed UTF-8
    std::size_t length;  // at least 1
};

inline constexpr char32_t invalidCodePoint = 0xFFFFFFFF;

// Decodes the code point that starts at text[position] (position < text.size()). Overlong forms,
// surrogates, values above U+10FFFF and cut sequences count as one invalid byte.
constexpr DecodedCodePoint decodeUtf8(std::string_view text, std::size_t position) {
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byteAt(position);
    if (lead < 0x80) {
        return {lead, 1};
    }
    // Two bytes (Cyrillic, Latin letters with marks) on their own: such a lead cannot start an
    // overlong form, so one continuation byte is all there is to check.
    if (lead >= 0xC2 && lead <= 0xDF) {
        if (text.size() - position < 2 || (byteAt(position + 1) & 0xC0) != 0x80) {
            return {invalidCodePoint, 1};
        }
        return {static_cast<char32_t>(lead & 0x1F) << 6 | (byteAt(position + 1) & 0x3F), 2};
    }
    std::size_t length = 0;
    char32_t codePoint = 0;
    char32_t minimum = 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, codePoint = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, codePoint = lead & 0x07, minimum = 0x10000;
    } else {
        return {invalidCodePoint, 1};
    }
    if (text.size() - position < length) {
        return {invalidCodePoint, 1};
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byteAt(position + i);
        if ((next & 0xC0) != 0x80) {
            return {invalidCodePoint, 1};
        }
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return {invalidCodePoint, 1};
    }
    return {codePoint, length};
}

}  // namespace printchannel
