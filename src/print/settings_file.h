#pragma once

#include <QString>

namespace printchannel {

// The settings file that the application reads when none is named on the command line:
// printchannel.conf in QStandardPaths::AppConfigLocation, the same file as userSettingsFilePath()
// of settings/settings_file.h, which reads and writes it (and lays the system-wide file under it).
QString standardSettingsFile();

}  // namespace printchannel
