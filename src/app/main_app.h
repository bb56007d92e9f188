#pragma once

#include <QQmlApplicationEngine>
#include <QUrl>
#include <optional>

#include "print/bluetooth_printer.h"
#include "print/print_log.h"
#include "print/print_service.h"
#include "print/spooler_printer.h"
#include "ui/screens/home_screen.h"

class QQuickWindow;

namespace printchannel {

// How the application runs: what it shows, in which window, and where receipts go.
struct AppOptions {
    QUrl address;             // the POS web application (or the demo page)
    bool fullScreen = false;  // no window frame, the whole screen (kiosk use)
    bool printLog = false;    // one line per print in PrintLog::standardDirectory()
    bool preview = false;     // receipts shown in a window instead of printed
};

// The --preview window as a place for receipts: each receipt opens a window of its own over the
// application's window.
class PreviewPrinter : public PrinterSink {
public:
    // `engine` is only kept: it may not be constructed yet.
    explicit PreviewPrinter(QQmlApplicationEngine* engine) : _engine(engine) {}

    QString transport() const override { return QStringLiteral("preview"); }
    QString name() const override { return QStringLiteral("preview"); }
    QCoro::Task<bool> isReady() override { co_return true; }
    QCoro::Task<void> send(ReceiptBytes bytes) override;

private:
    QQmlApplicationEngine* _engine;
};

// The application over its two printer services: the printers the print service routes to (the
// selected spooler printer, else the connected Bluetooth printer, else the sheet's choice), the
// home screen's state and the window. Members go away in the reverse order: window first.
class MainApp {
public:
    // The services must outlive the application.
    MainApp(const AppOptions& options, UsbService& usb, BluetoothService& bluetooth);

    // Loads the window; false when it could not be made.
    bool show();

    // Brings the window to the front, as a second start of the application asks.
    void raise();

    HomeScreenState& homeScreen() { return _homeScreen; }
    // The application's window once shown; nullptr before, or when it could not be made.
    QQuickWindow* window() const;

private:
    SpoolerPrinter _usbPrinter;
    BluetoothPrinter _bluetoothPrinter;
    PreviewPrinter _previewPrinter;  // only keeps the engine's address, which it uses later
    std::optional<PrintLog> _printLog;
    PrintService _printService;
    HomeScreenState _homeScreen;
    bool _fullScreen;
    QQmlApplicationEngine _engine;
};

}  // namespace printchannel
