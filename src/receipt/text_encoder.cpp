#include "receipt/text_encoder.h"

#include <algorithm>
#include <array>

#include "receipt/utf8_decoder.h"

namespace printchannel {

namespace {

// What one non-ASCII code point prints as.
struct Mapping {
    char32_t codePoint;
    std::string_view bytes;
};

// The bytes 128-255 as characters, so that a mapping to one of them can be a view like a
// replacement.
constexpr std::array<char, 128> upperHalfBytes = [] {
    std::array<char, 128> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(128 + i);
    }
    return bytes;
}();

constexpr std::string_view zlotySearch = "zł";
constexpr std::string_view zlotyReplacement = "PLN";

static_assert(std::all_of(replacementTable.begin(), replacementTable.end(),
                          [](const Replacement& r) {
                              return r.replacement.size() <= 2 * r.search.size();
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

// The replacements of single characters and the upper half of code page 866, sorted by code
// point. Every other code point above ASCII prints as "?".
constexpr auto mappings = [] {
    constexpr std::size_t singleCharacterReplacements = std::count_if(
        replacementTable.begin(), replacementTable.end(),
        [](const Replacement& r) { return decodeUtf8(r.search, 0).length == r.search.size(); });
    std::array<Mapping, singleCharacterReplacements + cp866Table.size()> table{};
    std::size_t n = 0;
    for (const Replacement& r : replacementTable) {
        if (decodeUtf8(r.search, 0).length == r.search.size()) {
            table[n++] = {decodeUtf8(r.search, 0).codePoint, r.replacement};
        }
    }
    for (const Cp866Entry& entry : cp866Table) {
        table[n++] = {entry.codePoint, {&upperHalfBytes[entry.byte - 128], 1}};
    }
    std::sort(table.begin(), table.end(),
              [](const Mapping& a, const Mapping& b) { return a.codePoint < b.codePoint; });
    return table;
}();

// Latin letters with marks and Cyrillic, the bulk of a receipt's non-ASCII text, are looked up
// directly.
constexpr char32_t directLimit = 0x0500;
constexpr auto directMappings = [] {
    std::array<std::string_view, directLimit> table{};
    table.fill("?");
    for (const Mapping& mapping : mappings) {
        if (mapping.codePoint < directLimit) {
            table[mapping.codePoint] = mapping.bytes;
        }
    }
    return table;
}();

std::string_view bytesFor(char32_t codePoint) {
    if (codePoint < directLimit) {
        return directMappings[codePoint];
    }
    const auto found =
        std::lower_bound(mappings.begin(), mappings.end(), codePoint,
                         [](const Mapping& mapping, char32_t c) { return mapping.codePoint < c; });
    if (found != mappings.end() && found->codePoint == codePoint) {
        return found->bytes;
    }
    return "?";
}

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
        if (text[i] == 'z' && text.substr(i).starts_with(zlotySearch)) {
            end = std::copy(zlotyReplacement.begin(), zlotyReplacement.end(), end);
            i += zlotySearch.size();
            continue;
        }
        // Malformed UTF-8 decodes as one invalid byte at a time, each printed as "?".
        const DecodedCodePoint decoded = decodeUtf8(text, i);
        i += decoded.length;
        if (decoded.codePoint < 0x80) {
            *end++ = ascii[decoded.codePoint];
        } else {
            const std::string_view bytes = bytesFor(decoded.codePoint);
            end = std::copy(bytes.begin(), bytes.end(), end);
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
