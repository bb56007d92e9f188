/*
 * Draws the whole receipt into one RasterImage instead of sending printer commands. putText
 * collects styled Cells for the current line, and lineFeed draws them with drawCell and adds the
 * line's rows. Feeds, pictures and QR codes also add rows, always through grow, which enforces
 * maxPictureBytes. The style overrides only set members that putText reads. takeRaster wraps the
 * picture in Star Graphic Mode and resets it, along with the cut flag, for the next receipt.
 */
#include "receipt/star_raster_writer.h"

#include <algorithm>
#include <string>

#include "receipt/qr_code.h"
#include "receipt/receipt_document.h"
#include "receipt/star_commands.h"
#include "receipt/star_line_writer.h"
#include "receipt/text_drawing.h"

namespace printchannel {

using namespace star;

namespace {

constexpr int glyphTop = 5;  // a 24-dot character in the middle of its 34-dot line

}  // namespace

StarRasterWriter::StarRasterWriter(const PrinterProfile& profile) : EscPosWriter(profile) {
    // The width is rounded down to whole bytes, so 570 dots becomes 568 and each row fills
    // rowBytes exactly.
    picture_.width = profile.paperDots() / 8 * 8;
}

// The size is checked in long long before anything changes, so a throw leaves the picture as it
// was. New rows are zero, which is white. The old height is returned as the first new row: height
// 100 grown by 34 returns 100 and leaves 134.
int StarRasterWriter::grow(int rows) {
    const int top = picture_.height;
    const long long bytes =
        static_cast<long long>(picture_.rowBytes()) * (static_cast<long long>(top) + rows);
    if (bytes > maxPictureBytes)
        throw PicturesTooLarge(picturesTooLargeText());
    picture_.height += rows;
    picture_.rows.resize(static_cast<std::size_t>(bytes), 0);
    return top;
}

void StarRasterWriter::codeTable(std::uint8_t number) {
    const std::string* name = profile().codePageName(number);
    // An unknown number leaves no table, and then putText prints every byte from 0x80 up as "?".
    table_ = name ? findCodePageTable(*name) : nullptr;
}

void StarRasterWriter::putText(std::span<const std::uint8_t> text) {
    // The justification is taken from the line's first text, so a justify call later in the same
    // line does not move it.
    if (line_.empty())
        lineAlign_ = align_;
    for (const std::uint8_t byte : text) {
        char32_t character = byte;
        if (byte >= 0x80)
            character = table_ ? table_->upperHalf[byte - 0x80] : U'?';
        line_.push_back({x_, character, bold_, wide_, tall_});
        // A wide character takes two cells. placeAt can move x_ between texts.
        x_ += wide_ ? 2 * characterDots : characterDots;
    }
}

// Prints the line as a printer does: moved as its justification says, one line high, or a
// character's height more with a double-height character on it.
void StarRasterWriter::lineFeed() {
    const bool tall = std::any_of(line_.begin(), line_.end(), [](const Cell& c) { return c.tall; });
    // A double-height character needs 24 more rows than a plain line.
    const int top = grow(tall ? lineDots + 24 : lineDots);
    int shift = 0;
    // The shift comes from the right edge of the rightmost cell. With width 576 and extent 120,
    // right justification shifts by 456 and centring by 228.
    if (!line_.empty() && lineAlign_ != ColumnAlign::left) {
        int extent = 0;
        for (const Cell& cell : line_)
            extent = std::max(extent, cell.x + (cell.wide ? 2 : 1) * characterDots);
        shift = lineAlign_ == ColumnAlign::right ? picture_.width - extent
                                                 : (picture_.width - extent) / 2;
    }
    for (const Cell& cell : line_) {
        // Spaces are skipped, since they leave their cell white.
        if (cell.character != U' ')
            drawCell(picture_, cell.x + shift, top + glyphTop, cell.character, cell.bold, cell.wide,
                     cell.tall);
    }
    line_.clear();
    x_ = 0;
}

void StarRasterWriter::feedLines(std::uint8_t lines) {
    grow(lines * lineDots);
}

// The printer feeds to its cutter itself (EOT mode), so the picture ends here.
void StarRasterWriter::feedAndCut() {
    cut_ = true;
}

void StarRasterWriter::rasterRows(const RasterImage& image) {
    // Each source row goes to the left edge of its picture row, so the image must be no wider than
    // the picture.
    const int top = grow(image.height);
    const auto rowBytes = static_cast<std::size_t>(image.rowBytes());
    for (int y = 0; y < image.height; ++y) {
        std::copy_n(image.rows.begin() + static_cast<long>(rowBytes) * y, rowBytes,
                    picture_.rows.begin() + static_cast<long>(picture_.rowBytes()) * (top + y));
    }
}

void StarRasterWriter::printerQrCode(std::span<const std::uint8_t> data, int moduleDots) {
    // The symbol is encoded here and drawn dot by dot. If encoding fails, nothing is drawn and no
    // rows are added.
    const std::optional<QrSymbol> symbol =
        encodeQr(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    if (!symbol)
        return;
    const int side = symbol->size * moduleDots;
    // A symbol of 25 modules at 4 dots is 100 dots wide, so on a 576-dot picture it starts at 238.
    // Columns past the right edge are dropped.
    const int left = std::max(0, (picture_.width - side) / 2);
    const int top = grow(side);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side && left + x < picture_.width; ++x) {
            if (symbol->isDark(x / moduleDots, y / moduleDots))
                picture_.setBlack(left + x, top + y);
        }
    }
}

ReceiptBytes StarRasterWriter::takeRaster() {
    ReceiptBytes out;
    // The reservation is only a guess at the size after trailing white bytes are trimmed.
    out.reserve(picture_.rows.size() / 4 + 64);
    out.insert(out.end(), {ESC, rasterPrefix, raster, enterRaster});
    const auto setting = [&](std::uint8_t command, std::string_view number) {
        out.insert(out.end(), {ESC, rasterPrefix, raster, command});
        out.insert(out.end(), number.begin(), number.end());
        out.push_back(0);
    };
    setting(pageLength, "0");
    // Whether the printer cuts is decided by the EOT mode setting, which ESC FF EOT then carries
    // out.
    setting(eotMode, cut_ ? eotFeedAndFullCut : eotFeedOnly);
    appendStarRasterRows(picture_, out);
    out.insert(out.end(), {ESC, FF, EOT});
    out.insert(out.end(), {ESC, rasterPrefix, raster, quitRaster});
    // The picture, its height and the cut flag are reset so that the next receipt starts on an
    // empty page, while width and style state are kept.
    picture_.rows.clear();
    picture_.height = 0;
    cut_ = false;
    return out;
}

}  // namespace printchannel
