#include "receipt/receipt_formatter.h"

#include <algorithm>

#include "receipt/printable_text.h"

namespace printchannel {

namespace {

// The length of the longest run of bytes without a blank.
std::size_t longestWord(const EncodedText& text) {
    std::size_t longest = 0;
    std::size_t length = 0;
    for (const std::uint8_t byte : text.bytes) {
        length = byte == ' ' ? 0 : length + 1;
        longest = std::max(longest, length);
    }
    return longest;
}

}  // namespace

ReceiptFormatter ReceiptFormatter::create() {
    return ReceiptFormatter(PrinterProfile::loadDefault());
}

ReceiptFormatter::ReceiptFormatter(const PrinterProfile& profile) : writer_(profile) {
    if (profile.encoding() == TextEncoding::automatic) {
        codePages_.emplace(profile);
    }
}

void ReceiptFormatter::encodeText(std::string_view text, EncodedText& out) {
    printable_ = makePrintable(text);
    if (codePages_) {
        codePages_->encode(printable_, out, ControlCharacters::blank);
    } else {
        out.clear();
        encodeAppend(printable_, out.bytes, ControlCharacters::blank);
    }
}

void ReceiptFormatter::encodeTexts(std::span<const ColumnSpec> columns) {
    if (texts_.size() < columns.size()) {
        texts_.resize(columns.size());
    }
    for (std::size_t c = 0; c < columns.size(); ++c) {
        encodeText(columns[c].text, texts_[c]);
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
    placeRow(columns, bold);
}

void ReceiptFormatter::encodeSingleColumn(std::string_view text, bool bold) {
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
    if (fitsItsWords(texts_[0], 0, 6) && fitsOneLine(texts_[1], 6, 3) &&
        fitsOneLine(texts_[2], 9, 3)) {
        placeRow(columns);
        return;
    }
    fullWidthRow(texts_[0], ColumnAlign::left);
    joined_.assign(center);
    if (!center.empty() && !right.empty()) {
        joined_.append("  ");
    }
    joined_.append(right);
    encodeText(joined_, line_);
    fullWidthRow(line_, ColumnAlign::right);
}

void ReceiptFormatter::encodeTextLines(std::string_view text, PrintStyle style, int indent) {
    encodeText(text, line_);
    writer_.textLines(line_, style, indent);
}

}  // namespace printchannel
