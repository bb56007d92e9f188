#pragma once

#include <string>
#include <string_view>

namespace printchannel {

// UTF-8 <-> UTF-16 for the Windows APIs. Ill-formed input becomes U+FFFD rather than failing, so
// that a name the system hands us can always be shown.
std::wstring utf8ToWide(std::string_view text);
std::string wideToUtf8(std::wstring_view text);

}  // namespace printchannel
