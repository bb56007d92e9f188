#include "preview/receipt_text.h"

#include <cstdio>
#include <vector>

#include "names/visible_name.h"

namespace printchannel {

namespace {

bool isControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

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
        if (line.isImage()) {
            text.append(textImageMark);
            // The QR code's data are bytes of the receipt, not text: escapes, line feeds and
            // bidi controls in it must not act on the terminal.
            if (line.qrText)
                text.append(" QR code: ").append(visibleName(*line.qrText));
            else
                text.append(" image " + std::to_string(line.image.width) + " x " +
                            std::to_string(line.image.height) + " dots");
            text += '\n';
            continue;
        }
        // Where two characters share a column (text placed over text), the later one shows.
        std::vector<char32_t> cells(columns, U' ');
        for (const PrintedGlyph& glyph : line.glyphs)
            cells[(glyph.x + glyphDots / 2) / glyphDots] = glyph.character;
        while (!cells.empty() && cells.back() == U' ')
            cells.pop_back();
        for (const char32_t c : cells) {
            if (isControl(c)) {
                char escape[16];
                std::snprintf(escape, sizeof escape, "⟨U+%04X⟩", static_cast<unsigned>(c));
                text += escape;
            } else {
                appendUtf8(text, c);
            }
        }
        text += '\n';
    }
    return text;
}

}  // namespace printchannel
