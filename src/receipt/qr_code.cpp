/*
 * Wraps libqrencode when the build defines PRINTCHANNEL_HAS_QRENCODE; without it, canEncodeQr is
 * false and encodeQr always returns std::nullopt, while qrModuleDots sizes modules in either
 * build.
 */
#include "receipt/qr_code.h"

#include <algorithm>
#include <memory>

#ifdef PRINTCHANNEL_HAS_QRENCODE
#include <qrencode.h>
#endif

namespace printchannel {

bool canEncodeQr() {
#ifdef PRINTCHANNEL_HAS_QRENCODE
    return true;
#else
    return false;
#endif
}

std::optional<QrSymbol> encodeQr(std::string_view text) {
#ifdef PRINTCHANNEL_HAS_QRENCODE
    if (text.empty() || text.size() > maxQrBytes)
        return std::nullopt;
    // Version 0 lets the library pick the smallest version that holds the text; the unique_ptr
    // frees the code on every return.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(static_cast<int>(text.size()),
                          reinterpret_cast<const unsigned char*>(text.data()), 0, QR_ECLEVEL_M),
        &QRcode_free);
    if (!code)
        return std::nullopt;
    QrSymbol symbol;
    symbol.size = code->width;
    // The library gives one byte per module, row after row, width modules a side.
    const auto modules = static_cast<std::size_t>(code->width) * static_cast<std::size_t>(code->width);
    symbol.dark.resize(modules);
    // libqrencode marks a dark module in the lowest bit of its byte.
    for (std::size_t i = 0; i < modules; ++i)
        symbol.dark[i] = (code->data[i] & 1) != 0;
    return symbol;
#else
    (void)text;
    return std::nullopt;
#endif
}

int qrModuleDots(int modules, int lineDots) {
    constexpr int quietZone = 4;
    constexpr int largestModule = 16;
    // On 576 dots a 29-module symbol gets 576 / 37 = 15 dots a module; the 177-module fallback
    // gets 3, and a 21-module one gets 19, clamped to 16.
    return std::clamp(lineDots / (modules + 2 * quietZone), 1, largestModule);
}

}  // namespace printchannel
