#pragma once

// Byte strings for tests: hex("1B 24 00 00 'Table' 0A") reads hex pairs, and quoted runs as their
// ASCII bytes; toHex gives the spaced upper-case form, so that a failed comparison shows the bytes.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace printchannel::test {

inline std::vector<std::uint8_t> hex(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    const auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        throw std::invalid_argument(std::string("bad hex digit ") + c);
    };
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == ' ' || c == '\n' || c == ',') {
            ++i;
        } else if (c == '\'') {
            const auto end = text.find('\'', i + 1);
            if (end == std::string_view::npos)
                throw std::invalid_argument("unterminated quote");
            bytes.insert(bytes.end(), text.begin() + i + 1, text.begin() + end);
            i = end + 1;
        } else {
            if (i + 1 >= text.size())
                throw std::invalid_argument("odd hex digits");
            bytes.push_back(static_cast<std::uint8_t>(nibble(c) * 16 + nibble(text[i + 1])));
            i += 2;
        }
    }
    return bytes;
}

inline std::string toHex(const std::vector<std::uint8_t>& bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (const auto byte : bytes) {
        if (!text.empty())
            text += ' ';
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

// hex(expected) in the spaced form, for EXPECT_EQ(toHex(actual), hexOf("...")).
inline std::string hexOf(std::string_view expected) {
    return toHex(hex(expected));
}

}  // namespace printchannel::test
