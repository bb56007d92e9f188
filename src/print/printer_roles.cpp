/*
 * Holds one Settings value and the path of the user's settings file, and answers printer and
 * profile lookups per role from that in-memory Settings. Each lookup first asks the settings for a
 * problem recorded against the role and throws it as PrintError, so a broken entry never reads as
 * a missing one. The setters change the in-memory settings first, drop the role's recorded
 * problems, and only then write to the file when a path was given. A failed write therefore still
 * leaves the choice in force until the process ends.
 */
#include "print/printer_roles.h"

#include <QDir>
#include <utility>

#include "print/print_error.h"
#include "settings/settings_file.h"

namespace printchannel {

PrinterRoles::PrinterRoles(Settings settings, QString file)
    : _settings(std::move(settings)), _file(std::move(file)) {}

// A role with no entry in printers yields nullopt, but only once problemFor has found nothing for
// it.
std::optional<PrinterReference> PrinterRoles::printerFor(const QString& role) const {
    const std::string name = role.toStdString();
    if (const std::optional<std::string> problem = _settings.problemFor(name))
        throw PrintError(*problem);
    const auto it = _settings.printers.find(name);
    if (it == _settings.printers.end())
        return std::nullopt;
    return it->second;
}

const PrinterProfile& PrinterRoles::profileFor(const QString& role) const {
    const std::string name = role.toStdString();
    if (const std::optional<std::string> problem = _settings.problemFor(name))
        throw PrintError(*problem);
    return _settings.profileFor(name);
}

void PrinterRoles::remember(const QString& role, const PrinterReference& printer) {
    const std::string name = role.toStdString();
    // operator[] adds the role or overwrites its earlier pick.
    _settings.printers[name] = printer;
    // The pick replaces whatever the file held for the role's printer, a broken value included.
    std::erase_if(_settings.problems, [&](const SettingsProblem& problem) {
        return problem.role == name && problem.key.starts_with("printers/");
    });
    // An empty path comes from the default constructor: the pick lives only in memory.
    if (_file.isEmpty())
        return;
    if (const std::optional<std::string> problem = writeSetting(
            QDir::toNativeSeparators(_file).toStdString(), "printers", name, printer.text());
        problem && !_warned) {
        // Set on the first failed write, so each PrinterRoles object warns at most once and later
        // failures stay silent.
        _warned = true;
        qWarning("PrintChannel: the printer choice lasts until the program ends: %s",
                 problem->c_str());
    }
}

std::optional<std::string> PrinterRoles::useProfile(const std::string& role,
                                                    const std::string& profile) {
    try {
        // Called only for its exception: an unknown profile returns the error text and leaves the
        // role's profile and problems unchanged.
        _settings.printerProfiles->find(profile);
    } catch (const PrinterProfileError& error) {
        return error.what();
    }
    _settings.profiles[role] = profile;
    // Only the exact key "profiles/<role>" is cleared, whereas remember() clears every "printers/"
    // key of the role.
    std::erase_if(_settings.problems, [&](const SettingsProblem& problem) {
        return problem.role == role && problem.key == "profiles/" + role;
    });
    if (_file.isEmpty())
        return std::nullopt;
    // A failed write is returned, but the profile already set above stays in effect.
    return writeSetting(QDir::toNativeSeparators(_file).toStdString(), "profiles", role, profile);
}

std::optional<std::string> PrinterRoles::writeGeneral(const std::string& key,
                                                      const std::string& value) {
    if (key == "pin")
        _settings.pin = value.empty() ? std::nullopt : std::optional<std::string>(value);
    if (_file.isEmpty())
        return std::nullopt;
    return writeSetting(QDir::toNativeSeparators(_file).toStdString(), "General", key, value);
}

}  // namespace printchannel
