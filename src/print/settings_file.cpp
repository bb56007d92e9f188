#include "print/settings_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <vector>

namespace printchannel {

namespace {

// A value as text: QSettings reads a value with commas as a list.
QString textOf(const QVariant& value) {
    if (value.userType() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

}  // namespace

QString standardSettingsFile() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("printchannel.conf"));
}

Settings readSettingsFile(const QString& path) {
    const std::string file = QDir::toNativeSeparators(path).toStdString();
    const QFileInfo info(path);
    if (!info.exists())
        return settingsFromValues(file, {});
    if (info.isDir())
        return unreadableSettings(file, "it is a folder");
    {
        QFile probe(path);
        if (!probe.open(QIODevice::ReadOnly))
            return unreadableSettings(file, probe.errorString().toStdString());
    }
    QSettings settings(path, QSettings::IniFormat);
    if (settings.status() == QSettings::FormatError)
        return unreadableSettings(file, "it is not an INI file");
    if (settings.status() == QSettings::AccessError)
        return unreadableSettings(file, "it cannot be opened");

    std::vector<SettingsValue> values;
    for (const QString& key : settings.childKeys())
        values.push_back({"General", key.toStdString(), textOf(settings.value(key)).toStdString()});
    for (const QString& group : settings.childGroups()) {
        settings.beginGroup(group);
        for (const QString& key : settings.childKeys())
            values.push_back({group.toStdString(), key.toStdString(),
                              textOf(settings.value(key)).toStdString()});
        settings.endGroup();
    }
    return settingsFromValues(file, values);
}

std::optional<QString> writeSetting(const QString& path, const QString& key, const QString& value) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QStringLiteral("cannot create the folder of %1").arg(path);
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue(key, value);
    settings.sync();
    if (settings.status() != QSettings::NoError)
        return QStringLiteral("cannot write %1").arg(QDir::toNativeSeparators(path));
    return std::nullopt;
}

}  // namespace printchannel
