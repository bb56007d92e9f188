#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "receipt/encoded_text.h"
#include "receipt/printer_profile.h"
#include "receipt/raster_image.h"
#include "receipt/receipt_bytes.h"

namespace printchannel {

enum class ColumnAlign { left, center, right };

// A receipt that would take more paper than one receipt may (EscPosWriter::maxPaperLength): a
// runaway, not a receipt.
class ReceiptTooLong : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The printer state a text is printed in. Characters are of normal size unless doubled: a
// double-width character takes two columns of the line, a double-height one two lines' height.
struct PrintStyle {
    bool bold = false;
    ColumnAlign align = ColumnAlign::left;
    bool doubleWidth = false;
    bool doubleHeight = false;

    bool operator==(const PrintStyle&) const = default;
};

// One column of a row: its text already encoded (with the code table switches it needs, if any),
// its share of the line in twelfths, its style.
class PrintColumn {
public:
    // Throws std::invalid_argument "Column width must be between 1..12". Defined here, as a row
    // makes one for every column.
    PrintColumn(std::span<const std::uint8_t> bytes, int width, PrintStyle style = {},
                std::span<const CodeTableSwitch> switches = {})
        : bytes_(bytes), switches_(switches), width_(width), style_(style) {
        if (width < 1 || width > 12) {
            throw std::invalid_argument("Column width must be between 1..12");
        }
    }
    PrintColumn(const EncodedText& text, int width, PrintStyle style = {})
        : PrintColumn(text.bytes, width, style, text.switches) {}

    std::span<const std::uint8_t> bytes() const { return bytes_; }
    std::span<const CodeTableSwitch> switches() const { return switches_; }
    int width() const { return width_; }
    PrintStyle style() const { return style_; }

private:
    std::span<const std::uint8_t> bytes_;
    std::span<const CodeTableSwitch> switches_;
    int width_;
    PrintStyle style_;
};

// Writes one receipt's ESC/POS commands for the paper of its printer profile (576 dots and 48
// characters of 12 dots on 80 mm paper) into its own byte buffer. The rows lie on a grid of the
// profile's columns from the left margin, which is the whole paper for the built-in profiles and
// less of it for a profile with fewer columns than its paper holds. It assumes the printer is in
// the style that the bytes written so far leave it in, and sends justification, emphasis and
// character size commands only when they change; so one writer serves exactly one receipt, and
// its bytes must reach the printer whole and in order.
//
// The layout is the same for every printer that prints text in lines of a character grid: a
// writer for another language (Star Line Mode; Star Graphic Mode, which draws the lines) derives
// from this one and gives the commands its own bytes (the protected members below).
//
// A text longer than its place is broken into lines between words: a line ends at the last blank
// that leaves it within its place, the blanks there are dropped, and only a word longer than the
// whole place is cut where the place ends.
class EscPosWriter {
public:
    static constexpr int characterDots = 12;  // font A
    static constexpr int columnGap = 5;
    // The paper a line takes as ESC/POS spaces lines by default (1/6 inch), and the most paper one
    // receipt may take: 10 m at 8 dots a millimetre.
    static constexpr int lineDots = 34;
    static constexpr int maxPaperLength = 10'000 * 8;

    // `profile` must outlive the writer.
    explicit EscPosWriter(const PrinterProfile& profile);
    virtual ~EscPosWriter() = default;

    // ESC t n for the named code page, which is then selected again before every text.
    // Throws PrinterProfileError when the profile lacks it.
    void selectCodeTable(std::string_view codePageName);

    // One full-width line in the writer's own encoding: Latin-1 after ’ ´ → ', » → ", • → .
    // Throws std::invalid_argument "Contains invalid characters." for anything else above U+00FF;
    // nothing is written then.
    void textLine(std::string_view utf8Text, PrintStyle style = {});

    // One full-width line of a text already encoded for the printer, not wrapped, then LF.
    void encodedTextLine(std::span<const std::uint8_t> bytes, PrintStyle style = {});
    void encodedTextLine(const EncodedText& text, PrintStyle style = {});

    // A text across the grid, `indent` columns in from its left edge, broken into as many lines
    // as it needs (half as many characters a line when they are double width), each line placed
    // as `style` aligns it. Where the grid is the whole paper, a centred or right-aligned line is
    // left to the printer's justification; on a grid narrower than the paper it is placed on the
    // grid.
    void textLines(const EncodedText& text, PrintStyle style = {}, int indent = 0);

    // A row of columns whose widths add up to 12; a text longer than its column continues on
    // further lines. Every text is placed at its dot (ESC $), a full-width column's too, on a
    // left-justified line, so that a row that starts with a right-aligned column stands where its
    // positions say. Throws std::invalid_argument "Total columns width must be equal to 12"
    // before writing anything.
    void columnRow(std::span<const PrintColumn> columns);

    // A "-" for every column of the grid (48 on 80 mm) in the default style.
    void ruleLine();

    // ESC d n for 0 <= n <= 255, else nothing.
    void paperFeed(int lines);

    // n LF.
    void lineFeeds(int count);

    // Five LF and a full cut (GS V 0), which counts as a line of paper.
    void paperCut();

    // The paper that the bytes written so far take, in dots: lineDots a line (LF, each line of
    // ESC d n, the cut), a picture its rows. Every command that feeds paper counts it.
    int paperLength() const { return paperLength_; }

    // Throws ReceiptTooLong when `dots` more would take the receipt past maxPaperLength; used
    // before a picture is drawn. takePaper counts them as well.
    void checkPaper(long long dots) const;
    void takePaper(long long dots);

    // Rows of a raster image that one GS v 0 carries.
    static constexpr int rasterBandRows = 24;

    // `image` from the left margin (left justification), as GS v 0 commands of at most
    // rasterBandRows rows each; the paper is then below the image. Throws std::invalid_argument
    // when the image is wider than the paper, and ReceiptTooLong when it would take the receipt
    // past its paper, before writing anything.
    void rasterImage(const RasterImage& image);

    // A QR code of `data` made and printed by the printer (GS ( k: model 2, error correction M,
    // modules of `moduleDots` dots, 1 to 16), centred. Throws std::invalid_argument for a module
    // size out of range or more data than the command carries, before writing anything. Its
    // paper is the caller's to count (takePaper): only the caller knows the symbol's size.
    void nativeQrCode(std::span<const std::uint8_t> data, int moduleDots);

    // Column boundary k (0..12) in dots: twelfths of the grid, each on the character column
    // round(k × columns / 12), so that the rows of a narrow paper line up as well. On 80 mm paper
    // (48 columns) boundary k lies at 48k − 1 dots.
    int columnStart(int boundary) const {
        return columnStarts_[static_cast<std::size_t>(boundary)];
    }

    // How many bytes a column starting at `boundary`, `width` twelfths wide, holds on one line.
    int columnCapacity(int boundary, int width) const {
        return (columnStart(boundary + width) - columnGap - columnStart(boundary)) / characterDots;
    }

    PrintStyle currentStyle() const { return currentStyle_; }
    const PrinterProfile& profile() const { return *profile_; }
    std::span<const std::uint8_t> bytes() const { return bytes_; }

    // Room for `size` bytes in all, so that the buffer need not grow while they are written.
    void reserve(std::size_t size) { bytes_.reserve(size); }

    // The bytes written so far; the buffer starts empty again, the tracked style stays.
    ReceiptBytes takeBytes();

protected:
    // The commands, each appending its bytes; a writer of another language sends its own.
    virtual void placeAt(unsigned dots);               // ESC $ nL nH
    virtual void justify(ColumnAlign align);           // ESC a n
    virtual void emphasize(bool on);                   // ESC E n
    virtual void characterSize(bool wide, bool tall);  // GS ! n
    virtual void cancelKanji();                        // FS .
    virtual void codeTable(std::uint8_t number);       // ESC t n
    virtual void feedLines(std::uint8_t lines);        // ESC d n
    virtual void feedAndCut();                         // five LF, GS V 0
    // The rows of `image` (already checked), from the left margin.
    virtual void rasterRows(const RasterImage& image);  // GS v 0, a band of rows each
    // A QR code (already checked) that the printer makes, centred.
    virtual void printerQrCode(std::span<const std::uint8_t> data, int moduleDots);  // GS ( k
    virtual void lineFeed();                            // LF
    // A text's bytes, in the code table in force.
    virtual void putText(std::span<const std::uint8_t> text);
    void alignTo(ColumnAlign align);                    // justify when it changes
    void put(std::initializer_list<std::uint8_t> bytes);
    void putBytes(std::span<const std::uint8_t> bytes) {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    }

private:
    // A text of `text` bytes placed `dots` from the left margin: its position, the style commands
    // it needs, then the text. Inline (defined in the writer's source, its only user), as it runs
    // for every column of every line.
    // `switches` are those of the whole text that `text` is the part from `from` of.
    inline void placeText(std::span<const std::uint8_t> text,
                          std::span<const CodeTableSwitch> switches, std::size_t from,
                          PrintStyle style, unsigned dots);
    // Where a text of `length` characters of `characterWidth` dots starts when it is aligned
    // between the dots `from` and `to`.
    static unsigned alignedPosition(std::size_t length, int characterWidth, ColumnAlign align,
                                    long from, long to);

    const PrinterProfile* profile_;
    std::array<int, 13> columnStarts_;
    bool gridIsPaper_;  // the grid's columns fill the paper: the printer's justification fits it
    // Where each column of a row goes on in its text, reused from row to row.
    std::vector<std::size_t> resumes_;
    PrintStyle currentStyle_;
    std::optional<std::uint8_t> codeTable_;
    int paperLength_ = 0;
    ReceiptBytes bytes_;
};

}  // namespace printchannel
