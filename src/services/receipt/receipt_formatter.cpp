#include "services/receipt/receipt_formatter.h"

#include <algorithm>
#include <iterator>

#include "core/text_encoder.h"

namespace printchannel {

ReceiptFormatter ReceiptFormatter::create() {
    return ReceiptFormatter(PrinterProfile::loadDefault());
}

ReceiptFormatter::ReceiptFormatter(const PrinterProfile& profile) : writer_(profile) {
    encoded_.reserve(256);
    columns_.reserve(3);
}

void ReceiptFormatter::encodeRow(std::span<const ColumnSpec> columns, bool bold) {
    // Encode every text first: the buffer may move while it grows, so the columns' views into it
    // are made afterwards.
    std::size_t ends[12];
    const std::size_t count = std::min(columns.size(), std::size(ends));
    encoded_.clear();
    for (std::size_t c = 0; c < count; ++c) {
        encodeAppend(columns[c].text, encoded_, ControlCharacters::blank);
        ends[c] = encoded_.size();
    }
    columns_.clear();
    std::size_t begin = 0;
    const std::span<const std::uint8_t> all(encoded_);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        // More than 12 columns cannot all be 1..12 wide and add up to 12; the writer refuses them.
        const std::size_t end = c < count ? ends[c] : begin;
        columns_.emplace_back(all.subspan(begin, end - begin), columns[c].width,
                              PrintStyle{bold, columns[c].align});
        begin = end;
    }
    writer_.columnRow(columns_);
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
    encoded_.clear();
    encodeAppend(text, encoded_, ControlCharacters::blank);
    writer_.encodedTextLine(encoded_, style);
}

}  // namespace printchannel
