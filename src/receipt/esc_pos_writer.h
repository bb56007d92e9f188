#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "receipt/printer_profile.h"
#include "receipt/receipt_bytes.h"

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
    // Throws std::invalid_argument "Column width must be between 1..12". Defined here, as a row
    // makes one for every column.
    PrintColumn(std::span<const std::uint8_t> bytes, int width, PrintStyle style = {})
        : bytes_(bytes), width_(width), style_(style) {
        if (width < 1 || width > 12) {
            throw std::invalid_argument("Column width must be between 1..12");
        }
    }

    std::span<const std::uint8_t> bytes() const { return bytes_; }
    int width() const { return width_; }
    PrintStyle style() const { return style_; }

private:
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
    // further lines. Throws std::invalid_argument "Total columns width must be equal to 12"
    // before writing anything.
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
    static constexpr int columnStart(int boundary) {
        return boundary == 0 ? 0 : paperDots * boundary / 12 - 1;
    }

    // How many bytes a column starting at `boundary`, `width` twelfths wide, holds on one line.
    static constexpr int columnCapacity(int boundary, int width) {
        return (columnStart(boundary + width) - columnGap - columnStart(boundary)) / characterDots;
    }

    PrintStyle currentStyle() const { return currentStyle_; }
    std::span<const std::uint8_t> bytes() const { return bytes_; }

    // The bytes written so far; the buffer starts empty again, the tracked style stays.
    ReceiptBytes takeBytes();

private:
    // A text of `text` bytes placed in the column at `boundary`: its position, the style commands
    // it needs, then the text. Inline (defined in the writer's source, its only user), as it runs
    // for every column of every line.
    inline void placeText(std::span<const std::uint8_t> text, PrintStyle style, int boundary,
                          int width);

    // The commands, each appending its bytes.
    void absolutePosition(unsigned dots);   // ESC $ nL nH
    void justification(ColumnAlign align);  // ESC a n
    void emphasis(bool on);                 // ESC E n
    void cancelKanjiMode();                 // FS .
    void codeTable(std::uint8_t number);    // ESC t n
    void lineFeed();                        // LF
    void put(std::initializer_list<std::uint8_t> bytes);

    const PrinterProfile* profile_;
    PrintStyle currentStyle_;
    std::optional<std::uint8_t> codeTable_;
    ReceiptBytes bytes_;
};

}  // namespace printchannel
