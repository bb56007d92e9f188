#include "receipt/receipt_formatter.h"

namespace printchannel {

ReceiptFormatter ReceiptFormatter::create() {
    return ReceiptFormatter(PrinterProfile::loadDefault());
}

ReceiptFormatter::ReceiptFormatter(const PrinterProfile& profile) : writer_(profile) {
    if (profile.encoding() == TextEncoding::automatic) {
        codePages_.emplace(profile);
    }
}

void ReceiptFormatter::encodeText(std::string_view text, EncodedText& out) {
    if (codePages_) {
        codePages_->encode(text, out, ControlCharacters::blank);
    } else {
        out.clear();
        encodeAppend(text, out.bytes, ControlCharacters::blank);
    }
}

void ReceiptFormatter::encodeRow(std::span<const ColumnSpec> columns, bool bold) {
    if (texts_.size() < columns.size()) {
        texts_.resize(columns.size());
    }
    row_.clear();
    for (std::size_t c = 0; c < columns.size(); ++c) {
        encodeText(columns[c].text, texts_[c]);
        row_.emplace_back(texts_[c], columns[c].width, PrintStyle{bold, columns[c].align});
    }
    writer_.columnRow(row_);
}

void ReceiptFormatter::encodeSingleColumn(std::string_view text, bool bold) {
    const ColumnSpec columns[] = {{ColumnAlign::left, text, 12}};
    encodeRow(columns, bold);
}

void ReceiptFormatter::encodeBoldTitle(std::string_view text) {
    encodeSingleColumn(text, true);
}

void ReceiptFormatter::encodeTwoColumnRow(std::string_view left, std::string_view right) {
    const ColumnSpec columns[] = {{ColumnAlign::left, left, 6}, {ColumnAlign::right, right, 6}};
    encodeRow(columns);
}

void ReceiptFormatter::encodeThreeColumnRow(std::string_view left, std::string_view center,
                                            std::string_view right) {
    const ColumnSpec columns[] = {{ColumnAlign::left, left, 6},
                                  {ColumnAlign::center, center, 3},
                                  {ColumnAlign::right, right, 3}};
    encodeRow(columns);
}

void ReceiptFormatter::encodeTextLine(std::string_view text, PrintStyle style) {
    encodeText(text, line_);
    writer_.encodedTextLine(line_, style);
}

}  // namespace printchannel
