#pragma once

#include "receipt/esc_pos_writer.h"

namespace printchannel {

// The receipt in Star Line Mode (the TSP650 and alike): the same lines, places and styles as the
// ESC/POS writer lays out, in Star's commands: ESC GS A for places, ESC GS a for justification,
// ESC E / ESC F for emphasis, ESC i for double sizes, ESC GS t for code pages (by the profile's
// numbers, which are Star's), ESC a to feed, ESC d 2 to cut, pictures in raster mode (ESC * r A,
// b rows, ESC * r B) and QR codes by ESC GS y.
class StarLineWriter : public EscPosWriter {
public:
    using EscPosWriter::EscPosWriter;

protected:
    void placeAt(unsigned dots) override;
    void justify(ColumnAlign align) override;
    void emphasize(bool on) override;
    void characterSize(bool wide, bool tall) override;
    void cancelKanji() override {}  // Star printers take single bytes as they come
    void codeTable(std::uint8_t number) override;
    void feedLines(std::uint8_t lines) override;
    void feedAndCut() override;
    void rasterRows(const RasterImage& image) override;
    void printerQrCode(std::span<const std::uint8_t> data, int moduleDots) override;
};

// The rows of `image` as Star raster rows (b n1 n2 d...), each without its trailing white bytes.
void appendStarRasterRows(const RasterImage& image, std::vector<std::uint8_t>& out);

}  // namespace printchannel
