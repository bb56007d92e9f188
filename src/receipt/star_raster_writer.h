#pragma once

#include <vector>

#include "receipt/code_page_tables.h"
#include "receipt/esc_pos_writer.h"

namespace printchannel {

// The receipt as one picture in Star Graphic Mode, for printers that print only pictures (the
// TSP100 family): the lines laid out as the ESC/POS writer lays them out, each character drawn in
// its cell of font A from the code table in force (text_drawing), pictures dot for dot, the
// printer's QR codes drawn here; then sent as raster rows (ESC * r A, b rows, ESC FF EOT to feed
// and cut, ESC * r B). The lines that the composer drew for their letters come as pictures.
// Throws PicturesTooLarge when the picture would pass maxPictureBytes.
class StarRasterWriter : public EscPosWriter {
public:
    explicit StarRasterWriter(const PrinterProfile& profile);

    // The picture drawn so far.
    const RasterImage& picture() const { return picture_; }

    // The Star Graphic Mode bytes of the whole picture; the picture starts empty again.
    ReceiptBytes takeRaster();

protected:
    void placeAt(unsigned dots) override { x_ = static_cast<int>(dots); }
    void justify(ColumnAlign align) override { align_ = align; }
    void emphasize(bool on) override { bold_ = on; }
    void characterSize(bool wide, bool tall) override {
        wide_ = wide;
        tall_ = tall;
    }
    void cancelKanji() override {}
    void codeTable(std::uint8_t number) override;
    void putText(std::span<const std::uint8_t> text) override;
    void lineFeed() override;
    void feedLines(std::uint8_t lines) override;
    void feedAndCut() override;
    void rasterRows(const RasterImage& image) override;
    void printerQrCode(std::span<const std::uint8_t> data, int moduleDots) override;

private:
    struct Cell {
        int x;
        char32_t character;
        bool bold;
        bool wide;
        bool tall;
    };
    // `rows` more white rows at the bottom of the picture; the new top row.
    int grow(int rows);

    RasterImage picture_;
    std::vector<Cell> line_;
    ColumnAlign lineAlign_ = ColumnAlign::left;  // the justification when the line began
    int x_ = 0;
    ColumnAlign align_ = ColumnAlign::left;
    bool bold_ = false;
    bool wide_ = false;
    bool tall_ = false;
    const CodePageTable* table_ = nullptr;
    bool cut_ = false;
};

}  // namespace printchannel
