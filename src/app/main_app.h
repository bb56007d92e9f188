#pragma once

#include <QQmlApplicationEngine>
#include <QUrl>
#include <memory>
#include <optional>

#include "journal/journal.h"
#include "print/device_printers.h"
#include "print/logo_source.h"
#include "print/print_log.h"
#include "print/print_service.h"
#include "print/printer_roles.h"
#include "settings/settings.h"
#include "ui/screens/home_screen.h"
#include "ui/screens/settings_screen.h"

class QQuickWindow;

namespace printchannel {

// How the application runs: what it shows, in which window, and where receipts go.
struct AppOptions {
    QUrl address;             // the POS web application (or the demo page); empty: ask for it
    QString settingsFile;     // the user's settings file: picks and the address are written there
    Settings settings;        // what it held at start, over the system-wide file
    bool fullScreen = false;  // no window frame, the whole screen (kiosk use)
    bool printLog = false;    // one line per print in PrintLog::standardDirectory()
    bool preview = false;     // receipts shown in a window instead of printed
    // The on-screen keyboard; the input method must be Qt Virtual Keyboard's (QT_IM_MODULE).
    bool screenKeyboard = false;
    // Where every print is written down (journal.db in PrintLog::standardDirectory()); empty:
    // prints live in memory only.
    QString journalFile;
};

// The application over its two printer services: the printers the print service routes to by role
// (the settings' printers and the sheet's picks), the home screen's state and the window. Members
// go away in the reverse order: window first.
class MainApp {
public:
    // The services must outlive the application.
    MainApp(const AppOptions& options, SpoolerService& spoolerService, BluetoothService& bluetooth);

    // Loads the window; false when it could not be made.
    bool show();

    // Brings the window to the front, as a second start of the application asks.
    void raise();

    HomeScreenState& homeScreen() { return _homeScreen; }
    SettingsScreenState& settingsScreen() { return _settingsScreen; }
    PrinterRoles& printerRoles() { return _roles; }
    // The application's window once shown; nullptr before, or when it could not be made.
    QQuickWindow* window() const;

private:
    PrinterRoles _roles;
    DevicePrinters _printers;
    std::optional<PrintLog> _printLog;
    std::unique_ptr<Journal> _journal;
    std::optional<QString> _journalProblem;  // shown in "Print Error" once the window is there
    LogoSource _logos;  // of the address in force, which the home screen keeps
    PrintService _printService;
    HomeScreenState _homeScreen;
    SettingsScreenState _settingsScreen;
    bool _fullScreen;
    bool _screenKeyboard;
    QQmlApplicationEngine _engine;
};

}  // namespace printchannel
