#include "cli/cli_settings.h"

#ifdef PRINTCHANNEL_HAS_SETTINGS_FILE
#include <filesystem>

#include "settings/ini_settings_file.h"
#endif

namespace printchannel::cli {

std::optional<Settings> loadSettings(const std::optional<std::string>& configFile,
                                     std::string& why) {
#ifdef PRINTCHANNEL_HAS_SETTINGS_FILE
    const std::string path = configFile ? *configFile : defaultSettingsFilePath();
    if (path.empty()) {
        why = "no settings file can be found: name one with --config FILE";
        return std::nullopt;
    }
    // The default file is optional; a file named with --config must be there.
    std::error_code error;
    if (!configFile && !std::filesystem::exists(path, error))
        return settingsFromValues(path, {});
    return readIniSettingsFile(path);
#else
    (void)configFile;
    why = "this build of printchannel-cli reads no settings file: name the printer with --printer";
    return std::nullopt;
#endif
}

}  // namespace printchannel::cli
