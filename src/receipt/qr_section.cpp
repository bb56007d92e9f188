#include "receipt/qr_section.h"

#include <optional>

#include "receipt/qr_code.h"
#include "receipt/raster_image.h"

namespace printchannel {

namespace {

// Modules a side of the largest symbol (version 40): the size assumed for a printer's own symbol
// when this build cannot tell the version, so that it fits the paper in any case.
constexpr int largestSymbolModules = 177;

RasterImage drawSymbol(const QrSymbol& symbol, int moduleDots) {
    RasterImage image = RasterImage::blank(symbol.size * moduleDots, symbol.size * moduleDots);
    for (int y = 0; y < symbol.size * moduleDots; ++y) {
        for (int x = 0; x < symbol.size * moduleDots; ++x) {
            if (symbol.isDark(x / moduleDots, y / moduleDots))
                image.setBlack(x, y);
        }
    }
    return image;
}

}  // namespace

void prepareQrSection(std::string_view text, const PrinterProfile& profile, DocumentWriter& writer,
                      std::vector<std::string>& notes) {
    if (profile.qr() == QrPrinting::off)
        return;
    if (text.empty()) {
        notes.push_back("The QR code is left out: its text is empty");
        return;
    }
    if (text.size() > maxQrBytes) {
        notes.push_back("The QR code is left out: its text has " + std::to_string(text.size()) +
                        " bytes, more than " + std::to_string(maxQrBytes));
        return;
    }
    const std::optional<QrSymbol> symbol = encodeQr(text);
    if (profile.qr() == QrPrinting::image && !symbol) {
        notes.push_back("The QR code is left out: this build cannot draw QR codes");
        return;
    }
    // The printer chooses its symbol's version itself; ours is the one it chooses for 8-bit data.
    const int modules = symbol ? symbol->size : largestSymbolModules;
    const int moduleDots = qrModuleDots(modules, profile.paperDots());
    writer.paperFeed(2);
    if (profile.qr() == QrPrinting::native) {
        writer.takePaper(modules * moduleDots);
        writer.nativeQrCode(
            std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), moduleDots);
    } else {
        // Checked before the symbol is drawn; the picture counts its rows when it is written.
        writer.checkPaper(modules * moduleDots);
        writer.checkPictureBytes(static_cast<long long>(profile.paperDots() / 8) * modules *
                                 moduleDots);
        writer.rasterImage(centredOnLine(drawSymbol(*symbol, moduleDots), profile.paperDots()));
    }
}

}  // namespace printchannel
