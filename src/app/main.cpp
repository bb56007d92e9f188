// PrintChannel: a window that shows the restaurant's hosted POS web application and prints the
// receipts that it posts.
#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QLocale>
#include <QQuickStyle>
#include <QUrl>
#include <QtQml/QQmlExtensionPlugin>
#include <QtWebEngineQuick/QtWebEngineQuick>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app/input_devices.h"
#include "app/main_app.h"
#include "devices/bluetooth/bluetooth_service.h"
#include "devices/spooler_service/spooler_service.h"
#include "print/print_log.h"
#include "print/settings_file.h"
#include "settings/settings_file.h"
#include "ui/screens/single_instance.h"

Q_IMPORT_QML_PLUGIN(PrintChannelPlugin)

namespace printchannel {
namespace {

// The bundled demo POS page, compiled into the program (resources/demo).
constexpr const char* demoAddress = "qrc:/demo/index.html";


bool isWebAddress(const QUrl& url) {
    const QString scheme = url.scheme();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

void printArgumentError(const QString& problem) {
    std::fprintf(stderr, "printchannel: %s\nTry 'printchannel --help' for the options.\n",
                 qPrintable(problem));
}

// Whether the on-screen keyboard is on: --keyboard, else the settings' mode; "auto" asks the
// terminal's input devices. None, after a message, when --keyboard names no mode.
std::optional<bool> screenKeyboardWanted(const std::optional<std::string>& option,
                                         const std::string& setting) {
    std::string mode = option.value_or(setting);
    if (mode != "auto" && mode != "on" && mode != "off") {
        if (option) {
            printArgumentError(QStringLiteral("--keyboard takes on, off or auto"));
            return std::nullopt;
        }
        std::fprintf(stderr, "printchannel: the settings' keyboard \"%s\" is not on, off or auto; "
                             "taking auto\n", setting.c_str());
        mode = "auto";
    }
    if (mode != "auto")
        return mode == "on";
    const InputDevices devices = systemInputDevices();
    return devices.touchscreen && !devices.keyboard;
}

// The program's options; Qt answers --help and --version with the texts given here.
void addOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(
        QStringLiteral("Shows the POS web application and prints the receipts it posts."));
    parser.addHelpOption();
    parser.addVersionOption();
    // The arguments are read before the GUI exists, so the options that QGuiApplication takes
    // for itself (-platform offscreen, -reverse, ...) are accepted here, unlisted, with one dash.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const char* name : {"platform", "platformpluginpath", "platformtheme", "plugin",
                             "qmljsdebugger", "qwindowgeometry", "geometry", "qwindowicon", "icon",
                             "qwindowtitle", "title", "session", "display", "name", "style"}) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : {"reverse", "nograb", "dograb", "sync"}) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    parser.addOptions({
        {QStringLiteral("url"),
         QStringLiteral("Open URL (http or https) in place of the settings' address, for this "
                        "run only."),
         QStringLiteral("URL")},
        {QStringLiteral("config"),
         QStringLiteral("Read the settings from FILE (default: %1); a key that it lacks is taken "
                        "from %2.")
             .arg(QDir::toNativeSeparators(standardSettingsFile()),
                  QString::fromStdString(systemSettingsFilePath())),
         QStringLiteral("FILE")},
        {QStringLiteral("demo"),
         QStringLiteral("Open the bundled demo POS page that posts sample orders.")},
        {QStringLiteral("fullscreen"),
         QStringLiteral("Fill the whole screen without a window frame (kiosk use).")},
        {QStringLiteral("no-log"),
         QStringLiteral("Keep no print log (by default one line per print in %1).")
             .arg(QDir::toNativeSeparators(PrintLog(PrintLog::standardDirectory()).filePath()))},
        {QStringLiteral("preview"),
         QStringLiteral("Show each receipt in a window of its own instead of printing it.")},
        {QStringLiteral("keyboard"),
         QStringLiteral("The on-screen keyboard: on, off, or auto (on when the terminal has a "
                        "touchscreen and no keyboard; the default, unless the settings' "
                        "[General] keyboard says otherwise)."),
         QStringLiteral("MODE")},
    });
}

// The options of the command line and the settings file: the address to open (the settings', one
// given with --url, or the demo page with --demo; none: the set-up form asks), the window, the
// print log, and whether receipts are shown instead of printed (--preview). std::nullopt, after a
// message on standard error, when the arguments make no sense.
std::optional<AppOptions> optionsFromArguments(const QCoreApplication& app) {
    QCommandLineParser parser;
    addOptions(parser);
    const QString helpOption = QStringLiteral("help");
    const QString versionOption = QStringLiteral("version");
    const QString urlOption = QStringLiteral("url");
    const QString demoOption = QStringLiteral("demo");
    const QString fullScreenOption = QStringLiteral("fullscreen");
    const QString noLogOption = QStringLiteral("no-log");
    const QString previewOption = QStringLiteral("preview");
    const QString configOption = QStringLiteral("config");
    const QString keyboardOption = QStringLiteral("keyboard");

    if (!parser.parse(app.arguments())) {
        printArgumentError(parser.errorText());
        return std::nullopt;
    }
    if (parser.isSet(helpOption))
        parser.showHelp(0);
    if (parser.isSet(versionOption))
        parser.showVersion();
    if (!parser.positionalArguments().isEmpty()) {
        printArgumentError(QStringLiteral("unexpected argument '%1'")
                               .arg(parser.positionalArguments().constFirst()));
        return std::nullopt;
    }

    AppOptions options;
    options.fullScreen = parser.isSet(fullScreenOption);
    options.printLog = !parser.isSet(noLogOption);
    options.preview = parser.isSet(previewOption);
    options.journalFile = QDir(PrintLog::standardDirectory()).filePath(QStringLiteral("journal.db"));
    if (parser.isSet(urlOption) && parser.isSet(demoOption)) {
        printArgumentError(QStringLiteral("choose either --url or --demo"));
        return std::nullopt;
    }
    options.settingsFile =
        parser.isSet(configOption) ? parser.value(configOption) : standardSettingsFile();
    // The system-wide file lies under it; picks and the address go to it alone.
    options.settings =
        readLayeredSettings(QDir::toNativeSeparators(options.settingsFile).toStdString());
    // A settings problem does not stop the program: each print it touches says so.
    for (const SettingsProblem& problem : options.settings.problems)
        std::fprintf(stderr, "printchannel: %s\n", settingsProblemText(problem).c_str());
    const std::optional<bool> keyboard = screenKeyboardWanted(
        parser.isSet(keyboardOption) ? std::optional(parser.value(keyboardOption).toStdString())
                                     : std::nullopt,
        options.settings.keyboard);
    if (!keyboard)
        return std::nullopt;
    options.screenKeyboard = *keyboard;

    if (parser.isSet(demoOption)) {
        options.address = QUrl(QString::fromLatin1(demoAddress));
        return options;
    }
    if (!parser.isSet(urlOption)) {
        // The settings' address, when it is one; else the set-up form asks for it.
        if (options.settings.url) {
            const QUrl saved(QString::fromStdString(*options.settings.url), QUrl::StrictMode);
            if (isWebAddress(saved))
                options.address = saved;
            else
                std::fprintf(stderr, "printchannel: the settings' url is not an http or https "
                                     "address; asking for it\n");
        }
        return options;
    }

    const QUrl url(parser.value(urlOption), QUrl::StrictMode);
    if (!isWebAddress(url)) {
        printArgumentError(
            QStringLiteral("--url needs an http or https address such as https://pos.example.com/"));
        return std::nullopt;
    }
    options.address = url;
    return options;
}

}  // namespace
}  // namespace printchannel

int main(int argc, char* argv[]) {
    QGuiApplication::setOrganizationName(QStringLiteral("PrintChannel"));
    QGuiApplication::setApplicationName(QStringLiteral("PrintChannel"));
    QGuiApplication::setApplicationVersion(QStringLiteral(PRINTCHANNEL_VERSION));
    std::optional<printchannel::AppOptions> options;
    {
        // Read before the GUI starts, so that --help, --version and wrong arguments answer
        // without a display.
        const QCoreApplication core(argc, argv);
        options = printchannel::optionsFromArguments(core);
    }
    if (!options)
        return 2;

    // The input method is chosen when the application object is made.
    if (options->screenKeyboard) {
        qputenv("QT_IM_MODULE", QByteArrayLiteral("qtvirtualkeyboard"));
        // The window's own keyboard only: no second, free-floating keyboard window.
        qputenv("QT_VIRTUALKEYBOARD_DESKTOP_DISABLE", QByteArrayLiteral("1"));
    }
    QtWebEngineQuick::initialize();  // must precede the application object
    QGuiApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("printchannel"));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/printchannel.svg")));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QQuickStyle::setStyle(QStringLiteral("Material"));

    // A second start only brings the running window to the front.
    printchannel::SingleInstance instance;
    if (!instance.claim()) {
        std::fputs("printchannel: already running; its window was brought to the front\n", stderr);
        return 0;
    }

    // The services first, so that they outlive the application over them.
    printchannel::SpoolerService spoolerService;
    const std::unique_ptr<printchannel::BluetoothService> bluetooth =
        printchannel::createSystemBluetoothService();
    printchannel::MainApp mainApp(*options, spoolerService, *bluetooth);
    QObject::connect(&instance, &printchannel::SingleInstance::activationRequested,
                     [&mainApp] { mainApp.raise(); });
    if (!mainApp.show())
        return 1;
    return QGuiApplication::exec();
}
