#include "settings/settings.h"

#include <stdexcept>
#include <utility>

#include "receipt/print_target.h"

namespace printchannel {

std::string settingsProblemText(const std::string& file, const SettingsProblem& problem) {
    std::string text = "The settings file \"" + file + "\" has an error: ";
    if (!problem.key.empty())
        text += problem.key + ": ";
    return text + problem.problem + ".";
}

std::optional<std::string> Settings::problemFor(std::string_view role) const {
    for (const SettingsProblem& problem : problems) {
        if (!problem.role || *problem.role == role)
            return settingsProblemText(file, problem);
    }
    return std::nullopt;
}

std::string Settings::problemsText() const {
    std::string text;
    for (const SettingsProblem& problem : problems)
        text += settingsProblemText(file, problem) + "\n";
    return text;
}

Settings settingsFromValues(std::string file, const std::vector<SettingsValue>& values) {
    Settings settings;
    settings.file = std::move(file);
    for (const SettingsValue& entry : values) {
        if (entry.section == "General" && entry.key == "url") {
            settings.url = entry.value;
            continue;
        }
        if (entry.section != "printers")
            continue;  // other sections and keys are someone else's, or a later version's

        const std::string key = "printers/" + entry.key;
        if (!isValidRoleName(entry.key)) {
            settings.problems.push_back(
                {key, "\"" + entry.key +
                          "\" is not a role name (lower-case letters, digits, - and _)",
                 std::nullopt});
            continue;
        }
        try {
            settings.printers[entry.key] = parsePrinterReference(entry.value);
        } catch (const std::invalid_argument& error) {
            settings.printers.erase(entry.key);
            settings.problems.push_back({key, error.what(), entry.key});
        }
    }
    return settings;
}

Settings unreadableSettings(std::string file, std::string reason) {
    Settings settings;
    settings.file = std::move(file);
    settings.problems.push_back({"", "it cannot be read (" + std::move(reason) + ")", std::nullopt});
    return settings;
}

}  // namespace printchannel
