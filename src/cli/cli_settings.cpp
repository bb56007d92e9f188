/*
 * Chooses the command-line tool's settings file and reads it layered over the system-wide file; it
 * fails only when no file can be named or a named file is missing.
 */
#include "cli/cli_settings.h"

#include <filesystem>
#include <system_error>

#include "settings/settings_file.h"

namespace printchannel::cli {

std::optional<Settings> loadSettings(const std::optional<std::string>& configFile,
                                     std::string& why) {
    // Without --config this is the application's default path; an empty path means none can be
    // determined.
    const std::string path = configFile ? *configFile : userSettingsFilePath();
    if (path.empty()) {
        why = "no settings file can be found: name one with --config FILE";
        return std::nullopt;
    }
    // The default file is optional; a file named with --config must be there.
    std::error_code error;
    // Only a --config file must exist, and a missing default file is left to readLayeredSettings.
    // If the existence check itself fails, exists returns false and the file is reported as
    // absent.
    if (configFile && !std::filesystem::exists(
                          std::filesystem::path(std::u8string(path.begin(), path.end())), error))
        return unreadableSettings(
            path, std::make_error_code(std::errc::no_such_file_or_directory).message());
    return readLayeredSettings(path);
}

}  // namespace printchannel::cli
