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
    constexpr std::size_t singleCharacterReplacements =
        std::count_if(replacementTable.begin(), replacementTable.end(), [](const Replacement& r) {
            return decodeUtf8(r.search, 0).length == r.search.size();
        });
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
    const auto found = std::lower_bound(
        mappings.begin(), mappings.end(), codePoint,
        [](const Mapping& mapping, char32_t c) { return mapping.codePoint < c; });
    if (found != mappings.end() && found->codePoint == codePoint) {
        return found->bytes;
    }
    return "?";
}

bool isControl(char32_t codePoint) {
    return codePoint < 0x20 || codePoint == 0x7F;
}

}  // namespace

void encodeAppend(std::string_view text, std::vector<std::uint8_t>& out,
                  ControlCharacters controls) {
    out.reserve(out.size() + text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == 'z' && text.substr(i).starts_with(zlotySearch)) {
            out.insert(out.end(), zlotyReplacement.begin(), zlotyReplacement.end());
            i += zlotySearch.size();
            continue;
        }
        // Malformed UTF-8 decodes as one invalid byte at a time, each printed as "?".
        const DecodedCodePoint decoded = decodeUtf8(text, i);
        i += decoded.length;
        if (decoded.codePoint < 0x80) {
            const bool blank = controls == ControlCharacters::blank && isControl(decoded.codePoint);
            out.push_back(blank ? ' ' : static_cast<std::uint8_t>(decoded.codePoint));
        } else if (const std::string_view bytes = bytesFor(decoded.codePoint); bytes.size() == 1) {
            out.push_back(static_cast<std::uint8_t>(bytes[0]));
        } else {
            out.insert(out.end(), bytes.begin(), bytes.end());
        }
    }
}

std::vector<std::uint8_t> encode(std::string_view utf8Text) {
    std::vector<std::uint8_t> bytes;
    encodeAppend(utf8Text, bytes);
    return bytes;
}

}  // namespace printchannel
