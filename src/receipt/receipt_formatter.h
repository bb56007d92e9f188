#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "receipt/code_page_encoder.h"
#include "receipt/encoded_text.h"
#include "receipt/esc_pos_writer.h"
#include "receipt/receipt_document.h"
#include "receipt/text_encoder.h"

namespace printchannel {

// One column of a receipt row as the sections describe it; `text` is UTF-8 from the web page.
struct ColumnSpec {
    ColumnAlign align;
    std::string_view text;
    int width;
};

// The row encoder of one receipt: encodes each text as the printer profile asks (code page 866,
// or each character from a code page that has it) and lays the row out with the receipt's
// writer, which collects the receipt's bytes. Control characters in a text become blanks, so that
// a text from the web page cannot carry printer commands; each text is made printable first
// (makePrintable). Texts break between words (see
// EscPosWriter); a value that its column cannot hold on one line goes on a line of its own
// instead of being broken.
//
// For a profile that draws unprintable lines (drawsUnprintableLines), a row or text with a
// character that no code page of the profile has is drawn instead (text_drawing: shaped, in a
// real font) and written as a picture across the grid: each text in its column's place, aligned
// and bold as it would print, twice the size for double width or height, broken between words
// where it is wider than its place. Every other row stays text.
class ReceiptFormatter {
public:
    // A formatter with the default printer profile. Profile errors pass to the caller.
    static ReceiptFormatter create();

    // `profile` must outlive the formatter. The writer keeps the receipt's document unless
    // asked for the bytes only.
    explicit ReceiptFormatter(const PrinterProfile& profile,
                              DocumentWriter::Keep keep = DocumentWriter::Keep::document);

    DocumentWriter& writer() { return writer_; }

    void encodeRow(std::span<const ColumnSpec> columns, bool bold = false);
    // (left, 12)
    void encodeSingleColumn(std::string_view text, bool bold = false);
    // (left, 12), bold
    void encodeBoldTitle(std::string_view text);
    // (left, 6), (right, 6); when `right` does not fit its half on one line, or a word of `left`
    // its half: `left` across the line (no line for an empty one), then `right` right-aligned on
    // the lines after it.
    void encodeTwoColumnRow(std::string_view left, std::string_view right);
    // (left, 6), (center, 3), (right, 3); when `center` or `right` does not fit its quarter on one
    // line, or a word of `left` its half: `left` across the line, then `center` and `right` on the
    // line after it, right-aligned and two blanks apart.
    void encodeThreeColumnRow(std::string_view left, std::string_view center,
                              std::string_view right);

    // `text` encoded like a row's, across the line from `indent` columns in, in `style`, on as
    // many lines as it takes (see EscPosWriter::textLines).
    void encodeTextLines(std::string_view text, PrintStyle style, int indent = 0);

private:
    // A text drawn in the place between the dots `from` and `to`.
    struct DrawnColumn {
        std::string_view text;
        int from;
        int to;
        ColumnAlign align;
    };

    void encodeText(std::string_view text, EncodedText& out);
    // Whether the printable form of a text prints as text: every character is in a code page
    // of the profile (or is a space of number formats, or malformed).
    bool printsAsText(std::string_view printable) const;
    // The columns of `columns` as drawn on the grid, their texts from printables_.
    std::vector<DrawnColumn> drawnColumns(std::span<const ColumnSpec> columns) const;
    // The columns drawn as one picture line, or lines where a text breaks.
    void drawRow(std::span<const DrawnColumn> columns, PrintStyle style);
    // Whether `text` drawn fits the column at `boundary`, `width` twelfths wide; whether each of
    // its words does.
    bool drawnFits(std::string_view text, int boundary, int width) const;
    bool drawnWordsFit(std::string_view text, int boundary, int width) const;
    // The texts of `columns` into texts_, then the row of them.
    void encodeTexts(std::span<const ColumnSpec> columns);
    void placeRow(std::span<const ColumnSpec> columns, bool bold = false);
    // Whether the encoded `text` fits the column at `boundary`, `width` twelfths wide, on one line;
    // whether each of its words does.
    bool fitsOneLine(const EncodedText& text, int boundary, int width) const;
    bool fitsItsWords(const EncodedText& text, int boundary, int width) const;
    // `text` alone on a full-width row, aligned as asked.
    void fullWidthRow(const EncodedText& text, ColumnAlign align);

    DocumentWriter writer_;
    std::optional<CodePageEncoder> codePages_;  // for the automatic encoding
    // Reused from row to row, so that a receipt does not allocate for every row.
    std::vector<EncodedText> texts_;
    EncodedText line_;
    std::string joined_;
    std::string printable_;
    // Whether rows with unprintable characters are drawn, and whether the texts of the row
    // being written have one; their printable forms, for drawing.
    bool draws_ = false;
    bool unprintable_ = false;
    std::vector<std::string> printables_;
    std::vector<PrintColumn> row_;
};

}  // namespace printchannel
