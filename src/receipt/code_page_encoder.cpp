#include "receipt/code_page_encoder.h"

#include <algorithm>
#include <array>

#include "receipt/code_page_tables.h"
#include "receipt/printable_text.h"
#include "receipt/utf8_decoder.h"

namespace printchannel {

namespace {

// Every character of the tables lies below U+2600 (box drawing and the blocks are the highest).
constexpr char32_t reverseLimit = 0x2600;
static_assert(std::all_of(codePageTables.begin(), codePageTables.end(), [](const auto& table) {
    return std::all_of(table.upperHalf.begin(), table.upperHalf.end(),
                       [](char32_t c) { return c < reverseLimit; });
}));

// For each table of codePageTables, the byte of each character (0: not in the table).
using ReverseTable = std::array<std::uint8_t, reverseLimit>;

const std::vector<ReverseTable>& reverseTables() {
    static const std::vector<ReverseTable> tables = [] {
        std::vector<ReverseTable> all(codePageTables.size());
        for (std::size_t t = 0; t < codePageTables.size(); ++t) {
            all[t].fill(0);
            // Backwards, so that a character a table holds twice gets its first byte.
            for (std::size_t i = codePageTables[t].upperHalf.size(); i-- > 0;) {
                const char32_t c = codePageTables[t].upperHalf[i];
                if (c != 0) {
                    all[t][c] = static_cast<std::uint8_t>(0x80 + i);
                }
            }
        }
        return all;
    }();
    return tables;
}

// The single encoding's spelling of a character that a code page lacks, or nothing.
struct Spelling {
    char32_t codePoint;
    std::string_view replacement;
};

constexpr auto spellings = [] {
    std::array<Spelling, replacementTable.size()> all{};
    for (std::size_t i = 0; i < all.size(); ++i) {
        const DecodedCodePoint decoded = decodeUtf8(replacementTable[i].search, 0);
        // "zł" is the one search text of two characters; it is handled where "z" is read.
        all[i] = {decoded.length == replacementTable[i].search.size() ? decoded.codePoint
                                                                      : invalidCodePoint,
                  replacementTable[i].replacement};
    }
    return all;
}();

std::string_view spelledOut(char32_t codePoint) {
    for (const Spelling& spelling : spellings) {
        if (spelling.codePoint == codePoint) {
            return spelling.replacement;
        }
    }
    return {};
}

constexpr char32_t lWithStroke = U'\u0142';  // of "zł", spelled PLN where no table has ł

}  // namespace

CodePageEncoder::CodePageEncoder(const PrinterProfile& profile) {
    // Each table once (the first number of a name counts), and so at most one bit each of a set.
    for (const CodePage& page : profile.codePages()) {
        const CodePageTable* table = findCodePageTable(page.name);
        if (!table) {
            continue;
        }
        const auto index = static_cast<std::size_t>(table - codePageTables.data());
        if (std::none_of(tables_.begin(), tables_.end(),
                         [&](const Table& known) { return known.tableIndex == index; })) {
            tables_.push_back({page.number, index});
        }
    }
    static_assert(codePageTables.size() <= 32);
}

bool CodePageEncoder::hasTableFor(char32_t codePoint) const {
    if (codePoint < 0x80)
        return true;
    if (codePoint >= reverseLimit)
        return false;
    const auto& reverse = reverseTables();
    return std::any_of(tables_.begin(), tables_.end(), [&](const Table& table) {
        return reverse[table.tableIndex][codePoint] != 0;
    });
}

void CodePageEncoder::encode(std::string_view utf8Text, EncodedText& out,
                             ControlCharacters controls) {
    out.clear();
    const auto& reverse = reverseTables();

    // The characters, and for each the bit set of the profile's tables that hold it (none for
    // ASCII, which every table holds, and for what no table holds).
    auto& characters = characters_;
    auto& holders = holders_;
    characters.clear();
    holders.clear();
    for (std::size_t i = 0; i < utf8Text.size();) {
        const DecodedCodePoint decoded = decodeUtf8(utf8Text, i);
        i += decoded.length;
        std::uint32_t mask = 0;
        if (decoded.codePoint >= 0x80 && decoded.codePoint < reverseLimit) {
            for (std::size_t t = 0; t < tables_.size(); ++t) {
                if (reverse[tables_[t].tableIndex][decoded.codePoint] != 0) {
                    mask |= 1u << t;
                }
            }
        }
        characters.push_back(decoded.codePoint);
        holders.push_back(mask);
    }

    // How many of the characters from `from` on that need a table table `t` prints before the
    // first that it lacks.
    const auto reach = [&](std::size_t from, std::size_t t) {
        std::size_t count = 0;
        for (std::size_t j = from; j < characters.size(); ++j) {
            if (holders[j] == 0) {
                continue;
            }
            if ((holders[j] & (1u << t)) == 0) {
                break;
            }
            ++count;
        }
        return count;
    };

    std::size_t current = tables_.size();  // none yet
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const char32_t c = characters[i];
        if (c < 0x80) {
            if (c == U'z' && i + 1 < characters.size() && characters[i + 1] == lWithStroke &&
                holders[i + 1] == 0) {
                out.bytes.insert(out.bytes.end(), {'P', 'L', 'N'});
                ++i;
                continue;
            }
            const bool control = c < 0x20 || c == 0x7F;
            out.bytes.push_back(control && controls == ControlCharacters::blank
                                    ? ' '
                                    : static_cast<std::uint8_t>(c));
            continue;
        }
        const std::uint32_t mask = holders[i];
        if (mask == 0) {
            if (isNumberSpace(c)) {
                out.bytes.push_back(' ');
                continue;
            }
            const std::string_view spelling = c == invalidCodePoint ? "" : spelledOut(c);
            if (spelling.empty()) {
                out.bytes.push_back('?');
            } else {
                out.bytes.insert(out.bytes.end(), spelling.begin(), spelling.end());
            }
            continue;
        }
        if (current == tables_.size() || (mask & (1u << current)) == 0) {
            std::size_t best = 0;
            std::size_t bestReach = 0;
            for (std::size_t t = 0; t < tables_.size(); ++t) {
                if ((mask & (1u << t)) != 0) {
                    if (const std::size_t r = reach(i, t); r > bestReach) {
                        best = t;
                        bestReach = r;
                    }
                }
            }
            current = best;
            out.switches.push_back({out.bytes.size(), tables_[current].number});
        }
        out.bytes.push_back(reverse[tables_[current].tableIndex][c]);
    }
}

}  // namespace printchannel
