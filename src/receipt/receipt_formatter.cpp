/*
 * Turns UTF-8 texts into receipt rows: each text is made printable, encoded either with the
 * profile's code pages or with code page 866, and handed to DocumentWriter as a column row or as
 * wrapped lines. When the profile draws unprintable lines and a text holds a character that no
 * code page has, encodeText sets unprintable_ and the row is drawn instead: drawnColumns turns
 * twelfths into dot places, drawnLines wraps by measured width, and drawRow renders one
 * RasterImage, checked against the paper and picture limits before it is made. texts_,
 * printables_, printable_, line_, joined_ and row_ are scratch buffers shared by every call, and
 * the DrawnColumn views point into printables_ until the next encodeTexts. Two- and three-column
 * rows fall back to full-width lines when a column cannot hold its value.
 */
#include "receipt/receipt_formatter.h"

#include <algorithm>

#include "receipt/printable_text.h"
#include "receipt/text_drawing.h"
#include "receipt/utf8_decoder.h"

namespace printchannel {

namespace {

// A drawn text's font: DejaVu Sans at 20 pixels takes the height of font A's characters.
constexpr int drawnPixelSize = 20;

// The text as it is drawn: control characters as blanks, as the encoders print them, and a
// character that no font has spelled out as the encoders spell it (₼ → AZN), else "?".
std::string blanked(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const DecodedCodePoint decoded = decodeUtf8(text, i);
        const std::string_view bytes = text.substr(i, decoded.length);
        i += decoded.length;
        const char32_t c = decoded.codePoint;
        // C0 controls and DEL become a blank, the same as ControlCharacters::blank in the
        // encoders, so the drawn text lines up with the encoded one.
        if (c < 0x20 || c == 0x7F) {
            out += ' ';
        } else if (c < 0x80 || (c != invalidCodePoint && hasGlyph(c))) {
            out += bytes;
        } else {
            // The replacement table is searched by the character's exact UTF-8 bytes; anything
            // unmatched, malformed sequences included, is drawn as "?".
            const auto spelling =
                std::find_if(replacementTable.begin(), replacementTable.end(),
                             [&](const Replacement& r) { return r.search == bytes; });
            out += spelling == replacementTable.end() ? std::string_view("?")
                                                      : spelling->replacement;
        }
    }
    return out;
}

// The lines of `text` drawn in a place `place` dots wide: broken at the last blank that leaves a
// line within it, a word wider than the place cut where it stops fitting.
std::vector<std::string> drawnLines(std::string_view text, int place, int pixelSize, bool bold) {
    std::vector<std::string> lines;
    std::string line;
    // Each candidate line is measured again at the drawing size and weight, so wrapping costs one
    // measurement per word.
    const auto fits = [&](std::string_view candidate) {
        return measureText(candidate, pixelSize, bold).width <= place;
    };
    std::size_t at = 0;
    // The bound is <= so that the last word is taken after the last blank; at = end + 1 then
    // passes the size and ends the loop. For "a b": words "a" and "b", then at becomes 4 > 3.
    while (at <= text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view word = text.substr(at, end - at);
        // Words are joined with one blank; repeated blanks give empty words, so the run of blanks
        // is kept.
        const std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
        if (fits(candidate)) {
            line = candidate;
        } else {
            // The line built so far is closed before the word that overflowed it.
            if (!line.empty())
                lines.push_back(std::move(line));
            line.clear();
            // A word longer than the place, cut by characters.
            while (!word.empty() && !fits(word)) {
                std::size_t cut = 0;
                for (std::size_t i = 0; i < word.size();) {
                    const std::size_t next = i + decodeUtf8(word, i).length;
                    if (cut > 0 && !fits(word.substr(0, next)))
                        break;
                    cut = next;
                    i = next;
                }
                lines.emplace_back(word.substr(0, cut));
                word.remove_prefix(cut);
            }
            // The rest of a cut word, or the whole word, starts the next line so that the
            // following words can join it.
            line = std::string(word);
        }
        at = end + 1;
    }
    // An empty text still gives one line, so every column has at least one line and the row at
    // least one line height.
    if (!line.empty() || lines.empty())
        lines.push_back(std::move(line));
    return lines;
}

// The length of the longest run of bytes without a blank.
std::size_t longestWord(const EncodedText& text) {
    std::size_t longest = 0;
    std::size_t length = 0;
    for (const std::uint8_t byte : text.bytes) {
        // Counts bytes of the encoded text and is compared with columnCapacity, so one byte is
        // taken as one character cell.
        length = byte == ' ' ? 0 : length + 1;
        longest = std::max(longest, length);
    }
    return longest;
}

}  // namespace

ReceiptFormatter ReceiptFormatter::create() {
    return ReceiptFormatter(PrinterProfile::loadDefault());
}

ReceiptFormatter::ReceiptFormatter(const PrinterProfile& profile, DocumentWriter::Keep keep)
    : writer_(profile, keep) {
    // Only the automatic encoding needs the per-character code page encoder; without it texts go
    // through encodeAppend and are checked against cp866Table.
    if (profile.encoding() == TextEncoding::automatic) {
        codePages_.emplace(profile);
    }
    // When text cannot be drawn, draws_ stays false and rows with unprintable characters go to the
    // printer as encoded text.
    draws_ = profile.drawsUnprintableLines() && canDrawText();
}

bool ReceiptFormatter::printsAsText(std::string_view printable) const {
    for (std::size_t i = 0; i < printable.size();) {
        const DecodedCodePoint decoded = decodeUtf8(printable, i);
        i += decoded.length;
        const char32_t c = decoded.codePoint;
        // ASCII, malformed sequences and the spaces of number formats never force a row to be
        // drawn.
        if (c < 0x80 || c == invalidCodePoint || isNumberSpace(c))
            continue;
        const bool held =
            codePages_ ? codePages_->hasTableFor(c)
                       : std::any_of(cp866Table.begin(), cp866Table.end(),
                                     [&](const Cp866Entry& entry) { return entry.codePoint == c; });
        if (!held)
            return false;
    }
    return true;
}

bool ReceiptFormatter::drawnFits(std::string_view text, int boundary, int width) const {
    // The place excludes the column gap. For boundary 6, width 6: columnStart(12) - columnGap -
    // columnStart(6).
    const int place = writer_.columnStart(boundary + width) - EscPosWriter::columnGap -
                      writer_.columnStart(boundary);
    return measureText(text, drawnPixelSize, false).width <= place;
}

bool ReceiptFormatter::drawnWordsFit(std::string_view text, int boundary, int width) const {
    std::size_t at = 0;
    // Splits words the same way drawnLines does; a single word wider than the place refuses the
    // column.
    while (at <= text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string_view::npos)
            end = text.size();
        if (!drawnFits(text.substr(at, end - at), boundary, width))
            return false;
        at = end + 1;
    }
    return true;
}

std::vector<ReceiptFormatter::DrawnColumn> ReceiptFormatter::drawnColumns(
    std::span<const ColumnSpec> columns) const {
    std::vector<DrawnColumn> drawn;
    int boundary = 0;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        // Texts come from printables_, so encodeTexts must have run for these same columns first.
        drawn.push_back({printables_[c], writer_.columnStart(boundary),
                         writer_.columnStart(boundary + columns[c].width) - EscPosWriter::columnGap,
                         columns[c].align});
        boundary += columns[c].width;
    }
    return drawn;
}

void ReceiptFormatter::drawRow(std::span<const DrawnColumn> columns, PrintStyle style) {
    // Either doubling doubles the drawn font size, but only double height doubles the line height.
    const int scale = style.doubleWidth || style.doubleHeight ? 2 : 1;
    const int pixelSize = drawnPixelSize * scale;
    const int lineHeight = style.doubleHeight ? 2 * EscPosWriter::lineDots : EscPosWriter::lineDots;
    std::vector<std::vector<std::string>> lines;
    std::size_t rows = 1;
    for (const DrawnColumn& column : columns) {
        lines.push_back(drawnLines(column.text, column.to - column.from, pixelSize, style.bold));
        rows = std::max(rows, lines.back().size());
    }
    // Rounded down to whole bytes of raster: 580 dots becomes 576.
    const int width = writer_.profile().paperDots() / 8 * 8;
    const long long height = static_cast<long long>(rows) * lineHeight;
    // Refused before the picture is made: a text of megabytes would be metres of paper.
    writer_.checkPaper(height);
    // Raster bytes are dot rows times bytes per row; at 576 dots wide each dot row is 72 bytes.
    writer_.checkPictureBytes(height * (width / 8));
    RasterImage image = RasterImage::blank(width, static_cast<int>(height));
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const DrawnColumn& column = columns[c];
        for (std::size_t l = 0; l < lines[c].size(); ++l) {
            const TextExtent extent = measureText(lines[c][l], pixelSize, style.bold);
            int x = column.from;
            // Right-aligned text ends at `to`; centred text sits midway between `from` and `to`.
            if (column.align == ColumnAlign::right)
                x = column.to - extent.width;
            else if (column.align == ColumnAlign::center)
                x = (column.from + column.to - extent.width) / 2;
            const int top = static_cast<int>(l) * lineHeight;
            // The glyph box of ascent plus descent is centred vertically within its line height.
            const int baseline = top + (lineHeight - extent.ascent - extent.descent) / 2 + extent.ascent;
            // A line measured wider than its place (one character cut alone) still starts at its
            // column's left edge.
            drawText(image, std::max(x, column.from), baseline, lines[c][l], pixelSize, style.bold);
        }
    }
    writer_.rasterImage(image);
}

void ReceiptFormatter::encodeText(std::string_view text, EncodedText& out) {
    // printable_ holds only the last text; encodeTexts and encodeTextLines read it before the next
    // call overwrites it.
    makePrintable(text, printable_);
    // The flag is only ever set here, so callers clear it first and one unprintable text makes the
    // whole row drawn.
    if (draws_ && !printsAsText(printable_))
        unprintable_ = true;
    if (codePages_) {
        codePages_->encode(printable_, out, ControlCharacters::blank);
    } else {
        out.clear();
        encodeAppend(printable_, out.bytes, ControlCharacters::blank);
    }
}

void ReceiptFormatter::encodeTexts(std::span<const ColumnSpec> columns) {
    // texts_ only grows, keeping each buffer's capacity for later rows.
    if (texts_.size() < columns.size()) {
        texts_.resize(columns.size());
    }
    unprintable_ = false;
    printables_.resize(columns.size());
    for (std::size_t c = 0; c < columns.size(); ++c) {
        encodeText(columns[c].text, texts_[c]);
        // printables_ is filled only when drawing; otherwise its entries are never read.
        if (draws_)
            printables_[c] = blanked(printable_);
    }
}

void ReceiptFormatter::placeRow(std::span<const ColumnSpec> columns, bool bold) {
    row_.clear();
    for (std::size_t c = 0; c < columns.size(); ++c) {
        row_.emplace_back(texts_[c], columns[c].width, PrintStyle{bold, columns[c].align});
    }
    writer_.columnRow(row_);
}

void ReceiptFormatter::encodeRow(std::span<const ColumnSpec> columns, bool bold) {
    encodeTexts(columns);
    // A single unprintable column draws the whole row as one picture.
    if (unprintable_) {
        drawRow(drawnColumns(columns), PrintStyle{.bold = bold});
        return;
    }
    placeRow(columns, bold);
}

void ReceiptFormatter::encodeSingleColumn(std::string_view text, bool bold) {
    // 12 twelfths is the full width of the line.
    const ColumnSpec columns[] = {{ColumnAlign::left, text, 12}};
    encodeRow(columns, bold);
}

void ReceiptFormatter::encodeBoldTitle(std::string_view text) {
    encodeSingleColumn(text, true);
}

bool ReceiptFormatter::fitsOneLine(const EncodedText& text, int boundary, int width) const {
    return text.bytes.size() <= static_cast<std::size_t>(writer_.columnCapacity(boundary, width));
}

bool ReceiptFormatter::fitsItsWords(const EncodedText& text, int boundary, int width) const {
    return longestWord(text) <= static_cast<std::size_t>(writer_.columnCapacity(boundary, width));
}

void ReceiptFormatter::fullWidthRow(const EncodedText& text, ColumnAlign align) {
    const PrintColumn column(text, 12, PrintStyle{false, align});
    writer_.columnRow(std::span(&column, 1));
}

void ReceiptFormatter::encodeTwoColumnRow(std::string_view left, std::string_view right) {
    const ColumnSpec columns[] = {{ColumnAlign::left, left, 6}, {ColumnAlign::right, right, 6}};
    encodeTexts(columns);
    if (unprintable_) {
        // The left half may wrap, so only each of its words must fit; the right half must fit on
        // one line, the same rule as the text path below.
        if (drawnWordsFit(printables_[0], 0, 6) && drawnFits(printables_[1], 6, 6)) {
            drawRow(drawnColumns(columns), {});
            return;
        }
        // Fallback: left across the whole line, skipped when empty, then right right-aligned as a
        // picture line of its own.
        const ColumnSpec across[] = {{ColumnAlign::left, left, 12}};
        std::vector<DrawnColumn> line = drawnColumns(across);
        if (!printables_[0].empty())
            drawRow(line, {});
        // Reuses the full-line geometry, pointing the view at the right text in printables_.
        line[0].text = printables_[1];
        line[0].align = ColumnAlign::right;
        drawRow(line, {});
        return;
    }
    if (fitsItsWords(texts_[0], 0, 6) && fitsOneLine(texts_[1], 6, 6)) {
        placeRow(columns);
        return;
    }
    if (!texts_[0].bytes.empty()) {
        fullWidthRow(texts_[0], ColumnAlign::left);
    }
    fullWidthRow(texts_[1], ColumnAlign::right);
}

void ReceiptFormatter::encodeThreeColumnRow(std::string_view left, std::string_view center,
                                            std::string_view right) {
    const ColumnSpec columns[] = {{ColumnAlign::left, left, 6},
                                  {ColumnAlign::center, center, 3},
                                  {ColumnAlign::right, right, 3}};
    encodeTexts(columns);
    if (unprintable_) {
        if (drawnWordsFit(printables_[0], 0, 6) && drawnFits(printables_[1], 6, 3) &&
            drawnFits(printables_[2], 9, 3)) {
            drawRow(drawnColumns(columns), {});
            return;
        }
        const ColumnSpec across[] = {{ColumnAlign::left, left, 12}};
        std::vector<DrawnColumn> line = drawnColumns(across);
        // Left is drawn even when it is empty, as the text fallback below also writes it.
        drawRow(line, {});
        // Centre and right are joined from their printable forms, two blanks apart only when both
        // have text.
        std::string joined = printables_[1];
        if (!joined.empty() && !printables_[2].empty())
            joined += "  ";
        joined += printables_[2];
        line[0].text = joined;
        line[0].align = ColumnAlign::right;
        drawRow(line, {});
        return;
    }
    if (fitsItsWords(texts_[0], 0, 6) && fitsOneLine(texts_[1], 6, 3) &&
        fitsOneLine(texts_[2], 9, 3)) {
        placeRow(columns);
        return;
    }
    fullWidthRow(texts_[0], ColumnAlign::left);
    // The text path joins the raw UTF-8 texts and encodes the result anew into line_.
    joined_.assign(center);
    if (!center.empty() && !right.empty()) {
        joined_.append("  ");
    }
    joined_.append(right);
    encodeText(joined_, line_);
    fullWidthRow(line_, ColumnAlign::right);
}

void ReceiptFormatter::encodeTextLines(std::string_view text, PrintStyle style, int indent) {
    // Cleared here because encodeText only ever sets it.
    unprintable_ = false;
    encodeText(text, line_);
    if (unprintable_) {
        const int columns = writer_.profile().columns();
        // The indent is clamped so that at least one column is left: with 48 columns, indent 60
        // becomes 47, a place one character wide.
        indent = std::clamp(indent, 0, columns - 1);
        const std::string drawn = blanked(printable_);
        const DrawnColumn line[] = {{drawn, indent * EscPosWriter::characterDots,
                                     columns * EscPosWriter::characterDots, style.align}};
        drawRow(line, style);
        return;
    }
    // On the text path the indent goes to textLines unclamped.
    writer_.textLines(line_, style, indent);
}

}  // namespace printchannel
