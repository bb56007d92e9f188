#include "services/receipt/receipt_formatter.h"

#include "core/text_encoder.h"

namespace printchannel {

ReceiptFormatter ReceiptFormatter::create() {
    return ReceiptFormatter(PrinterProfile::loadDefault());
}

ReceiptFormatter::ReceiptFormatter(const PrinterProfile& profile) : writer_(profile) {
    encoded_.resize(256);
    columns_.reserve(3);
    ends_.reserve(3);
}

void ReceiptFormatter::encodeRow(std::span<const ColumnSpec> columns, bool bold) {
    // The buffer only grows, so that texts are encoded straight into it; the columns' views into
    // it are made once every text is in.
    std::size_t room = 0;
    for (const auto& column : columns) {
        room += maxEncodedSize(column.text.size());
    }
    if (encoded_.size() < room) {
        encoded_.resize(room);
    }
    ends_.clear();
    std::size_t end = 0;
    for (const auto& column : columns) {
        end += encodeInto(column.text, encoded_.data() + end, ControlCharacters::blank);
        ends_.push_back(end);
    }
    columns_.clear();
    const std::span<const std::uint8_t> all(encoded_);
    std::size_t begin = 0;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        columns_.emplace_back(all.subspan(begin, ends_[c] - begin), columns[c].width,
                              PrintStyle{bold, columns[c].align});
        begin = ends_[c];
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
    if (encoded_.size() < maxEncodedSize(text.size())) {
        encoded_.resize(maxEncodedSize(text.size()));
    }
    const std::size_t size = encodeInto(text, encoded_.data(), ControlCharacters::blank);
    writer_.encodedTextLine(std::span<const std::uint8_t>(encoded_).first(size), style);
}

}  // namespace printchannel
