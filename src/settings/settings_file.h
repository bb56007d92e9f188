#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "settings/settings.h"

namespace printchannel {

// The settings files of a terminal, for the application and the command-line tool alike (the
// format: settings/ini_format.h). Paths are UTF-8.

// The most that a settings file may hold; a larger one is refused unread.
inline constexpr std::size_t maxSettingsFileSize = 4 * 1024 * 1024;

// The user's settings file when none is named: printchannel.conf in PrintChannel's configuration
// folder, the file that the application finds through QStandardPaths (AppConfigLocation): on Linux
// in $XDG_CONFIG_HOME (when absolute, else ~/.config) under PrintChannel/PrintChannel/, on Windows
// %LOCALAPPDATA%\PrintChannel\PrintChannel\. Empty when the folder cannot be told.
std::string userSettingsFilePath();

// The terminal-wide settings file that lies under the user's:
// /etc/xdg/PrintChannel/printchannel.conf on Linux, %PROGRAMDATA%\PrintChannel\printchannel.conf on
// Windows. Empty when it cannot be told.
std::string systemSettingsFilePath();

// Reads one settings file. A file that does not exist gives empty settings. One that is not a
// regular file, is larger than maxSettingsFileSize, cannot be read or breaks the format gives no
// values and a problem that touches every print.
Settings readSettingsFile(const std::string& path);

// The settings of the user's file over those of the system-wide file: a key (section and key) of
// the user's file hides the same key of the system file, the other keys of both count. Each
// problem names the file it is in; Settings::file is the user's file, where picks are written.
// An empty `systemFile` reads the user's file alone.
Settings readLayeredSettings(const std::string& userFile,
                             const std::string& systemFile = systemSettingsFilePath());

// Writes `value` for `key` in `section` ("General" for url) of the file at `path`, keeping every
// other line as it is: the key's line in its section is replaced, or the key is added after the
// section's last key (the section at the end of the file when it has none). Creates the file and
// its folder when missing, and replaces the file at once (a new file in the same folder renamed
// over it, with the old one's permissions), so that a reader never sees half of it. The problem in
// words when it cannot be written, among them a file that does not follow the format: its lines
// would be taken apart by guesswork.
std::optional<std::string> writeSetting(const std::string& path, std::string_view section,
                                        std::string_view key, std::string_view value);

}  // namespace printchannel
