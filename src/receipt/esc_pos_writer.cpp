#include "receipt/esc_pos_writer.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

#include "receipt/utf8_decoder.h"

namespace printchannel {

namespace {

constexpr std::uint8_t ESC = 0x1B;
constexpr std::uint8_t FS = 0x1C;
constexpr std::uint8_t GS = 0x1D;
constexpr std::uint8_t LF = 0x0A;

constexpr int fullWidth = 12;

// Where a text of `length` bytes starts in its column, in dots. A centred text may start half a
// dot in, so positions are counted in half dots and then rounded half away from zero.
unsigned textPosition(std::size_t length, ColumnAlign align, int boundary, int width) {
    const long start = EscPosWriter::columnStart(boundary);
    long halfDots = 2 * start;
    if (width != fullWidth) {
        const long to = EscPosWriter::columnStart(boundary + width) - EscPosWriter::columnGap;
        const long dots = static_cast<long>(length) * EscPosWriter::characterDots;
        if (align == ColumnAlign::right) {
            halfDots = 2 * (to - dots);
        } else if (align == ColumnAlign::center) {
            halfDots = start + to - dots;
        }
        halfDots = std::max(halfDots, 0L);
    }
    return static_cast<unsigned>((halfDots + 1) / 2);
}

}  // namespace

EscPosWriter::EscPosWriter(const PrinterProfile& profile) : profile_(&profile) {
    bytes_.reserve(16384);  // a long delivery receipt (some 12 KB), without growing on the way
}

void EscPosWriter::put(std::initializer_list<std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes);
}

void EscPosWriter::absolutePosition(unsigned dots) {
    put({ESC, '$', static_cast<std::uint8_t>(dots % 256), static_cast<std::uint8_t>(dots / 256)});
}

void EscPosWriter::justification(ColumnAlign align) {
    const std::uint8_t n = align == ColumnAlign::left     ? '0'
                           : align == ColumnAlign::center ? '1'
                                                          : '2';
    put({ESC, 'a', n});
}

void EscPosWriter::emphasis(bool on) {
    put({ESC, 'E', static_cast<std::uint8_t>(on ? 1 : 0)});
}

void EscPosWriter::cancelKanjiMode() {
    put({FS, '.'});
}

void EscPosWriter::codeTable(std::uint8_t number) {
    put({ESC, 't', number});
}

void EscPosWriter::lineFeed() {
    bytes_.push_back(LF);
}

void EscPosWriter::selectCodeTable(std::string_view codePageName) {
    const std::uint8_t number = profile_->codePageNumber(codePageName);
    codeTable(number);
    codeTable_ = number;
}

void EscPosWriter::placeText(std::span<const std::uint8_t> text, PrintStyle style, int boundary,
                             int width) {
    absolutePosition(textPosition(text.size(), style.align, boundary, width));
    if (style.align != currentStyle_.align) {
        justification(style.align);
        currentStyle_.align = style.align;
    }
    if (style.bold != currentStyle_.bold) {
        emphasis(style.bold);
        currentStyle_.bold = style.bold;
    }
    // Printers that start in a double-byte mode would read the code page's upper half as
    // double-byte characters.
    cancelKanjiMode();
    if (codeTable_) {
        codeTable(*codeTable_);
    }
    bytes_.insert(bytes_.end(), text.begin(), text.end());
}

void EscPosWriter::encodedTextLine(std::span<const std::uint8_t> bytes, PrintStyle style) {
    placeText(bytes, style, 0, fullWidth);
    lineFeed();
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

    // Line k prints the k-th piece of every column's text, as many bytes as the column holds; a
    // column whose text is used up prints an empty text in its place, so that the style commands
    // stay the same on every line.
    std::size_t line = 0;
    bool continues = true;
    while (continues) {
        continues = false;
        int boundary = 0;
        for (const auto& column : columns) {
            const auto capacity =
                static_cast<std::size_t>(columnCapacity(boundary, column.width()));
            const auto text = column.bytes();
            const std::size_t from = std::min(line * capacity, text.size());
            const std::size_t taken = std::min(text.size() - from, capacity);
            placeText(text.subspan(from, taken), column.style(), boundary, column.width());
            continues = continues || from + taken < text.size();
            boundary += column.width();
        }
        lineFeed();
        ++line;
    }
}

void EscPosWriter::ruleLine() {
    static constexpr auto rule = [] {
        std::array<std::uint8_t, ruleLength> dashes{};
        dashes.fill('-');
        return dashes;
    }();
    encodedTextLine(rule, PrintStyle{});
}

void EscPosWriter::paperFeed(int lines) {
    if (lines >= 0 && lines <= 255) {
        put({ESC, 'd', static_cast<std::uint8_t>(lines)});
    }
}

void EscPosWriter::lineFeeds(int count) {
    for (int i = 0; i < count; ++i) {
        lineFeed();
    }
}

void EscPosWriter::paperCut() {
    lineFeeds(5);
    put({GS, 'V', '0'});
}

ReceiptBytes EscPosWriter::takeBytes() {
    return std::exchange(bytes_, ReceiptBytes());
}

}  // namespace printchannel
