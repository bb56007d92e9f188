#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QUrl>
#include <functional>

#include <QCoro/QCoroTask>

#include "devices/bluetooth/bluetooth_service.h"
#include "print/print_service.h"
#include "ui/screens/web_message_handler.h"

namespace printchannel {

// The fixed settings of the home screen. A deployment replaces the address with --url.
inline constexpr const char* webApplicationAddress = "https://pos.example.com";
inline constexpr const char* webViewUserAgent =
    "Mozilla/5.0 (Mobile; Qt WebView) AppleWebKit/537.36";

// The home screen's state: the address and user agent it hands to the web view, and the print
// handler, which the web view calls with each posted message: it hands the message to the print
// service, opens the printer sheet when the service asks for a printer, and raises the dialog when
// a print fails.
class HomeScreenState : public WebMessageHandler {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application creates the home screen's state with its services.")
    Q_PROPERTY(QUrl address READ address CONSTANT)
    Q_PROPERTY(QString userAgent READ userAgent CONSTANT)
    Q_PROPERTY(QQuickItem* sheetHost READ sheetHost WRITE setSheetHost NOTIFY sheetHostChanged)

public:
    // Opens the printer selection sheet over `host` and completes when it has closed, with the
    // printer that the user picked or nullptr when it was dismissed.
    using SheetOpener = std::function<QCoro::Task<PrinterSink*>(QQuickItem* host)>;

    // The print service, the Bluetooth service and the opener must outlive every run of the
    // handler.
    HomeScreenState(QUrl address, PrintService& printService, BluetoothService& bluetooth,
                    SheetOpener openSheet, QObject* parent = nullptr);

    QUrl address() const { return _address; }
    QString userAgent() const { return QString::fromLatin1(webViewUserAgent); }
    QQuickItem* sheetHost() const { return _sheetHost; }
    void setSheetHost(QQuickItem* host);

    // Called each time the screen is shown; the first call starts the Bluetooth auto-connect,
    // whose result is not used.
    Q_INVOKABLE void shown();

    // Entry from the web view: starts one run of the handler and returns at once.
    void handleWebMessage(const QString& message) override;
    // A message that cannot be printed: its failure line in the print log and the dialog.
    void handleFailedMessage(const QString& failure) override;

    // One print through the print service. Never throws; every failure ends in printFailed,
    // unless this state is gone by then.
    QCoro::Task<void> _onPrintMessage(QString message);

Q_SIGNALS:
    void sheetHostChanged();
    // The screen shows the "Print Error" dialog with `text`.
    void printFailed(const QString& text);

private:
    QUrl _address;
    PrintService* _printService;
    BluetoothService* _bluetooth;
    SheetOpener _openSheet;
    QPointer<QQuickItem> _sheetHost;
    bool _autoConnectStarted = false;
};

}  // namespace printchannel
