#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "services/receipt/printer_profile.h"
#include "services/receipt/receipt_bytes.h"

namespace printchannel {

enum class ColumnAlign { left, center, right };

// The printer state a text is printed in. Characters are always of normal size.
struct PrintStyle {
    bool bold = false;
    ColumnAlign align = ColumnAlign::left;

    bool operator==(const PrintStyle&) const = default;
};

// One column of a row: its text already encoded, its share of the line in twelfths, its style.
class PrintColumn {
public:
    // Throws std::invalid_argument "Column width must be between 1..12".
    PrintColumn(std::span<const std::uint8_t> bytes, int width, PrintStyle style = {})
        : bytes_(bytes), width_(width), style_(style) {
        checkWidth(width);
    }

    std::span<const std::uint8_t> bytes() const { return bytes_; }
    int width() const { return width_; }
    PrintStyle style() const { return style_; }

    // Throws std::invalid_argument "Column width must be between 1..12" for any other width.
    static void checkWidth(int width) {
        if (width < 1 || width > 12) {
            refuseWidth();
        }
    }

private:
    [[noreturn]] static void refuseWidth();

    std::span<const std::uint8_t> bytes_;
    int width_;
    PrintStyle style_;
};

// Writes one receipt's ESC/POS commands for 80 mm paper (576 dots, 12 dots a character) into its
// own byte buffer. It assumes the printer is in the style that the bytes written so far leave it
// in, and sends justification and emphasis commands only when they change; so one writer serves
// exactly one receipt, and its bytes must reach the printer whole and in order.
class EscPosWriter {
public:
    static constexpr int paperDots = 576;
    static constexpr int characterDots = 12;
    static constexpr int columnGap = 5;
    static constexpr int ruleLength = 48;

    // `profile` must outlive the writer.
    explicit EscPosWriter(const PrinterProfile& profile);

    // ESC t n for the named code page, which is then selected again before every text.
    // Throws PrinterProfileError when the profile lacks it.
    void selectCodeTable(std::string_view codePageName);

    // One full-width line in the writer's own encoding: Latin-1 after ’ ´ → ', » → ", • → .
    // Throws std::invalid_argument "Contains invalid characters." for anything else above U+00FF;
    // nothing is written then.
    void textLine(std::string_view utf8Text, PrintStyle style = {});

    // One full-width line of bytes already encoded for the printer, not wrapped, then LF.
    void encodedTextLine(std::span<const std::uint8_t> bytes, PrintStyle style = {});

    // A row of columns whose widths add up to 12; a text longer than its column continues on
    // further lines. Throws std::invalid_argument "Total columns width must be equal to 12".
    void columnRow(std::span<const PrintColumn> columns);

    // The row of columnRow, with texts that are written straight into the receipt rather than
    // handed over as bytes. A Column has width() and style() like a PrintColumn, room(): the most
    // bytes its text may take, and write(out): writes the text at `out`, within room() bytes, and
    // returns the end of the bytes it keeps. Refuses widths like PrintColumn and columnRow, before
    // writing anything.
    template <class Column>
    void writtenColumnRow(std::span<const Column> columns);

    // 48 "-" in the default style.
    void ruleLine();

    // ESC d n for 0 <= n <= 255, else nothing.
    void paperFeed(int lines);

    // n LF.
    void lineFeeds(int count);

    // Five LF and a full cut (GS V 0).
    void paperCut();

    // Column boundary k (0..12) in dots.
    static constexpr int columnStart(int boundary) {
        return boundary == 0 ? 0 : paperDots * boundary / 12 - 1;
    }

    // How many bytes a column starting at `boundary`, `width` twelfths wide, holds on one line.
    static constexpr int columnCapacity(int boundary, int width) {
        return (columnStart(boundary + width) - columnGap - columnStart(boundary)) / characterDots;
    }

    PrintStyle currentStyle() const { return currentStyle_; }
    std::span<const std::uint8_t> bytes() const { return {bytes_.data(), size_}; }

    // The bytes written so far; the buffer starts empty again, the tracked style stays.
    ReceiptBytes takeBytes();

private:
    // In front of a placed text: ESC $ nL nH, then at most ESC a n, ESC E n, FS . and ESC t n.
    static constexpr std::size_t positionBytes = 4;
    static constexpr std::size_t maxCommandBytes = positionBytes + 3 + 3 + 2 + 3;

    static void checkTotalWidth(int total) {
        if (total != 12) {
            refuseTotalWidth();
        }
    }
    [[noreturn]] static void refuseTotalWidth();

    static unsigned long textPosition(std::size_t length, ColumnAlign align, int boundary,
                                      int width);
    // ESC $ at `out`, for a text of `length` bytes placed in the column at `boundary`.
    static void writePosition(std::uint8_t* out, std::size_t length, ColumnAlign align,
                              int boundary, int width);
    // Writes a text's position, the style commands it needs and its bytes at `out`, which has
    // room for them, and returns their end.
    std::uint8_t* placeText(std::uint8_t* out, std::span<const std::uint8_t> text, PrintStyle style,
                            int boundary, int width);
    std::uint8_t* styleCommands(std::uint8_t* out, PrintStyle style);
    // Where the next `count` bytes go; commit() then marks how far was written.
    std::uint8_t* reserve(std::size_t count) {
        if (bytes_.size() - size_ < count) {
            grow(count);
        }
        return bytes_.data() + size_;
    }
    void commit(const std::uint8_t* end) { size_ = static_cast<std::size_t>(end - bytes_.data()); }
    void grow(std::size_t count);
    void put(std::initializer_list<std::uint8_t> bytes);

    const PrinterProfile* profile_;
    PrintStyle currentStyle_;
    std::optional<std::uint8_t> codeTable_;
    // Grown ahead of need; only the first size_ bytes are written.
    ReceiptBytes bytes_;
    std::size_t size_ = 0;
    // What did not fit on the first line of a written row, and that row's further lines.
    std::vector<std::uint8_t> rest_;
    std::vector<PrintColumn> restColumns_;
};

// Where a text of `length` bytes starts in its column, in dots. A centred text may start half a
// dot in, so positions are counted in half dots and then rounded half away from zero.
inline unsigned long EscPosWriter::textPosition(std::size_t length, ColumnAlign align, int boundary,
                                                int width) {
    const long start = columnStart(boundary);
    long halfDots = 2 * start;
    if (width != 12) {
        const long to = columnStart(boundary + width) - columnGap;
        const long dots = static_cast<long>(length) * characterDots;
        if (align == ColumnAlign::right) {
            halfDots = 2 * (to - dots);
        } else if (align == ColumnAlign::center) {
            halfDots = start + to - dots;
        }
        halfDots = std::max(halfDots, 0L);
    }
    return static_cast<unsigned long>((halfDots + 1) / 2);
}

inline std::uint8_t* EscPosWriter::styleCommands(std::uint8_t* out, PrintStyle style) {
    if (style.align != currentStyle_.align) {
        const std::uint8_t n = style.align == ColumnAlign::left     ? '0'
                               : style.align == ColumnAlign::center ? '1'
                                                                    : '2';
        *out++ = 0x1B, *out++ = 'a', *out++ = n;
        currentStyle_.align = style.align;
    }
    if (style.bold != currentStyle_.bold) {
        *out++ = 0x1B, *out++ = 'E', *out++ = style.bold ? 1 : 0;
        currentStyle_.bold = style.bold;
    }
    *out++ = 0x1C, *out++ = '.';
    if (codeTable_) {
        *out++ = 0x1B, *out++ = 't', *out++ = *codeTable_;
    }
    return out;
}

inline void EscPosWriter::writePosition(std::uint8_t* out, std::size_t length, ColumnAlign align,
                                        int boundary, int width) {
    const unsigned long position = textPosition(length, align, boundary, width);
    out[0] = 0x1B, out[1] = '$';
    out[2] = static_cast<std::uint8_t>(position % 256);
    out[3] = static_cast<std::uint8_t>(position / 256);
}

template <class Column>
void EscPosWriter::writtenColumnRow(std::span<const Column> columns) {
    int total = 0;
    std::size_t room = 1;
    for (const Column& column : columns) {
        PrintColumn::checkWidth(column.width());
        total += column.width();
        room += maxCommandBytes + column.room();
    }
    checkTotalWidth(total);

    // The first line is written in place, with room for every whole text. What a column cannot
    // hold is moved aside and goes on further lines as columnRow would place it.
    std::uint8_t* out = reserve(room);
    rest_.clear();
    std::size_t restEnds[12];  // widths of at least 1 make at most 12 columns
    int boundary = 0;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const Column& column = columns[c];
        std::uint8_t* const position = out;
        std::uint8_t* const text = styleCommands(position + positionBytes, column.style());
        out = column.write(text);
        const auto capacity = static_cast<std::size_t>(columnCapacity(boundary, column.width()));
        if (static_cast<std::size_t>(out - text) > capacity) {
            rest_.insert(rest_.end(), text + capacity, out);
            out = text + capacity;
        }
        restEnds[c] = rest_.size();
        writePosition(position, static_cast<std::size_t>(out - text), column.style().align,
                      boundary, column.width());
        boundary += column.width();
    }
    *out++ = 0x0A;  // LF
    commit(out);

    if (!rest_.empty()) {
        restColumns_.clear();
        std::size_t begin = 0;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            restColumns_.emplace_back(
                std::span<const std::uint8_t>(rest_).subspan(begin, restEnds[c] - begin),
                columns[c].width(), columns[c].style());
            begin = restEnds[c];
        }
        columnRow(restColumns_);
    }
}

}  // namespace printchannel
