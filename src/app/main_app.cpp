/*
 * Builds the application from its options and the two printer services, wiring the print service
 * to the printer roles, the device printers, the logo source and, depending on the options, either
 * a preview window or a print log and journal. The logo source reads the home screen's address
 * through a lambda that captures `this`, because the home screen is constructed after the logo
 * source. show() hands both screen states and the window flags to QML, loads the window, and then
 * reports any journal problem once on the home screen. window() finds the single root window,
 * which raise() and the preview use.
 */
#include "app/main_app.h"

#include <QDir>
#include <QQuickWindow>
#include <QVariant>
#include <utility>

#include "preview/receipt_preview_window.h"
#include "settings/settings_file.h"
#include "ui/screens/single_instance.h"
#include "ui/widgets/printer_sheet.h"

namespace printchannel {

MainApp::MainApp(const AppOptions& options, SpoolerService& spoolerService,
                 BluetoothService& bluetooth)
    : _roles(options.settings, options.settingsFile),
      _printers(spoolerService, bluetooth),
      _logos([this] { return _homeScreen.address(); }),
      _printService(_roles, _printers),
      _homeScreen(options.address, _printService, bluetooth,
                  [&spoolerService, &bluetooth](QQuickItem* host, QString role) {
                      // The sheet opener captures the services by reference, so it relies on them
                      // outliving the application.
                      return openPrinterSheet(host, &spoolerService, &bluetooth, std::move(role));
                  }),
      _settingsScreen(_homeScreen, _roles, _printService),
      _fullScreen(options.fullScreen),
      _screenKeyboard(options.screenKeyboard) {
    // An empty settings file name leaves the home screen with no address saver.
    if (!options.settingsFile.isEmpty()) {
        _homeScreen.setAddressSaver(
            [file = QDir::toNativeSeparators(options.settingsFile).toStdString()](
                const QUrl& address) -> std::optional<QString> {
                // writeSetting returns a problem text on failure; the saver passes it back as a
                // QString, or nullopt on success.
                if (const std::optional<std::string> problem =
                        writeSetting(file, "General", "url", address.toString(QUrl::FullyEncoded).toStdString()))
                    return QString::fromStdString(*problem);
                return std::nullopt;
            });
    }
    _printService.setLogoSource(&_logos);
    if (options.preview) {
        _printService.setPreview([this](const ReceiptBytes& bytes, const PrinterProfile& profile) {
            showReceiptPreview(bytes, window(), profile);
        });
        // In preview mode the constructor returns here, so no print log or journal is ever set up.
        return;
    }
    if (options.printLog) {
        _printLog.emplace(PrintLog::standardDirectory());
        _printService.setPrintLog(&*_printLog);
    }
    if (!options.journalFile.isEmpty()) {
        try {
            Journal::Opened opened = Journal::open(options.journalFile.toStdString());
            _journal = std::move(opened.journal);
            // A recovery text is kept and shown only once the window exists.
            if (opened.recovered)
                _journalProblem = QString::fromStdString(*opened.recovered);
        } catch (const JournalError& error) {
            // Printing goes on without it.
            _journalProblem = QString::fromUtf8(error.what());
        }
        // When Journal::open threw, _journal stays empty and the print service receives a null
        // pointer.
        _printService.setJournal(_journal.get());
    }
}

bool MainApp::show() {
    // The properties are set before load() so that QML sees them when the window is created.
    _engine.setInitialProperties(
        {{QStringLiteral("homeScreenState"), QVariant::fromValue(&_homeScreen)},
         {QStringLiteral("settingsScreenState"), QVariant::fromValue(&_settingsScreen)},
         {QStringLiteral("fullScreen"), _fullScreen},
         {QStringLiteral("screenKeyboard"), _screenKeyboard}});
    _engine.load(QUrl(QStringLiteral("qrc:/PrintChannel/screens/AppWindow.qml")));
    if (_journalProblem) {
        qWarning("PrintChannel: %s", qPrintable(*_journalProblem));
        // std::exchange clears the problem, so a later show() does not report it again.
        _homeScreen.showProblem(*std::exchange(_journalProblem, std::nullopt));
    }
    return window() != nullptr;
}

void MainApp::raise() {
    if (QQuickWindow* shown = window())
        bringToFront(shown);
}

QQuickWindow* MainApp::window() const {
    const QList<QObject*> roots = _engine.rootObjects();
    // Zero roots (before a load, or after a failed one), several roots, or a root that is not a
    // QQuickWindow all give nullptr.
    return roots.size() == 1 ? qobject_cast<QQuickWindow*>(roots.front()) : nullptr;
}

}  // namespace printchannel
