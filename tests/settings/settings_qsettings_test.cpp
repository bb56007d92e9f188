// The settings files that the application wrote with QSettings (IniFormat) read the same through
// our reader, what our writer writes QSettings reads the same, and the application's default file
// (QStandardPaths) is the command-line tool's.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "print/settings_file.h"
#include "settings/ini_format.h"
#include "settings/settings_file.h"

namespace printchannel {
namespace {

// Texts as the application stored them (printer references, addresses), and the characters
// that either format treats apart.
const std::vector<std::string> texts = {
    "spooler:Counter",
    "spooler:Bar;1",
    "spooler:a,b",
    "spooler:Кухня №1",
    "spooler:😀 Bar",
    "https://pos.example.com/?t=Front%20Desk",
    "https://pos.example.com/#/till",
    " lead",
    "trail ",
    "\tlead",
    "quote\"d",
    "back\\slash",
    "tab\tand\nline\r",
    "@x",
    "@@x",
    "@String(x)",
    "x=y",
    "#hash",
    "\x01" "7",
    std::string("nul\0" "7", 5),
    "del\x7f",
    "",
};

QString qText(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string stdText(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

// A value as the application read it: QSettings reads a value with unquoted commas as a list,
// which the application joined with ",".
std::string appText(const QVariant& value) {
    if (value.userType() == QMetaType::QStringList)
        return stdText(value.toStringList().join(QLatin1Char(',')));
    return stdText(value.toString());
}

std::string key(std::size_t i) {
    std::string name = "k";
    name += std::to_string(i);
    return name;
}

QByteArray fileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The values of one section of a settings file, through our reader.
std::map<std::string, std::string> sectionValues(const QByteArray& text, const std::string& name) {
    std::map<std::string, std::string> values;
    const std::optional<std::string> problem =
        readIniText(std::string_view(text.constData(), static_cast<std::size_t>(text.size())),
                    [&](const IniLine& line) {
                        if (line.kind == IniLine::Kind::entry && line.section == name)
                            values[line.key] = line.value;
                    });
    EXPECT_EQ(problem, std::nullopt);
    return values;
}

// The `key=...` line of a file's text.
std::string lineOf(const QByteArray& text, const std::string& key) {
    for (const QByteArray& line : text.split('\n')) {
        if (line.startsWith(QByteArray::fromStdString(key + "=")))
            return line.toStdString();
    }
    return {};
}

TEST(QSettingsFile, WhatQSettingsWroteReadsTheSame) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("printchannel.conf"));
    {
        // As the application wrote its address and its picks.
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue(QStringLiteral("url"),
                          QStringLiteral("https://pos.example.com/?t=Front%20Desk"));
        settings.setValue(QStringLiteral("printers/bar"), QStringLiteral("spooler:Bar;1"));
        settings.setValue(QStringLiteral("printers/list"), QStringLiteral("spooler:a,b"));
        settings.setValue(QStringLiteral("printers/kitchen"), qText("spooler:Кухня №1"));
        for (std::size_t i = 0; i < texts.size(); ++i)
            settings.setValue(QStringLiteral("texts/") + qText(key(i)), qText(texts[i]));
        settings.sync();
        ASSERT_EQ(settings.status(), QSettings::NoError);
    }
    const Settings settings = readSettingsFile(path.toStdString());
    EXPECT_THAT(settings.problems, ::testing::IsEmpty());
    EXPECT_EQ(settings.url, "https://pos.example.com/?t=Front%20Desk");
    EXPECT_EQ(settings.printers.at("bar").target, "Bar;1");
    EXPECT_EQ(settings.printers.at("list").target, "a,b");
    EXPECT_EQ(settings.printers.at("kitchen").target, "Кухня №1");

    const std::map<std::string, std::string> values = sectionValues(fileText(path), "texts");
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(values.at(key(i)), texts[i]) << texts[i];
}

// Files written by hand that both read alike: what the application saw, the tool sees.
TEST(QSettingsFile, HandWrittenFilesReadAsTheApplicationReadThem) {
    const std::vector<std::string> files = {
        "[printers]\nbar=spooler:a,b\n",
        "[printers]\nbar=\"spooler:Bar;1\"\n",
        "[printers]\nreceipt=spooler:A\n    bar=spooler:B\n",
        "\xEF\xBB\xBF[printers]\r\nbar=spooler:Кухня\r\n",
        "; a comment\n[printers]\nbar=spooler:x=y#1\n",
        "[printers]\nbar=\\\"spooler:\\x41\\x42\\\"\n",
        "[general]\nurl=x\n[printers]\nbar=spooler:B\n",
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("printchannel.conf"));
    for (const std::string& text : files) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.data(), static_cast<qint64>(text.size()));
        file.close();
        const QSettings qt(path, QSettings::IniFormat);
        ASSERT_EQ(qt.status(), QSettings::NoError) << text;
        const std::map<std::string, std::string> ours = sectionValues(fileText(path), "printers");
        ASSERT_TRUE(ours.contains("bar")) << text;
        EXPECT_EQ(ours.at("bar"), appText(qt.value(QStringLiteral("printers/bar")))) << text;
    }
}

TEST(QSettingsFile, WhatOurWriterWritesQSettingsReadsTheSame) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ours = dir.filePath(QStringLiteral("ours.conf"));
    const QString theirs = dir.filePath(QStringLiteral("theirs.conf"));
    {
        QFile file(ours);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("; written by hand\n[General]\nurl=https://old.example.com/\n\n"
                   "[printers]\nreceipt=spooler:Counter\n");
    }
    ASSERT_EQ(writeSetting(ours.toStdString(), "General", "url",
                           "https://pos.example.com/?t=Front%20Desk"),
              std::nullopt);
    ASSERT_EQ(writeSetting(ours.toStdString(), "printers", "bar", "spooler:Bar;1"), std::nullopt);
    QSettings written(theirs, QSettings::IniFormat);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        ASSERT_EQ(writeSetting(ours.toStdString(), "texts", key(i), texts[i]), std::nullopt);
        written.setValue(QStringLiteral("texts/") + qText(key(i)), qText(texts[i]));
    }
    written.sync();

    const QSettings read(ours, QSettings::IniFormat);
    ASSERT_EQ(read.status(), QSettings::NoError);
    EXPECT_EQ(read.value(QStringLiteral("url")).toString(),
              QStringLiteral("https://pos.example.com/?t=Front%20Desk"));
    EXPECT_EQ(read.value(QStringLiteral("printers/bar")).toString(),
              QStringLiteral("spooler:Bar;1"));
    EXPECT_EQ(read.value(QStringLiteral("printers/receipt")).toString(),
              QStringLiteral("spooler:Counter"));
    const QByteArray ourText = fileText(ours);
    const QByteArray theirText = fileText(theirs);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const QVariant value = read.value(QStringLiteral("texts/") + qText(key(i)));
        EXPECT_EQ(value.userType(), QMetaType::QString) << texts[i];
        EXPECT_EQ(stdText(value.toString()), texts[i]);
        // Line for line as QSettings writes it, but for '#' (quoted here, for readers that take
        // it for a comment) and DEL (escaped here as the other control characters).
        ASSERT_NE(lineOf(theirText, key(i)), "") << texts[i];
        if (texts[i].find_first_of("#\x7f") == std::string::npos) {
            EXPECT_EQ(lineOf(ourText, key(i)), lineOf(theirText, key(i))) << texts[i];
        }
    }
}

// The application finds its file through QStandardPaths, the command-line tool without Qt: the
// two must name the same file.
TEST(QSettingsFile, TheApplicationsDefaultFileIsTheTools) {
    QCoreApplication::setOrganizationName(QStringLiteral("PrintChannel"));
    QCoreApplication::setApplicationName(QStringLiteral("PrintChannel"));
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    const bool wasSet = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    for (const char* configHome : {"", "/tmp/printchannel-config-home"}) {
        if (*configHome)
            qputenv("XDG_CONFIG_HOME", configHome);
        else
            qunsetenv("XDG_CONFIG_HOME");
        const std::string tool = userSettingsFilePath();
        EXPECT_THAT(tool, ::testing::EndsWith("/PrintChannel/PrintChannel/printchannel.conf"));
        EXPECT_EQ(QDir::toNativeSeparators(standardSettingsFile()).toStdString(), tool)
            << configHome;
    }
    if (wasSet)
        qputenv("XDG_CONFIG_HOME", saved);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace printchannel
