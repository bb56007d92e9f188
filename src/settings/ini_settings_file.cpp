/*
 * Reads the settings file without Qt through the inih parser. collect gathers every key=value into
 * a list of SettingsValue in file order, and readIniSettingsFile turns inih's result into either
 * settings with one problem or the settings built from that list. defaultSettingsFilePath finds
 * the usual file from environment variables.
 */
#include "settings/ini_settings_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <ini.h>

namespace printchannel {

namespace {

int collect(void* user, const char* section, const char* name, const char* value) {
    auto* values = static_cast<std::vector<SettingsValue>*>(user);
    // Keys before any section belong to [General], as for the application's reader.
    const std::string sectionName = (section == nullptr || *section == '\0') ? "General" : section;
    values->push_back({sectionName, name ? name : "", value ? value : ""});
    // Returning nonzero lets inih go on; repeated keys are all kept here, and settingsFromValues
    // uses the last.
    return 1;
}

}  // namespace

Settings readIniSettingsFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return unreadableSettings(path, std::strerror(errno));
    std::vector<SettingsValue> values;
    const int result = ini_parse_file(file, collect, &values);
    std::fclose(file);
    // inih returns the number of the first bad line as a positive result and a negative one for
    // other failures.
    if (result > 0)
        return unreadableSettings(path, "line " + std::to_string(result) + " is not INI");
    if (result < 0)
        return unreadableSettings(path, "it could not be read");
    return settingsFromValues(path, values);
}

std::string defaultSettingsFilePath() {
#ifdef _WIN32
    const char* base = std::getenv("LOCALAPPDATA");
    if (!base || !*base)
        return {};
    return std::string(base) + "\\PrintChannel\\printchannel.conf";
#else
    std::string base;
    // Only an absolute XDG_CONFIG_HOME counts; an empty or relative one falls back to HOME.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
        base = config;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.config";
    else
        return {};
    return base + "/PrintChannel/PrintChannel/printchannel.conf";
#endif
}

}  // namespace printchannel
