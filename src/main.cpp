// PrintChannel: a window that shows the restaurant's hosted POS web application and prints the
// receipts that it posts.
#include <QCommandLineParser>
#include <QGuiApplication>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QUrl>
#include <QWindow>
#include <QtQml/QQmlExtensionPlugin>
#include <QtWebEngineQuick/QtWebEngineQuick>
#include <cstdio>
#include <memory>
#include <optional>

#include "preview/receipt_preview_window.h"
#include "screens/home_screen.h"
#include "services/bluetooth_service.h"
#include "services/usb_service.h"
#include "widgets/printer_sheet.h"

Q_IMPORT_QML_PLUGIN(PrintChannelPlugin)

namespace printchannel {
namespace {

// The bundled demo POS page, compiled into the program (resources/demo).
constexpr const char* demoAddress = "qrc:/demo/index.html";

// The address to open: the hosted application's, another deployment's (--url) or the demo page
// (--demo). std::nullopt, after a line on standard error, when the arguments make no sense.
// `preview` tells whether receipts are shown in a window instead of printed (--preview).
std::optional<QUrl> addressFromArguments(const QCoreApplication& app, bool& preview) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Shows the POS web application and prints the receipts it posts."));
    parser.addHelpOption();
    const QCommandLineOption urlOption(QStringLiteral("url"),
                                       QStringLiteral("Open URL (http or https) in place of %1.")
                                           .arg(QString::fromLatin1(webApplicationAddress)),
                                       QStringLiteral("URL"));
    const QCommandLineOption demoOption(
        QStringLiteral("demo"),
        QStringLiteral("Open the bundled demo POS page that posts sample orders."));
    const QCommandLineOption previewOption(
        QStringLiteral("preview"),
        QStringLiteral("Show each receipt in a window of its own instead of printing it."));
    parser.addOption(urlOption);
    parser.addOption(demoOption);
    parser.addOption(previewOption);
    parser.process(app);  // --help and unknown options end the program here
    preview = parser.isSet(previewOption);

    if (parser.isSet(urlOption) && parser.isSet(demoOption)) {
        std::fputs("printchannel: choose either --url or --demo\n", stderr);
        return std::nullopt;
    }
    if (parser.isSet(demoOption))
        return QUrl(QString::fromLatin1(demoAddress));
    if (!parser.isSet(urlOption))
        return QUrl(QString::fromLatin1(webApplicationAddress));

    const QUrl url(parser.value(urlOption), QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        std::fprintf(stderr, "printchannel: --url needs an http or https address such as %s\n",
                     webApplicationAddress);
        return std::nullopt;
    }
    return url;
}

// The application: its services, the home screen's state and the window, in the order in which
// they must go away again (window first, services last).
class MainApp {
public:
    MainApp(QUrl address, bool preview)
        : _bluetooth(createSystemBluetoothService()),
          _homeScreen(std::move(address), _usb, *_bluetooth, [this](QQuickItem* host) {
              return openPrinterSheet(host, &_usb, _bluetooth.get());
          }) {
        if (preview) {
            _homeScreen.setReceiptSink([this](const ReceiptBytes& bytes) {
                showReceiptPreview(bytes, qobject_cast<QWindow*>(_engine.rootObjects().value(0)));
            });
        }
    }

    bool show() {
        _engine.setInitialProperties(
            {{QStringLiteral("homeScreenState"), QVariant::fromValue(&_homeScreen)}});
        _engine.load(QUrl(QStringLiteral("qrc:/PrintChannel/screens/AppWindow.qml")));
        return !_engine.rootObjects().isEmpty();
    }

private:
    UsbService _usb;
    std::unique_ptr<BluetoothService> _bluetooth;
    HomeScreenState _homeScreen;
    QQmlApplicationEngine _engine;
};

}  // namespace
}  // namespace printchannel

int main(int argc, char* argv[]) {
    QtWebEngineQuick::initialize();  // must precede the application object
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("PrintChannel"));
    QGuiApplication::setApplicationName(QStringLiteral("PrintChannel"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QQuickStyle::setStyle(QStringLiteral("Material"));

    bool preview = false;
    const std::optional<QUrl> address = printchannel::addressFromArguments(app, preview);
    if (!address)
        return 2;

    printchannel::MainApp mainApp(*address, preview);
    if (!mainApp.show())
        return 1;
    return QGuiApplication::exec();
}
