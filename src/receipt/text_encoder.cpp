#include "receipt/text_encoder.h"

#include <algorithm>
#include <array>

#include "receipt/printable_text.h"
#include "receipt/utf8_decoder.h"

namespace printchannel {

namespace {

// What one code point prints as: up to three bytes.
struct Printed {
    std::uint8_t size;
    std::array<std::uint8_t, 3> bytes;
};

constexpr std::string_view zlotySearch = "zł";
constexpr std::string_view zlotyReplacement = "PLN";

static_assert(std::all_of(replacementTable.begin(), replacementTable.end(),
                          [](const Replacement& r) {
                              return r.replacement.size() <= 2 * r.search.size() &&
                                     r.replacement.size() <= 3;
                          }));

// Every replacement is ASCII and none ends in "z", so one pass over the text, taking "zł" where a
// "z" starts it, gives what the table's entries applied one after another give.
static_assert(std::all_of(replacementTable.begin(), replacementTable.end(),
                          [](const Replacement& r) {
                              return !r.replacement.ends_with('z') &&
                                     std::all_of(r.replacement.begin(), r.replacement.end(),
                                                 [](char c) {
                                                     return static_cast<unsigned char>(c) < 0x80;
                                                 });
                          }));

// Every character that code page 866 or a replacement knows lies below U+2600 (box drawing and
// the currency signs are the highest), so one table indexed by code point answers for all of
// them; every other code point above ASCII prints as "?".
constexpr char32_t tableLimit = 0x2600;
constexpr Printed unknown{1, {'?'}};

constexpr auto printedAs = [] {
    std::array<Printed, tableLimit> table{};
    table.fill(unknown);
    for (const Replacement& r : replacementTable) {
        const DecodedCodePoint decoded = decodeUtf8(r.search, 0);
        if (decoded.length == r.search.size()) {
            Printed printed{static_cast<std::uint8_t>(r.replacement.size()), {}};
            for (std::size_t k = 0; k < r.replacement.size(); ++k) {
                printed.bytes[k] = static_cast<std::uint8_t>(r.replacement[k]);
            }
            table.at(decoded.codePoint) = printed;
        }
    }
    // The spaces of number formats that the table lacks print as a plain space; those it has
    // (U+00A0) as its own byte, just below.
    for (char32_t c = 0x80; c < tableLimit; ++c) {
        if (isNumberSpace(c))
            table.at(c) = {1, {' '}};
    }
    for (const Cp866Entry& entry : cp866Table) {
        table.at(entry.codePoint) = {1, {entry.byte}};
    }
    return table;
}();

// ASCII as itself, with or without the control characters blanked; a table rather than tests, as
// receipt texts mix ASCII with Cyrillic in no order that a branch could learn.
constexpr std::array<std::uint8_t, 0x80> asciiTable(ControlCharacters controls) {
    std::array<std::uint8_t, 0x80> table{};
    for (std::size_t c = 0; c < table.size(); ++c) {
        const bool control = c < 0x20 || c == 0x7F;
        table[c] =
            control && controls == ControlCharacters::blank ? ' ' : static_cast<std::uint8_t>(c);
    }
    return table;
}
constexpr auto keptAscii = asciiTable(ControlCharacters::keep);
constexpr auto blankedAscii = asciiTable(ControlCharacters::blank);

}  // namespace

void encodeAppend(std::string_view text, std::vector<std::uint8_t>& out,
                  ControlCharacters controls) {
    // Room for the longest outcome first (no character gives more than twice its UTF-8 bytes:
    // "£" becomes "GBP"), then the bytes are written in place and the rest is cut off again. This
    // keeps the loop free of the vector's growth checks.
    const std::size_t start = out.size();
    out.resize(start + 2 * text.size());
    std::uint8_t* const begin = out.data() + start;
    const auto& ascii = controls == ControlCharacters::blank ? blankedAscii : keptAscii;
    std::uint8_t* end = begin;
    std::size_t i = 0;
    while (i < text.size()) {
        // Malformed UTF-8 decodes as one invalid byte at a time, each printed as "?".
        const DecodedCodePoint decoded = decodeUtf8(text, i);
        if (decoded.codePoint < 0x80) {
            if (decoded.codePoint == 'z' && text.substr(i).starts_with(zlotySearch)) {
                end = std::copy(zlotyReplacement.begin(), zlotyReplacement.end(), end);
                i += zlotySearch.size();
            } else {
                *end++ = ascii[decoded.codePoint];
                ++i;
            }
        } else {
            i += decoded.length;
            const Printed& printed =
                decoded.codePoint < tableLimit ? printedAs[decoded.codePoint] : unknown;
            for (std::size_t k = 0; k < printed.size; ++k) {
                *end++ = printed.bytes[k];
            }
        }
    }
    out.resize(start + static_cast<std::size_t>(end - begin));
}

std::vector<std::uint8_t> encode(std::string_view utf8Text) {
    std::vector<std::uint8_t> bytes;
    encodeAppend(utf8Text, bytes);
    return bytes;
}

}  // namespace printchannel
