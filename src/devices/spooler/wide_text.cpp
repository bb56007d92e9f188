/*
 * Converts text between UTF-8 and UTF-16 for Windows calls. Each direction calls the system once
 * with no output buffer to learn the length, then again to fill a buffer of exactly that size.
 * Empty input returns at once without calling the system.
 */
#include "devices/spooler/wide_text.h"

#include <windows.h>

#include <climits>
#include <stdexcept>

namespace printchannel {

namespace {

int checkedLength(std::size_t size) {
    // The conversion calls take int lengths, so longer text throws rather than being truncated.
    if (size > static_cast<std::size_t>(INT_MAX)) {
        throw std::length_error("text too long to convert");
    }
    return static_cast<int>(size);
}

}  // namespace

std::wstring utf8ToWide(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    const int length = checkedLength(text.size());
    // An explicit length means no terminating null is counted, so the result holds no trailing
    // L'\0'.
    const int needed = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), needed);
    return wide;
}

std::string wideToUtf8(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    const int length = checkedLength(text.size());
    const int needed =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(needed), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, narrow.data(), needed, nullptr, nullptr);
    return narrow;
}

}  // namespace printchannel
