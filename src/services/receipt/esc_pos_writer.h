#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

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
        if (width < 1 || width > 12) {
            refuseWidth();
        }
    }

    std::span<const std::uint8_t> bytes() const { return bytes_; }
    int width() const { return width_; }
    PrintStyle style() const { return style_; }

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

    // 48 "-" in the default style.
    void ruleLine();

    // ESC d n for 0 <= n <= 255, else nothing.
    void paperFeed(int lines);

    // n LF.
    void lineFeeds(int count);

    // Five LF and a full cut (GS V 0).
    void paperCut();

    // Column boundary k (0..12) in dots.
    static int columnStart(int boundary);

    // How many bytes a column starting at `boundary`, `width` twelfths wide, holds on one line.
    static int columnCapacity(int boundary, int width);

    PrintStyle currentStyle() const { return currentStyle_; }
    std::span<const std::uint8_t> bytes() const { return {bytes_.data(), size_}; }

    // The bytes written so far; the buffer starts empty again, the tracked style stays.
    ReceiptBytes takeBytes();

private:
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
};

}  // namespace printchannel
