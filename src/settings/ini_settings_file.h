#pragma once

#include <string>

#include "settings/settings.h"

namespace printchannel {

// Reads the settings file at `path` without Qt (the command-line tool). A file that cannot be
// opened or has a line that is no INI gives settings with a problem for every print.
Settings readIniSettingsFile(const std::string& path);

// The settings file that the application reads when none is named: printchannel.conf in the
// user's configuration folder for PrintChannel (on Linux $XDG_CONFIG_HOME, else ~/.config, then
// PrintChannel/PrintChannel/). Empty when the folder cannot be told.
std::string defaultSettingsFilePath();

}  // namespace printchannel
