/*
 * Turns the ESC/POS writer's layout calls into Star Line Mode command bytes, each override
 * building one command and handing it to the base class's put or putBytes. Pictures and QR codes
 * need several commands in a fixed order: pictures enter raster mode, set their settings, send
 * rows and quit, while QR codes set model, error level and cell size before the data and the print
 * command. appendStarRasterRows is shared with StarRasterWriter, which sends its whole page
 * through it.
 */
#include "receipt/star_line_writer.h"

#include <algorithm>
#include <string_view>

#include "receipt/star_commands.h"

namespace printchannel {

using namespace star;

namespace {

// Writes one raster-mode setting: the four command bytes, the number as its ASCII text, then a
// zero byte that ends the number.
void putSetting(std::vector<std::uint8_t>& out, std::uint8_t command, std::string_view number) {
    out.insert(out.end(), {ESC, rasterPrefix, raster, command});
    out.insert(out.end(), number.begin(), number.end());
    out.push_back(0);
}

}  // namespace

// Each row is trimmed of trailing zero bytes but keeps at least one, so a blank row still costs
// four bytes. The length goes low byte first: a 72-byte row whose last 10 bytes are zero gives
// used 62, sent as 62, 0 and then 62 data bytes.
void appendStarRasterRows(const RasterImage& image, std::vector<std::uint8_t>& out) {
    const auto rowBytes = static_cast<std::size_t>(image.rowBytes());
    for (int y = 0; y < image.height; ++y) {
        const auto row = image.rows.begin() + static_cast<long>(rowBytes) * y;
        std::size_t used = rowBytes;
        while (used > 1 && row[static_cast<long>(used) - 1] == 0)
            --used;
        out.insert(out.end(), {rasterRow, static_cast<std::uint8_t>(used % 256),
                               static_cast<std::uint8_t>(used / 256)});
        out.insert(out.end(), row, row + static_cast<long>(used));
    }
}

// The position is sent low byte first, so 300 dots goes out as 44, 1. It must stay below 65536 to
// fit the two bytes.
void StarLineWriter::placeAt(unsigned dots) {
    put({ESC, GS, absolutePosition, static_cast<std::uint8_t>(dots % 256),
         static_cast<std::uint8_t>(dots / 256)});
}

void StarLineWriter::justify(ColumnAlign align) {
    // ColumnAlign's numeric value is sent unchanged as the justification parameter.
    put({ESC, GS, alignment, static_cast<std::uint8_t>(align)});
}

void StarLineWriter::emphasize(bool on) {
    put({ESC, on ? emphasisOn : emphasisOff});
}

// Star's expansion command takes the height flag before the width flag.
void StarLineWriter::characterSize(bool wide, bool tall) {
    put({ESC, expansion, static_cast<std::uint8_t>(tall ? 1 : 0),
         static_cast<std::uint8_t>(wide ? 1 : 0)});
}

void StarLineWriter::codeTable(std::uint8_t number) {
    put({ESC, GS, codePage, number});
}

void StarLineWriter::feedLines(std::uint8_t lines) {
    put({ESC, star::feedLines, lines});
}

void StarLineWriter::feedAndCut() {
    put({ESC, cut, fullCutAfterFeed});
}

// Raster mode within Line Mode: continuous paper and an end that feeds without cutting, so that
// leaving it prints the picture and goes on with lines.
void StarLineWriter::rasterRows(const RasterImage& image) {
    std::vector<std::uint8_t> out;
    out.insert(out.end(), {ESC, rasterPrefix, raster, enterRaster});
    putSetting(out, pageLength, "0");
    putSetting(out, eotMode, eotFeedOnly);
    appendStarRasterRows(image, out);
    out.insert(out.end(), {ESC, rasterPrefix, raster, quitRaster});
    putBytes(out);
}

void StarLineWriter::printerQrCode(std::span<const std::uint8_t> data, int moduleDots) {
    alignTo(ColumnAlign::center);
    // The cell size is capped at qrLargestCell so that it fits one byte.
    const auto cell = static_cast<std::uint8_t>(std::min(moduleDots, qrLargestCell));
    put({ESC, GS, qrCode, qrSetting, '0', qrModel2});
    put({ESC, GS, qrCode, qrSetting, '1', qrLevelM});
    put({ESC, GS, qrCode, qrSetting, '2', cell});
    // The data length follows a zero byte and is sent low byte first, and the data itself follows
    // it.
    put({ESC, GS, qrCode, qrData, '1', 0, static_cast<std::uint8_t>(data.size() % 256),
         static_cast<std::uint8_t>(data.size() / 256)});
    putBytes(data);
    put({ESC, GS, qrCode, qrPrint});
}

}  // namespace printchannel
