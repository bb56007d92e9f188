#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "receipt/code_page_tables.h"

namespace printchannel {

// One transliteration: every occurrence of `search` becomes `replacement` (both UTF-8).
struct Replacement {
    std::string_view search;
    std::string_view replacement;
};

// What code page 866 lacks, spelled out in ASCII; applied in this order.
inline constexpr std::array<Replacement, 34> replacementTable{{
    {"ş", "sh"},  {"Ş", "Sh"},    {"ç", "c"},     {"Ç", "C"},   {"ı", "i"},     {"İ", "I"},
    {"ğ", "g"},   {"Ğ", "G"},     {"ü", "u"},     {"Ü", "U"},   {"ö", "o"},     {"Ö", "O"},
    {"ə", "e"},   {"Ə", "E"},     {"₼", "AZN"}, {"€", "EUR"}, {"$", "$"},     {"£", "GBP"},
    {"¥", "JPY"}, {"₺", "TRY"},   {"₽", "RUB"}, {"₴", "UAH"}, {"₾", "GEL"}, {"₹", "INR"},
    {"₩", "KRW"}, {"₿", "BTC"}, {"zł", "PLN"},  {"₸", "KZT"}, {"₡", "CRC"},   {"₦", "NGN"},
    {"₫", "VND"}, {"₭", "LAK"},   {"₮", "MNT"},   {"₱", "PHP"},
}};

// One character of the upper half of code page 866 and its byte.
struct Cp866Entry {
    char32_t codePoint;
    std::uint8_t byte;
};

// The upper half of code page 866 (IBM/DOS Cyrillic), bytes 128 to 255 in order.
inline constexpr std::array<Cp866Entry, 128> cp866Table = [] {
    const CodePageTable* cp866 = findCodePageTable("CP866");
    std::array<Cp866Entry, 128> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        table[i] = {cp866->upperHalf[i], static_cast<std::uint8_t>(128 + i)};
    }
    return table;
}();

// What happens to control characters (U+0000-U+001F, U+007F) of a text.
enum class ControlCharacters {
    keep,   // sent as their own byte
    blank,  // each becomes a blank, so that a text cannot carry printer commands
};

// The bytes that print `utf8Text` in code page 866: transliterated by replacementTable, then one
// byte per code point from cp866Table (ASCII as itself), "?" for anything else, malformed UTF-8
// included. Never fails.
std::vector<std::uint8_t> encode(std::string_view utf8Text);

// Appends the bytes of encode(utf8Text) to `out`, with control characters treated as asked.
void encodeAppend(std::string_view utf8Text, std::vector<std::uint8_t>& out,
                  ControlCharacters controls = ControlCharacters::keep);

}  // namespace printchannel
