#include "receipt/esc_pos_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

#include "receipt/esc_pos_commands.h"
#include "receipt/utf8_decoder.h"

namespace printchannel {

namespace {

using namespace escpos;

constexpr int fullWidth = 12;

// The code table in force at byte `at` of a text: that of the last switch at or before it, else
// that of the first switch (the bytes before it are ASCII and print in any table), else none.
const CodeTableSwitch* tableAt(std::span<const CodeTableSwitch> switches, std::size_t at) {
    if (switches.empty()) {
        return nullptr;
    }
    const CodeTableSwitch* found = &switches.front();
    for (const CodeTableSwitch& change : switches) {
        if (change.at > at) {
            break;
        }
        found = &change;
    }
    return found;
}

// The next line of `text` from byte `from` in a place of `capacity` characters.
struct LinePiece {
    std::size_t size;  // the line's bytes from `from` on
    std::size_t next;  // where the line after it starts
};

LinePiece nextLine(std::span<const std::uint8_t> text, std::size_t from, std::size_t capacity) {
    capacity = std::max<std::size_t>(capacity, 1);
    if (text.size() - from <= capacity)
        return {text.size() - from, text.size()};
    // The last blank that leaves the line within its place: the one right after a full line
    // counts too.
    std::size_t blank = from + capacity;
    while (blank > from && text[blank] != ' ')
        --blank;
    std::size_t end = blank;
    while (end > from && text[end - 1] == ' ')
        --end;
    // No word ends within reach: this one is longer than the place and is cut.
    if (end == from)
        return {capacity, from + capacity};
    std::size_t next = blank + 1;
    while (next < text.size() && text[next] == ' ')
        ++next;
    return {end - from, next};
}

}  // namespace

// A centred text may start half a dot in, so positions are counted in half dots and then rounded
// half away from zero.
unsigned EscPosWriter::alignedPosition(std::size_t length, int characterWidth, ColumnAlign align,
                                       long from, long to) {
    long halfDots = 2 * from;
    const long dots = static_cast<long>(length) * characterWidth;
    if (align == ColumnAlign::right) {
        halfDots = 2 * (to - dots);
    } else if (align == ColumnAlign::center) {
        halfDots = from + to - dots;
    }
    halfDots = std::max(halfDots, 0L);
    return static_cast<unsigned>((halfDots + 1) / 2);
}

EscPosWriter::EscPosWriter(const PrinterProfile& profile)
    : profile_(&profile), gridIsPaper_(profile.columns() * characterDots == profile.paperDots()) {
    const int columns = profile.columns();
    columnStarts_[0] = 0;
    for (int k = 1; k <= fullWidth; ++k) {
        const long column = std::lround(static_cast<double>(k) * columns / fullWidth);
        columnStarts_[static_cast<std::size_t>(k)] = static_cast<int>(column * characterDots - 1);
    }
    bytes_.reserve(16384);  // a long delivery receipt (some 12 KB), without growing on the way
}

void EscPosWriter::put(std::initializer_list<std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes);
}

void EscPosWriter::placeAt(unsigned dots) {
    put({ESC, absolutePosition, static_cast<std::uint8_t>(dots % 256),
         static_cast<std::uint8_t>(dots / 256)});
}

void EscPosWriter::justify(ColumnAlign align) {
    const std::uint8_t n = align == ColumnAlign::left     ? justifyLeft
                           : align == ColumnAlign::center ? justifyCentre
                                                          : justifyRight;
    put({ESC, escpos::justification, n});
}

void EscPosWriter::emphasize(bool on) {
    put({ESC, emphasis, static_cast<std::uint8_t>(on ? 1 : 0)});
}

void EscPosWriter::characterSize(bool wide, bool tall) {
    put({GS, selectCharacterSize,
         static_cast<std::uint8_t>((wide ? doubleWidthBits : 0) | (tall ? doubleHeightBits : 0))});
}

void EscPosWriter::cancelKanji() {
    put({FS, cancelKanjiMode});
}

void EscPosWriter::codeTable(std::uint8_t number) {
    put({ESC, escpos::selectCodeTable, number});
}

void EscPosWriter::lineFeed() {
    bytes_.push_back(LF);
}

void EscPosWriter::putText(std::span<const std::uint8_t> text) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
}

void EscPosWriter::checkPaper(long long dots) const {
    if (dots > maxPaperLength - paperLength_) {
        throw ReceiptTooLong("The receipt is too long: it would take more than " +
                             std::to_string(maxPaperLength / 8000) + " m of paper.");
    }
}

void EscPosWriter::takePaper(long long dots) {
    checkPaper(dots);
    paperLength_ += static_cast<int>(dots);
}

void EscPosWriter::selectCodeTable(std::string_view codePageName) {
    const std::uint8_t number = profile_->codePageNumber(codePageName);
    codeTable(number);
    codeTable_ = number;
}

void EscPosWriter::placeText(std::span<const std::uint8_t> text,
                             std::span<const CodeTableSwitch> switches, std::size_t from,
                             PrintStyle style, unsigned dots) {
    placeAt(dots);
    if (style.align != currentStyle_.align) {
        justify(style.align);
        currentStyle_.align = style.align;
    }
    if (style.bold != currentStyle_.bold) {
        emphasize(style.bold);
        currentStyle_.bold = style.bold;
    }
    if (style.doubleWidth != currentStyle_.doubleWidth ||
        style.doubleHeight != currentStyle_.doubleHeight) {
        characterSize(style.doubleWidth, style.doubleHeight);
        currentStyle_.doubleWidth = style.doubleWidth;
        currentStyle_.doubleHeight = style.doubleHeight;
    }
    // Printers that start in a double-byte mode would read the code page's upper half as
    // double-byte characters.
    cancelKanji();
    // Every text selects its table again; one of several tables switches where its next
    // character needs another.
    if (const CodeTableSwitch* first = tableAt(switches, from)) {
        codeTable(first->number);
        std::uint8_t current = first->number;
        std::size_t done = 0;
        for (const CodeTableSwitch& change : switches) {
            if (change.at <= from || change.number == current) {
                continue;
            }
            if (change.at >= from + text.size()) {
                break;
            }
            const std::size_t upTo = change.at - from;
            putText(text.subspan(done, upTo - done));
            codeTable(change.number);
            current = change.number;
            done = upTo;
        }
        putText(text.subspan(done));
        return;
    }
    if (codeTable_) {
        codeTable(*codeTable_);
    }
    putText(text);
}

void EscPosWriter::encodedTextLine(std::span<const std::uint8_t> bytes, PrintStyle style) {
    takePaper(style.doubleHeight ? 2 * lineDots : lineDots);
    placeText(bytes, {}, 0, style, 0);
    lineFeed();
}

void EscPosWriter::encodedTextLine(const EncodedText& text, PrintStyle style) {
    takePaper(style.doubleHeight ? 2 * lineDots : lineDots);
    placeText(text.bytes, text.switches, 0, style, 0);
    lineFeed();
}

void EscPosWriter::textLines(const EncodedText& text, PrintStyle style, int indent) {
    const int columns = profile_->columns();
    indent = std::clamp(indent, 0, columns - 1);
    const int scale = style.doubleWidth ? 2 : 1;
    const auto capacity = static_cast<std::size_t>((columns - indent) / scale);
    const long from = static_cast<long>(indent) * characterDots;
    const long to = static_cast<long>(columns) * characterDots;
    std::size_t at = 0;
    do {
        const LinePiece piece = nextLine(text.bytes, at, capacity);
        takePaper(style.doubleHeight ? 2 * lineDots : lineDots);
        PrintStyle placed = style;
        unsigned dots = static_cast<unsigned>(from);
        if (style.align != ColumnAlign::left && (indent > 0 || !gridIsPaper_)) {
            // The printer would justify the line on the whole paper: the line is placed here.
            dots = alignedPosition(piece.size, characterDots * scale, style.align, from, to);
            placed.align = ColumnAlign::left;
        }
        placeText(std::span(text.bytes).subspan(at, piece.size), text.switches, at, placed, dots);
        lineFeed();
        at = piece.next;
    } while (at < text.bytes.size());
}

void EscPosWriter::textLine(std::string_view utf8Text, PrintStyle style) {
    std::vector<std::uint8_t> latin1;
    latin1.reserve(utf8Text.size());
    for (std::size_t i = 0; i < utf8Text.size();) {
        const DecodedCodePoint decoded = decodeUtf8(utf8Text, i);
        i += decoded.length;
        switch (decoded.codePoint) {
            case U'\u2019':
            case U'\u00B4':
                latin1.push_back('\'');
                break;
            case U'\u00BB':
                latin1.push_back('"');
                break;
            case U'\u2022':
                latin1.push_back('.');
                break;
            default:
                if (decoded.codePoint > 0xFF) {
                    throw std::invalid_argument("Contains invalid characters.");
                }
                latin1.push_back(static_cast<std::uint8_t>(decoded.codePoint));
        }
    }
    encodedTextLine(latin1, style);
}

void EscPosWriter::columnRow(std::span<const PrintColumn> columns) {
    int total = 0;
    for (const auto& column : columns) {
        total += column.width();
    }
    if (total != fullWidth) {
        throw std::invalid_argument("Total columns width must be equal to 12");
    }

    // Each line prints the next line of every column's text; a column whose text is used up
    // prints an empty text in its place, so that the style commands stay the same on every line.
    resumes_.assign(columns.size(), 0);
    bool continues = true;
    while (continues) {
        takePaper(lineDots);
        continues = false;
        int boundary = 0;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const PrintColumn& column = columns[c];
            const auto text = column.bytes();
            const std::size_t from = resumes_[c];
            const LinePiece piece = nextLine(
                text, from, static_cast<std::size_t>(columnCapacity(boundary, column.width())));
            PrintStyle style = column.style();
            const unsigned dots =
                alignedPosition(piece.size, characterDots, style.align, columnStart(boundary),
                                columnStart(boundary + column.width()) - columnGap);
            if (boundary == 0) {
                style.align = ColumnAlign::left;
            }
            placeText(text.subspan(from, piece.size), column.switches(), from, style, dots);
            resumes_[c] = piece.next;
            continues = continues || piece.next < text.size();
            boundary += column.width();
        }
        lineFeed();
    }
}

void EscPosWriter::ruleLine() {
    static constexpr auto dashes = [] {
        std::array<std::uint8_t, 0xFFFF / characterDots> all{};
        all.fill('-');
        return all;
    }();
    encodedTextLine(std::span(dashes).first(static_cast<std::size_t>(profile_->columns())),
                    PrintStyle{});
}

void EscPosWriter::paperFeed(int lines) {
    if (lines >= 0 && lines <= 255) {
        takePaper(lines * lineDots);
        feedLines(static_cast<std::uint8_t>(lines));
    }
}

void EscPosWriter::feedLines(std::uint8_t lines) {
    put({ESC, escpos::feedLines, lines});
}

void EscPosWriter::lineFeeds(int count) {
    if (count <= 0)
        return;
    takePaper(static_cast<long long>(count) * lineDots);
    for (int i = 0; i < count; ++i) {
        lineFeed();
    }
}

void EscPosWriter::paperCut() {
    takePaper(6 * lineDots);
    feedAndCut();
}

void EscPosWriter::feedAndCut() {
    for (int i = 0; i < 5; ++i) {
        lineFeed();
    }
    put({GS, cutPaper, fullCut});
}

void EscPosWriter::alignTo(ColumnAlign align) {
    if (align != currentStyle_.align) {
        justify(align);
        currentStyle_.align = align;
    }
}

// Bands of 24 rows: a band is at most 1,728 bytes on 80 mm paper, which the smallest receive
// buffers of receipt printers take whole, so no printer prints half a band and drops the rest;
// and 24 rows is the height of a text line, the step in which printers that print a band at once
// feed the paper.
void EscPosWriter::rasterImage(const RasterImage& image) {
    if (image.width > profile_->paperDots() || image.width % 8 != 0 ||
        image.rows.size() != static_cast<std::size_t>(image.rowBytes() * image.height)) {
        throw std::invalid_argument("The image does not fit the paper");
    }
    if (image.height == 0)
        return;
    takePaper(image.height);
    alignTo(ColumnAlign::left);
    rasterRows(image);
}

void EscPosWriter::rasterRows(const RasterImage& image) {
    const auto rowBytes = static_cast<std::size_t>(image.rowBytes());
    for (int top = 0; top < image.height; top += rasterBandRows) {
        const int rows = std::min(rasterBandRows, image.height - top);
        put({GS, escpos::rasterImage, rasterImageKind, rasterNormalSize,
             static_cast<std::uint8_t>(rowBytes % 256), static_cast<std::uint8_t>(rowBytes / 256),
             static_cast<std::uint8_t>(rows), 0});
        const auto from = image.rows.begin() + static_cast<long>(rowBytes) * top;
        bytes_.insert(bytes_.end(), from, from + static_cast<long>(rowBytes) * rows);
    }
}

void EscPosWriter::nativeQrCode(std::span<const std::uint8_t> data, int moduleDots) {
    // fn 180 counts cn, fn and m with the data in its two length bytes.
    const std::size_t stored = data.size() + 3;
    if (moduleDots < 1 || moduleDots > 16 || stored > 0xFFFF) {
        throw std::invalid_argument("The QR code cannot be sent to the printer");
    }
    printerQrCode(data, moduleDots);
}

void EscPosWriter::printerQrCode(std::span<const std::uint8_t> data, int moduleDots) {
    const std::size_t stored = data.size() + 3;
    alignTo(ColumnAlign::center);
    put({GS, functionBlock, symbolFunction, 4, 0, qrCode, qrSelectModel, qrModel2, 0});
    put({GS, functionBlock, symbolFunction, 3, 0, qrCode, qrModuleSize,
         static_cast<std::uint8_t>(moduleDots)});
    put({GS, functionBlock, symbolFunction, 3, 0, qrCode, qrErrorCorrection, qrLevelM});
    put({GS, functionBlock, symbolFunction, static_cast<std::uint8_t>(stored % 256),
         static_cast<std::uint8_t>(stored / 256), qrCode, qrStoreData, qrFunctionMode});
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    put({GS, functionBlock, symbolFunction, 3, 0, qrCode, qrPrintSymbol, qrFunctionMode});
}

ReceiptBytes EscPosWriter::takeBytes() {
    return std::exchange(bytes_, ReceiptBytes());
}

}  // namespace printchannel
