/*
 * Builds printchannel.conf's path inside Qt's per-application writable configuration directory.
 */
#include "print/settings_file.h"

#include <QDir>
#include <QStandardPaths>

namespace printchannel {

QString standardSettingsFile() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("printchannel.conf"));
}

}  // namespace printchannel
