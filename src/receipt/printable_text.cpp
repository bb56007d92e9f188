#include "receipt/printable_text.h"

#include <algorithm>
#include <cstdlib>

#include "receipt/utf8_decoder.h"

#if defined(PRINTCHANNEL_HAS_UTF8PROC)
#include <utf8proc.h>
#elif defined(_WIN32)
#include <windows.h>
#include <winnls.h>
#endif

namespace printchannel {

namespace {

// Characters that change nothing a printer can show: they only hint at hyphenation, joining or
// a glyph's variant.
constexpr bool printsNothing(char32_t c) {
    return c == U'\u00AD' || (c >= U'\u200B' && c <= U'\u200D') || (c >= U'\uFE00' && c <= U'\uFE0F') ||
           (c >= U'\U000E0100' && c <= U'\U000E01EF');
}

// Below U+0300, the first combining mark, every text is in NFC already.
constexpr char32_t firstCombining = 0x300;

// `text` (well-formed UTF-8) in NFC; unchanged when the library refuses it.
std::string composed(std::string_view text) {
#if defined(PRINTCHANNEL_HAS_UTF8PROC)
    utf8proc_uint8_t* result = nullptr;
    const utf8proc_ssize_t size =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                     static_cast<utf8proc_ssize_t>(text.size()), &result,
                     static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
    if (size < 0)
        return std::string(text);
    std::string out(reinterpret_cast<const char*>(result), static_cast<std::size_t>(size));
    std::free(result);
    return out;
#elif defined(_WIN32)
    const int wideSize = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                             static_cast<int>(text.size()), nullptr, 0);
    if (wideSize <= 0)
        return std::string(text);
    std::wstring wide(static_cast<std::size_t>(wideSize), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        wideSize);
    // The composed text is never longer than the decomposed one; the estimate says so too.
    int normalSize = NormalizeString(NormalizationC, wide.data(), wideSize, nullptr, 0);
    if (normalSize <= 0)
        return std::string(text);
    std::wstring normal(static_cast<std::size_t>(normalSize), L'\0');
    normalSize = NormalizeString(NormalizationC, wide.data(), wideSize, normal.data(), normalSize);
    if (normalSize <= 0)
        return std::string(text);
    const int utf8Size =
        WideCharToMultiByte(CP_UTF8, 0, normal.data(), normalSize, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(utf8Size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, normal.data(), normalSize, out.data(), utf8Size, nullptr,
                        nullptr);
    return out;
#else
    return std::string(text);
#endif
}

}  // namespace

bool composesUnicode() {
#if defined(PRINTCHANNEL_HAS_UTF8PROC) || defined(_WIN32)
    return true;
#else
    return false;
#endif
}

std::string makePrintable(std::string_view text) {
    if (std::all_of(text.begin(), text.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return std::string(text);
    }
    // The text without what prints nothing, composed run by run between malformed bytes (which
    // the library would refuse, and which stay as they are).
    std::string out;
    out.reserve(text.size());
    std::string run;
    bool runNeedsComposing = false;
    const auto flush = [&] {
        out += runNeedsComposing ? composed(run) : run;
        run.clear();
        runNeedsComposing = false;
    };
    for (std::size_t i = 0; i < text.size();) {
        const DecodedCodePoint decoded = decodeUtf8(text, i);
        const std::string_view bytes = text.substr(i, decoded.length);
        i += decoded.length;
        if (decoded.codePoint == invalidCodePoint) {
            flush();
            out += bytes;
            continue;
        }
        if (printsNothing(decoded.codePoint))
            continue;
        runNeedsComposing = runNeedsComposing || decoded.codePoint >= firstCombining;
        run += bytes;
    }
    flush();
    return out;
}

}  // namespace printchannel
