#include "preview/receipt_text.h"

#include <vector>

namespace printchannel {

namespace {

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string receiptText(const PrintedReceipt& receipt) {
    const auto columns = static_cast<std::size_t>(receipt.paperDots / glyphDots);
    // The scissors and " -" pairs, one column short of the paper's width.
    std::string cutLine = "✂";
    for (std::size_t pair = 0; pair < (columns - 1) / 2; ++pair)
        cutLine += " -";
    std::string text;
    for (const PrintedLine& line : receipt.lines) {
        if (line.cut) {
            text.append(cutLine).append("\n");
            continue;
        }
        // Where two characters share a column (text placed over text), the later one shows.
        std::vector<char32_t> cells(columns, U' ');
        for (const PrintedGlyph& glyph : line.glyphs)
            cells[(glyph.x + glyphDots / 2) / glyphDots] = glyph.character;
        while (!cells.empty() && cells.back() == U' ')
            cells.pop_back();
        for (const char32_t c : cells)
            appendUtf8(text, c);
        text += '\n';
    }
    return text;
}

}  // namespace printchannel
