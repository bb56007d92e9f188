#include "core/text_encoder.h"

#include <algorithm>
#include <cstring>

#include "core/utf8_decoder.h"

namespace printchannel {

namespace {

constexpr std::uint8_t unknownByte = '?';

// cp866Table sorted by code point, for binary search.
constexpr auto cp866ByCodePoint = [] {
    auto table = cp866Table;
    std::sort(table.begin(), table.end(),
              [](const Cp866Entry& a, const Cp866Entry& b) { return a.codePoint < b.codePoint; });
    return table;
}();

struct SingleReplacement {
    char32_t codePoint;
    std::string_view replacement;
};

// The replacements whose search text is one non-ASCII code point, sorted by code point. The one
// entry of two characters ("zł") is handled where a "z" is read; "$" maps to itself. Because every
// replacement is ASCII and none ends in "z", applying the table in one pass gives the same text as
// applying its entries one after another.
constexpr std::size_t singleReplacementCount = [] {
    std::size_t count = 0;
    for (const auto& entry : replacementTable) {
        const auto decoded = decodeUtf8(entry.search, 0);
        count += decoded.length == entry.search.size() && decoded.codePoint >= 0x80;
    }
    return count;
}();

constexpr auto singleReplacements = [] {
    std::array<SingleReplacement, singleReplacementCount> table{};
    std::size_t i = 0;
    for (const auto& entry : replacementTable) {
        const auto decoded = decodeUtf8(entry.search, 0);
        if (decoded.length == entry.search.size() && decoded.codePoint >= 0x80) {
            table[i++] = {decoded.codePoint, entry.replacement};
        }
    }
    std::sort(table.begin(), table.end(),
              [](const SingleReplacement& a, const SingleReplacement& b) {
                  return a.codePoint < b.codePoint;
              });
    return table;
}();

// What each code point of U+0080-U+07FF (two bytes in UTF-8) becomes, looked up directly: a byte
// (below 256), or 256 + the index of its entry in singleReplacements.
constexpr auto twoByteCodePoints = [] {
    std::array<std::uint16_t, 0x800> table{};
    for (auto& value : table) {
        value = unknownByte;
    }
    for (const auto& entry : cp866Table) {
        if (entry.codePoint < table.size()) {
            table[entry.codePoint] = entry.byte;
        }
    }
    for (std::size_t i = 0; i < singleReplacements.size(); ++i) {
        if (singleReplacements[i].codePoint < table.size()) {
            table[singleReplacements[i].codePoint] = static_cast<std::uint16_t>(256 + i);
        }
    }
    return table;
}();

constexpr std::string_view zlotySearch = "zł";
constexpr std::string_view zlotyReplacement = "PLN";

// The bound of maxEncodedSize.
static_assert(std::all_of(replacementTable.begin(), replacementTable.end(),
                          [](const Replacement& r) {
                              return 2 * r.replacement.size() <= 3 * r.search.size();
                          }));

// Eight ASCII bytes at once, when none of them needs a look: no control character, no "z".
constexpr std::uint64_t onesInEveryByte = 0x0101010101010101;
constexpr std::uint64_t highBits = 0x8080808080808080;

constexpr bool anyByteBelow(std::uint64_t word, std::uint8_t limit) {
    return ((word - onesInEveryByte * limit) & ~word & highBits) != 0;
}

constexpr bool anyByteEquals(std::uint64_t word, std::uint8_t value) {
    const std::uint64_t zeroWhereEqual = word ^ (onesInEveryByte * value);
    return ((zeroWhereEqual - onesInEveryByte) & ~zeroWhereEqual & highBits) != 0;
}

constexpr bool isPlainAscii(std::uint64_t word) {
    return (word & highBits) == 0 && !anyByteBelow(word, 0x20) && !anyByteEquals(word, 0x7F) &&
           !anyByteEquals(word, 'z');
}

std::uint8_t* writeText(std::uint8_t* out, std::string_view text) {
    for (const char c : text) {
        *out++ = static_cast<std::uint8_t>(c);
    }
    return out;
}

}  // namespace

std::size_t encodeInto(std::string_view text, std::uint8_t* const begin,
                       ControlCharacters controls) {
    std::uint8_t* out = begin;
    const bool blankControls = controls == ControlCharacters::blank;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            if (text.size() - i >= 8) {
                std::uint64_t word;
                std::memcpy(&word, text.data() + i, sizeof word);
                if (isPlainAscii(word)) {
                    std::memcpy(out, &word, sizeof word);
                    out += sizeof word;
                    i += sizeof word;
                    continue;
                }
            }
            if (byte == 'z' && text.substr(i, zlotySearch.size()) == zlotySearch) {
                out = writeText(out, zlotyReplacement);
                i += zlotySearch.size();
                continue;
            }
            const bool control = byte < 0x20 || byte == 0x7F;
            *out++ = blankControls && control ? ' ' : byte;
            ++i;
            continue;
        }
        if (byte >= 0xC2 && byte <= 0xDF && i + 1 < text.size() &&
            (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
            const char32_t codePoint =
                (byte & 0x1Fu) << 6 | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
            const std::uint16_t value = twoByteCodePoints[codePoint];
            i += 2;
            if (value < 256) {
                *out++ = static_cast<std::uint8_t>(value);
            } else {
                out = writeText(out, singleReplacements[value - 256].replacement);
            }
            continue;
        }
        const DecodedCodePoint decoded = decodeUtf8(text, i);
        i += decoded.length;
        const char32_t codePoint = decoded.codePoint;
        const auto replacement = std::lower_bound(
            singleReplacements.begin(), singleReplacements.end(), codePoint,
            [](const SingleReplacement& entry, char32_t value) { return entry.codePoint < value; });
        if (replacement != singleReplacements.end() && replacement->codePoint == codePoint) {
            out = writeText(out, replacement->replacement);
            continue;
        }
        const auto entry = std::lower_bound(
            cp866ByCodePoint.begin(), cp866ByCodePoint.end(), codePoint,
            [](const Cp866Entry& e, char32_t value) { return e.codePoint < value; });
        *out++ = entry != cp866ByCodePoint.end() && entry->codePoint == codePoint ? entry->byte
                                                                                  : unknownByte;
    }
    return static_cast<std::size_t>(out - begin);
}

void encodeAppend(std::string_view text, std::vector<std::uint8_t>& bytes,
                  ControlCharacters controls) {
    const std::size_t start = bytes.size();
    bytes.resize(start + maxEncodedSize(text.size()));
    bytes.resize(start + encodeInto(text, bytes.data() + start, controls));
}

std::vector<std::uint8_t> encode(std::string_view utf8Text) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(utf8Text.size());
    encodeAppend(utf8Text, bytes);
    return bytes;
}

}  // namespace printchannel
