#include "receipt/printable_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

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
bool printsNothing(char32_t c) {
    return c == U'\u00AD' || (c >= U'\u200B' && c <= U'\u200D') ||
           (c >= U'\uFE00' && c <= U'\uFE0F') || (c >= U'\U000E0100' && c <= U'\U000E01EF');
}

// Below U+0300, the first combining mark, every text is in NFC already.
constexpr char32_t firstCombining = 0x300;

#if defined(PRINTCHANNEL_HAS_UTF8PROC)
bool changesAlone(char32_t c);
#endif

// Whether composing a text may change it because it holds `c`: a combining mark, a character that
// composes with the one before it, or one that NFC replaces. A text of none of these is in NFC
// already, which spares the common texts (Cyrillic, Azerbaijani, Latin) the library's pass.
bool mayCompose(char32_t c) {
#if defined(PRINTCHANNEL_HAS_UTF8PROC)
    return c >= firstCombining && changesAlone(c);
#else
    return c >= firstCombining;
#endif
}

// For each character of the Basic Multilingual Plane, which holds nearly every receipt's text,
// whether it makes a text change: worked out once, a bit each.
class ChangingCharacters {
public:
    static const ChangingCharacters& instance() {
        static const ChangingCharacters table;
        return table;
    }
    bool changes(char32_t c) const {
        if (c >= 0x10000)
            return printsNothing(c) || mayCompose(c);
        return (bits_[c / 64] >> (c % 64) & 1) != 0;
    }

private:
    ChangingCharacters() {
        for (char32_t c = 0x80; c < 0x10000; ++c) {
            if (printsNothing(c) || mayCompose(c))
                bits_[c / 64] |= std::uint64_t{1} << (c % 64);
        }
    }
    std::array<std::uint64_t, 0x10000 / 64> bits_{};
};

#if defined(PRINTCHANNEL_HAS_UTF8PROC)
bool changesAlone(char32_t c) {
    // Hangul vowels and final consonants join the syllable before them.
    if ((c >= 0x1161 && c <= 0x1175) || (c >= 0x11A8 && c <= 0x11C2))
        return true;
    const utf8proc_property_t* property = utf8proc_get_property(static_cast<utf8proc_int32_t>(c));
    // A mark, or the second character of a composition (utf8proc marks those with the high bit
    // of comb_index).
    if (property->combining_class != 0 ||
        (property->comb_index != UINT16_MAX && property->comb_index >= 0x8000))
        return true;
    if (property->decomp_seqindex == UINT16_MAX && !property->comp_exclusion)
        return false;
    // A character with a decomposition: whether NFC gives another one for it alone.
    std::uint8_t utf8[4];
    const auto length = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), utf8);
    utf8proc_uint8_t* result = nullptr;
    const utf8proc_ssize_t size = utf8proc_map(
        utf8, length, &result, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
    const bool changed =
        size != length || std::memcmp(result, utf8, static_cast<std::size_t>(length)) != 0;
    std::free(result);
    return changed;
}
#endif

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

void makePrintable(std::string_view text, std::string& out) {
    out.clear();
    // Most texts hold nothing to drop or compose: they are taken as they are after one look.
    const ChangingCharacters& changing = ChangingCharacters::instance();
    bool changes = false;
    for (std::size_t i = 0; i < text.size() && !changes;) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const DecodedCodePoint decoded = decodeUtf8(text, i);
        i += decoded.length;
        changes = decoded.codePoint != invalidCodePoint && changing.changes(decoded.codePoint);
    }
    if (!changes) {
        out.assign(text);
        return;
    }
    // The text without what prints nothing, composed run by run between malformed bytes (which
    // the library would refuse, and which stay as they are).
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
        runNeedsComposing = runNeedsComposing || mayCompose(decoded.codePoint);
        run += bytes;
    }
    flush();
}

std::string makePrintable(std::string_view text) {
    std::string out;
    makePrintable(text, out);
    return out;
}

}  // namespace printchannel
