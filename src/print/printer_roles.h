#pragma once

#include <QString>
#include <map>
#include <optional>
#include <string>

#include "settings/printer_reference.h"
#include "settings/settings.h"

namespace printchannel {

// The one owner of the printer choice: which printer serves each role. It starts from the settings
// file and takes the printer sheet's picks, which it writes back to the file so that a restart does
// not ask again. Nothing else keeps a choice of printer.
class PrinterRoles {
public:
    // No settings file: picks last for the process only.
    PrinterRoles() = default;
    // The roles of `settings`; picks are written to `file` (the user's settings file).
    PrinterRoles(Settings settings, QString file);

    // The printer of `role`, if it has one. Throws PrintError with the settings file's problem when
    // one touches this role.
    std::optional<PrinterReference> printerFor(const QString& role) const;

    // The printer profile that composes the receipts of `role`. Throws PrintError with the
    // settings file's problem when one touches this role.
    const PrinterProfile& profileFor(const QString& role) const;

    // Gives `role` the printer that the user picked, and writes it to the settings file. A file
    // that cannot be written keeps the pick for the process and warns once.
    void remember(const QString& role, const PrinterReference& printer);

    // Makes `profile` compose the receipts of `role`, and writes it to the settings file. The
    // problem in words when there is no such profile or the file cannot be written (the choice
    // then lasts for the process).
    std::optional<std::string> useProfile(const std::string& role, const std::string& profile);

    // Writes `[General] key=value` to the settings file; the problem in words when it cannot be.
    // Without a settings file there is nothing to write to, and no problem.
    std::optional<std::string> writeGeneral(const std::string& key, const std::string& value);

    // Every role with its printer (the settings' and the picks').
    const std::map<std::string, PrinterReference>& printers() const { return _settings.printers; }
    const Settings& settings() const { return _settings; }

private:
    Settings _settings;
    QString _file;
    bool _warned = false;
};

}  // namespace printchannel
