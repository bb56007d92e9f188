#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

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
    constexpr char32_t upperHalf[128] = {
        // 128-175: А … Я, а … п
        0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A,
        0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425,
        0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430,
        0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
        0x043C, 0x043D, 0x043E, 0x043F,
        // 176-223: shades, box drawing, blocks
        0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551,
        0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C,
        0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568,
        0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588,
        0x2584, 0x258C, 0x2590, 0x2580,
        // 224-239: р … я
        0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A,
        0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
        // 240-255: Ё ё Є є Ї ї Ў ў ° ∙ · √ № ¤ ■ no-break space
        0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E, 0x00B0, 0x2219, 0x00B7,
        0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0};
    std::array<Cp866Entry, 128> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        table[i] = {upperHalf[i], static_cast<std::uint8_t>(128 + i)};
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
