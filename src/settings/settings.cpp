#include "settings/settings.h"

#include <charconv>
#include <filesystem>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "receipt/print_target.h"

namespace printchannel {

std::string settingsProblemText(const SettingsProblem& problem) {
    std::string text = "The settings file \"" + problem.file + "\" has an error: ";
    if (!problem.key.empty())
        text += problem.key + ": ";
    return text + problem.problem + ".";
}

std::optional<std::string> Settings::problemFor(std::string_view role) const {
    for (const SettingsProblem& problem : problems) {
        if (!problem.role || *problem.role == role)
            return settingsProblemText(problem);
    }
    return std::nullopt;
}

const PrinterProfile& Settings::profileFor(std::string_view role) const {
    const auto named = profiles.find(std::string(role));
    if (named != profiles.end()) {
        try {
            return printerProfiles->find(named->second);
        } catch (const PrinterProfileError&) {
            // Reported as the role's problem when the settings were read.
        }
    }
    return printerProfiles->find("default");
}

std::string Settings::problemsText() const {
    std::string text;
    for (const SettingsProblem& problem : problems)
        text += settingsProblemText(problem) + "\n";
    return text;
}

namespace {

std::string withoutFullStop(std::string text) {
    if (text.ends_with('.'))
        text.pop_back();
    return text;
}

// The profiles file as the settings name it: relative to the folder of the settings file that
// names it, so that a terminal's settings and its profiles can move together.
std::filesystem::path profilesPath(const std::string& settingsFile, const std::string& value) {
    const auto path = std::filesystem::path(std::u8string(value.begin(), value.end()));
    if (path.is_absolute() || settingsFile.empty())
        return path;
    return std::filesystem::path(std::u8string(settingsFile.begin(), settingsFile.end()))
               .parent_path() /
           path;
}

}  // namespace

Settings settingsFromValues(std::string file, const std::vector<SettingsValue>& values) {
    Settings settings;
    settings.file = std::move(file);
    // The last value of each key is the one that counts (section and key joined by a NUL, which
    // neither holds in practice and which keeps "a/b" + "c" apart from "a" + "b/c").
    std::unordered_map<std::string, std::size_t> last;
    for (std::size_t i = 0; i < values.size(); ++i)
        last[values[i].section + '\0' + values[i].key] = i;
    std::map<std::string, std::string> profileFiles;  // role -> the file of its [profiles] key

    for (std::size_t i = 0; i < values.size(); ++i) {
        const SettingsValue& entry = values[i];
        if (last.at(entry.section + '\0' + entry.key) != i)
            continue;
        const std::string& from = entry.file.empty() ? settings.file : entry.file;
        if (entry.section == "General" && entry.key == "url") {
            settings.url = entry.value;
            continue;
        }
        if (entry.section == "General" && entry.key == "pin") {
            if (!entry.value.empty())
                settings.pin = entry.value;
            continue;
        }
        if (entry.section == "General" && entry.key == "keyboard") {
            settings.keyboard = entry.value;  // the app checks it: it touches no print
            continue;
        }
        if (entry.section == "General" && entry.key == "profiles") {
            try {
                settings.printerProfiles = std::make_shared<const PrinterProfiles>(
                    PrinterProfiles::withUserFile(profilesPath(from, entry.value)));
            } catch (const PrinterProfileError& error) {
                // Which profiles exist is unknown now, so every print is touched.
                settings.problems.push_back(
                    {"General/profiles", withoutFullStop(error.what()), std::nullopt, from});
            }
            continue;
        }
        if (entry.section != "printers" && entry.section != "profiles" && entry.section != "hold")
            continue;  // other sections and keys are someone else's, or a later version's

        const std::string key = entry.section + "/" + entry.key;
        if (!isValidRoleName(entry.key)) {
            settings.problems.push_back(
                {key,
                 "\"" + entry.key + "\" is not a role name (lower-case letters, digits, - and _)",
                 std::nullopt, from});
            continue;
        }
        if (entry.section == "profiles") {
            settings.profiles[entry.key] = entry.value;
            profileFiles[entry.key] = from;
            continue;
        }
        if (entry.section == "hold") {
            int seconds = 0;
            const auto [end, error] = std::from_chars(
                entry.value.data(), entry.value.data() + entry.value.size(), seconds);
            if (error != std::errc() || end != entry.value.data() + entry.value.size() ||
                seconds < 0 || seconds > maxHoldSeconds) {
                settings.problems.push_back(
                    {key, "\"" + entry.value + "\" is not a number of seconds from 0 to " +
                              std::to_string(maxHoldSeconds),
                     entry.key, from});
                continue;
            }
            settings.holdSeconds[entry.key] = seconds;
            continue;
        }
        try {
            settings.printers[entry.key] = parsePrinterReference(entry.value);
        } catch (const std::invalid_argument& error) {
            settings.problems.push_back({key, error.what(), entry.key, from});
        }
    }
    // Checked once all are read: the profiles file may come after the [profiles] section.
    for (const auto& [role, name] : settings.profiles) {
        try {
            settings.printerProfiles->find(name);
        } catch (const PrinterProfileError& error) {
            settings.problems.push_back(
                {"profiles/" + role, withoutFullStop(error.what()), role, profileFiles.at(role)});
        }
    }
    return settings;
}

Settings unreadableSettings(std::string file, std::string reason) {
    Settings settings;
    settings.file = std::move(file);
    settings.problems.push_back(
        {"", "it cannot be read (" + std::move(reason) + ")", std::nullopt, settings.file});
    return settings;
}

}  // namespace printchannel
