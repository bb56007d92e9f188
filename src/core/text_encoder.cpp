#include "core/text_encoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/utf8_decoder.h"

namespace printchannel {

namespace {

// The ASCII block copy and the packed outputs below read bytes in memory order.
static_assert(std::endian::native == std::endian::little);

// What one character becomes, packed in 32 bits: up to three bytes, the first in the lowest byte,
// and their count in the top byte. The encoder always stores four bytes and then advances by the
// count, so that no character branches on how many bytes it gives.
using Output = std::uint32_t;

constexpr std::uint32_t countOf(Output output) {
    return output >> 24;
}

// A count of zero: the character needs a look at what follows it ("z" of "zł") or at what the
// caller asked for (a control character).
constexpr Output needsLook = 0;

constexpr Output byteOutput(std::uint8_t byte) {
    return 1u << 24 | byte;
}

constexpr Output textOutput(std::string_view text) {
    Output output = static_cast<Output>(text.size()) << 24;
    for (std::size_t i = 0; i < text.size(); ++i) {
        output |= static_cast<Output>(static_cast<unsigned char>(text[i])) << (8 * i);
    }
    return output;
}

constexpr Output unknownOutput = byteOutput('?');

constexpr std::string_view zlotySearch = "zł";
constexpr Output zlotyOutput = textOutput("PLN");

// Every replacement is ASCII of at most three bytes, and none ends in "z": so the table applied in
// one pass, with "zł" taken where a "z" is read, gives the text of its entries applied one after
// another. "$" maps to itself.
static_assert(std::all_of(replacementTable.begin(), replacementTable.end(),
                          [](const Replacement& r) {
                              return r.replacement.size() <= 3 && !r.replacement.ends_with('z') &&
                                     std::all_of(r.replacement.begin(), r.replacement.end(),
                                                 [](char c) {
                                                     return static_cast<unsigned char>(c) < 0x80;
                                                 });
                          }));

// Each direct table covers one range of code points. Every other code point is "?", which holds
// because both tables of the encoding lie inside these ranges (checked below).
template <char32_t first, char32_t last>
constexpr auto directTable() {
    std::array<Output, last - first + 1> table{};
    std::fill(table.begin(), table.end(), unknownOutput);
    for (const auto& entry : cp866Table) {
        if (entry.codePoint >= first && entry.codePoint <= last) {
            table[entry.codePoint - first] = byteOutput(entry.byte);
        }
    }
    for (const auto& entry : replacementTable) {
        const auto decoded = decodeUtf8(entry.search, 0);
        const bool oneCharacter = decoded.length == entry.search.size();
        if (oneCharacter && decoded.codePoint >= first && decoded.codePoint <= last) {
            table[decoded.codePoint - first] = textOutput(entry.replacement);
        }
    }
    return table;
}

// U+0000-U+07FF, one or two bytes of UTF-8: ASCII as itself (controls and "z" need a look),
// Latin letters with marks, the Cyrillic alphabet.
constexpr auto belowU0800 = [] {
    auto table = directTable<0x0000, 0x07FF>();
    for (std::uint8_t c = 0; c < 0x80; ++c) {
        table[c] = c < 0x20 || c == 0x7F || c == 'z' ? needsLook : byteOutput(c);
    }
    return table;
}();

// U+2000-U+2FFF, the three bytes of UTF-8 that start with E2: punctuation, currency signs,
// mathematical signs, box drawing, blocks.
constexpr auto u2000ToU2FFF = directTable<0x2000, 0x2FFF>();

constexpr bool inDirectTables(char32_t c) {
    return c < 0x0800 || (c >= 0x2000 && c <= 0x2FFF);
}
static_assert(std::all_of(cp866Table.begin(), cp866Table.end(),
                          [](const Cp866Entry& e) { return inDirectTables(e.codePoint); }));
static_assert(std::all_of(replacementTable.begin(), replacementTable.end(),
                          [](const Replacement& r) {
                              return inDirectTables(decodeUtf8(r.search, 0).codePoint);
                          }));

// The bound of maxEncodedSize: no character gives more than 3/2 of its UTF-8 bytes.
static_assert(std::all_of(replacementTable.begin(), replacementTable.end(),
                          [](const Replacement& r) {
                              return 2 * r.replacement.size() <= 3 * r.search.size();
                          }));

// Eight ASCII bytes at once: the high bit is set in every byte that is not plain ASCII (above
// 0x7E, a control character, or "z"). Borrows can set bits above the first such byte, never below
// it, so the lowest set bit is exact.
constexpr std::uint64_t onesInEveryByte = 0x0101010101010101;
constexpr std::uint64_t highBits = 0x8080808080808080;

constexpr std::uint64_t bytesBelow(std::uint64_t word, std::uint8_t limit) {
    return (word - onesInEveryByte * limit) & ~word & highBits;
}

constexpr std::uint64_t bytesEqualTo(std::uint64_t word, std::uint8_t value) {
    return bytesBelow(word ^ (onesInEveryByte * value), 1);
}

constexpr std::uint64_t bytesNeedingALook(std::uint64_t word) {
    return (word & highBits) | bytesBelow(word, 0x20) | bytesEqualTo(word, 0x7F) |
           bytesEqualTo(word, 'z');
}

constexpr bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

}  // namespace

std::size_t encodeInto(std::string_view text, std::uint8_t* const begin,
                       ControlCharacters controls) {
    const auto byteAt = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const std::size_t size = text.size();
    std::uint8_t* out = begin;
    std::size_t i = 0;
    while (i < size) {
        // Long texts are mostly ASCII: eight bytes are copied, and as many kept as are plain.
        // Short texts never try, so that this costs them no branch on their bytes.
        if (size - i >= sizeof(std::uint64_t) && byteAt(i) < 0x80) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + i, sizeof word);
            std::memcpy(out, &word, sizeof word);
            const std::uint64_t look = bytesNeedingALook(word);
            const std::size_t plain = look == 0 ? sizeof word : std::countr_zero(look) / 8;
            if (plain != 0) {
                out += plain;
                i += plain;
                continue;
            }
        }
        // ASCII and two-byte characters (Latin with marks, Cyrillic) mix in any order in a text,
        // so the step between them is chosen with a mask rather than a branch.
        const unsigned lead = byteAt(i);
        const unsigned next = i + 1 < size ? byteAt(i + 1) : 0;
        const unsigned twoBytes = lead - 0xC2 <= 0xDF - 0xC2 && isContinuation(next);
        const unsigned twoByteMask = 0u - twoBytes;
        std::size_t length = 1 + twoBytes;
        Output output;
        if (lead < 0x80 || twoBytes) {
            const unsigned twoByteCodePoint = (lead & 0x1Fu) << 6 | (next & 0x3Fu);
            output = belowU0800[(lead & ~twoByteMask) | (twoByteCodePoint & twoByteMask)];
        } else if (lead == 0xE2 && i + 2 < size && isContinuation(next) &&
                   isContinuation(byteAt(i + 2))) {
            output = u2000ToU2FFF[(next & 0x3Fu) << 6 | (byteAt(i + 2) & 0x3Fu)];
            length = 3;
        } else {
            // Outside both tables, or not well-formed: one "?" either way.
            output = unknownOutput;
            length = decodeUtf8(text, i).length;
        }
        if (countOf(output) == 0) {
            if (lead == 'z' && text.substr(i, zlotySearch.size()) == zlotySearch) {
                output = zlotyOutput;
                length = zlotySearch.size();
            } else if (lead == 'z' || controls == ControlCharacters::keep) {
                output = byteOutput(static_cast<std::uint8_t>(lead));
            } else {
                output = byteOutput(' ');
            }
        }
        std::memcpy(out, &output, sizeof output);
        out += countOf(output);
        i += length;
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
    encodeAppend(utf8Text, bytes);
    return bytes;
}

}  // namespace printchannel
