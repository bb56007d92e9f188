#pragma once

#include <optional>
#include <string>

#include "settings/settings.h"

namespace printchannel::cli {

// The settings that the tool reads: those of `configFile` when given, else of the application's
// default file, over those of the system-wide file. std::nullopt when no file can be named; `why`
// then says so.
std::optional<Settings> loadSettings(const std::optional<std::string>& configFile,
                                     std::string& why);

}  // namespace printchannel::cli
