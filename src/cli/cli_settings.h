#pragma once

#include <optional>
#include <string>

#include "settings/settings.h"

namespace printchannel::cli {

// The settings file that the tool reads: `configFile` when given, else the application's default.
// std::nullopt when this build reads no settings file (the Windows build), or no file can be
// named; `why` then says so.
std::optional<Settings> loadSettings(const std::optional<std::string>& configFile, std::string& why);

}  // namespace printchannel::cli
