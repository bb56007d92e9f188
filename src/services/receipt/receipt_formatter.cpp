/*
 * Turns receipt lines into writer calls. Rows of up to three columns go to writtenColumnRow
 * through the reused row_. Free text is encoded by encodeInto into the reused encoded_, with
 * control characters blanked, and then written as one full-width line.
 */
#include "services/receipt/receipt_formatter.h"

namespace printchannel {

ReceiptFormatter ReceiptFormatter::create() {
    return ReceiptFormatter(PrinterProfile::loadDefault());
}

ReceiptFormatter::ReceiptFormatter(const PrinterProfile& profile) : writer_(profile) {
    row_.reserve(3);
}

// All columns of a row share one bold flag, and each keeps its own alignment. row_ keeps its
// storage from row to row.
void ReceiptFormatter::encodeRow(std::span<const ColumnSpec> columns, bool bold) {
    row_.clear();
    for (const auto& column : columns) {
        row_.push_back({column.text, column.width, PrintStyle{bold, column.align}});
    }
    writer_.writtenColumnRow(std::span<const EncodedColumn>(row_));
}

void ReceiptFormatter::encodeSingleColumn(std::string_view text, bool bold) {
    // Even a single width-12 column goes through the column path, so a long text continues on
    // further lines after 47 bytes.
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
    // encoded_ only ever grows, to maxEncodedSize of the text, before encodeInto writes into it.
    if (encoded_.size() < maxEncodedSize(text.size())) {
        encoded_.resize(maxEncodedSize(text.size()));
    }
    const std::size_t size = encodeInto(text, encoded_.data(), ControlCharacters::blank);
    writer_.encodedTextLine(std::span<const std::uint8_t>(encoded_).first(size), style);
}

}  // namespace printchannel
