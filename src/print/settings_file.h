#pragma once

#include <QString>
#include <optional>

#include "settings/settings.h"

namespace printchannel {

// The settings file that the application reads when none is named on the command line:
// printchannel.conf in QStandardPaths::AppConfigLocation.
QString standardSettingsFile();

// Reads the settings file with QSettings. A file that does not exist gives empty settings; one
// that cannot be read gives settings whose problem touches every print.
Settings readSettingsFile(const QString& path);

// Writes one value ("printers/bar", "url") to the file, keeping everything else in it. The problem
// in words when it could not be written.
std::optional<QString> writeSetting(const QString& path, const QString& key, const QString& value);

}  // namespace printchannel
