#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace printchannel {

// The longest QR text a receipt prints, in bytes: beyond it a symbol needs modules too small to
// scan on 58 mm paper.
inline constexpr std::size_t maxQrBytes = 700;

// A QR symbol as a square of modules, without its quiet zone.
struct QrSymbol {
    int size = 0;  // modules a side
    std::vector<bool> dark;

    bool isDark(int x, int y) const { return dark[static_cast<std::size_t>(y * size + x)]; }
};

// Whether this build can make QR symbols (the Windows build has no QR encoder library).
bool canEncodeQr();

// The symbol of `text` as printers make it from GS ( k: model 2, error correction level M, the
// bytes in 8-bit mode, the smallest version that holds them. std::nullopt when the text is empty
// or too long, or the build cannot make symbols.
std::optional<QrSymbol> encodeQr(std::string_view text);

// The module size in dots for a symbol of `modules` a side on a line of `lineDots` dots: the
// largest, up to the 16 of GS ( k, that leaves the quiet zone of 4 modules either side on the
// line; at least 1.
int qrModuleDots(int modules, int lineDots);

}  // namespace printchannel
