/*
 * Writes ESC/POS receipt bytes. Each line reserves room in the buffer for its largest possible
 * size, is filled in place with position, style and text bytes, and is then committed up to where
 * writing stopped. Text reaches the writer as UTF-8 through textLine, or already encoded through
 * encodedTextLine. Rows of columns are cut at each column's capacity and go on over further lines
 * until every text is used up. takeBytes hands over the buffer.
 */
#include "services/receipt/esc_pos_writer.h"

#include <algorithm>
#include <stdexcept>

#include "core/utf8_decoder.h"

namespace printchannel {

namespace {

constexpr std::uint8_t ESC = 0x1B;
constexpr std::uint8_t GS = 0x1D;
constexpr std::uint8_t LF = 0x0A;

// For width 12, textPosition ignores the alignment and places the text at dot 0, so the ESC a that
// styleCommands writes does the aligning instead.
constexpr int fullWidth = 12;

}  // namespace

void PrintColumn::refuseWidth() {
    throw std::invalid_argument("Column width must be between 1..12");
}

EscPosWriter::EscPosWriter(const PrinterProfile& profile) : profile_(&profile) {
    bytes_.resize(8192);
}

// Grows to twice the size, or to exactly what is needed when that is more. Example: 8192 bytes
// with 8000 used and 300 asked grows to 16384. Pointers from an earlier reserve are invalid after
// this.
void EscPosWriter::grow(std::size_t count) {
    bytes_.resize(std::max(2 * bytes_.size(), size_ + count));
}

void EscPosWriter::put(std::initializer_list<std::uint8_t> bytes) {
    commit(std::copy(bytes.begin(), bytes.end(), reserve(bytes.size())));
}

// The number is kept so that styleCommands writes ESC t with it in front of every placed text.
void EscPosWriter::selectCodeTable(std::string_view codePageName) {
    const std::uint8_t number = profile_->codePageNumber(codePageName);
    put({ESC, 't', number});
    codeTable_ = number;
}

void EscPosWriter::refuseTotalWidth() {
    throw std::invalid_argument("Total columns width must be equal to 12");
}

namespace {

// No line holds more bytes of text than characters fit on the paper, however its columns split
// it: each column loses its gap and the rest of a character.
constexpr std::size_t maxLineText = EscPosWriter::paperDots / EscPosWriter::characterDots;

}  // namespace

// The 4 position bytes go first because their value needs the text length. The style commands
// follow them, and then the text.
std::uint8_t* EscPosWriter::placeText(std::uint8_t* out, std::span<const std::uint8_t> text,
                                      PrintStyle style, int boundary, int width) {
    writePosition(out, text.size(), style.align, boundary, width);
    out = styleCommands(out + positionBytes, style);
    return std::copy(text.begin(), text.end(), out);
}

// Reserves the worst case: every command placeText may write, the text, and LF.
void EscPosWriter::encodedTextLine(std::span<const std::uint8_t> bytes, PrintStyle style) {
    std::uint8_t* out = reserve(maxCommandBytes + bytes.size() + 1);
    out = placeText(out, bytes, style, 0, fullWidth);
    *out++ = LF;
    commit(out);
}

// The whole text is converted before anything is written, so a throw leaves no bytes behind.
// Malformed UTF-8 decodes to invalidCodePoint, which is above 0xFF and so is refused as well.
// Example: "café’" becomes c, a, f, 0xE9 and an apostrophe.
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

// Each pass writes one line. Every column takes up to its capacity from where it stopped, and a
// column that has run out writes only its position and style. Widths 6, 3 and 3 hold 23, 11 and 11
// bytes, so a 30-byte left text takes two lines. Any width holds at least 3 bytes, so the loop
// ends.
void EscPosWriter::columnRow(std::span<const PrintColumn> columns) {
    int total = 0;
    for (const auto& column : columns) {
        total += column.width();
    }
    checkTotalWidth(total);

    // Bytes of each column placed so far. Widths of at least 1 make at most 12 columns.
    std::size_t placed[fullWidth];
    std::fill_n(placed, columns.size(), 0);
    bool continues = true;
    while (continues) {
        continues = false;
        std::uint8_t* out = reserve(columns.size() * maxCommandBytes + maxLineText + 1);
        int boundary = 0;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const auto& column = columns[c];
            const auto capacity =
                static_cast<std::size_t>(columnCapacity(boundary, column.width()));
            const auto rest = column.bytes().subspan(placed[c]);
            const std::size_t taken = std::min(rest.size(), capacity);
            continues = continues || rest.size() > capacity;
            out = placeText(out, rest.first(taken), column.style(), boundary, column.width());
            placed[c] += taken;
            boundary += column.width();
        }
        *out++ = LF;
        commit(out);
    }
}

// 48 characters of 12 dots each fill the 576-dot paper exactly.
void EscPosWriter::ruleLine() {
    static constexpr std::uint8_t rule[ruleLength] = {
        '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-',
        '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-',
        '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-'};
    encodedTextLine(rule, PrintStyle{});
}

// Counts outside a byte write nothing; they are not cut down to fit.
void EscPosWriter::paperFeed(int lines) {
    if (lines >= 0 && lines <= 255) {
        put({ESC, 'd', static_cast<std::uint8_t>(lines)});
    }
}

// A zero or negative count writes nothing.
void EscPosWriter::lineFeeds(int count) {
    if (count > 0) {
        commit(std::fill_n(reserve(static_cast<std::size_t>(count)), count, LF));
    }
}

void EscPosWriter::paperCut() {
    lineFeeds(5);
    put({GS, 'V', '0'});
}

// The buffer is trimmed to the written bytes before it is handed over. The next write grows a new,
// empty buffer. The tracked style and code table stay, so the next bytes assume the printer state
// this receipt left.
ReceiptBytes EscPosWriter::takeBytes() {
    bytes_.resize(size_);
    ReceiptBytes taken = std::move(bytes_);
    bytes_ = ReceiptBytes();
    size_ = 0;
    return taken;
}

}  // namespace printchannel
