#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QUrl>
#include <functional>
#include <map>
#include <optional>

#include <QCoro/QCoroTask>

#include "devices/bluetooth/bluetooth_service.h"
#include "print/print_service.h"
#include "ui/screens/web_message_handler.h"

namespace printchannel {

// The user agent that the web view presents to pages.
inline constexpr const char* webViewUserAgent =
    "Mozilla/5.0 (Mobile; Qt WebView) AppleWebKit/537.36";

// The home screen's state: the address and user agent it hands to the web view, and the print
// handler, which the web view calls with each posted message: it hands the message to the print
// service, opens the printer sheet when the service asks for a printer, and raises the dialog when
// a print fails. A failed print can be sent again on a printer that the user picks then.
class HomeScreenState : public WebMessageHandler {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application creates the home screen's state with its services.")
    // The POS address; empty until the set-up form has been filled in.
    Q_PROPERTY(QUrl address READ address NOTIFY addressChanged)
    Q_PROPERTY(QString userAgent READ userAgent CONSTANT)
    Q_PROPERTY(QQuickItem* sheetHost READ sheetHost WRITE setSheetHost NOTIFY sheetHostChanged)

public:
    // Opens the printer selection sheet for `role` over `host` and completes when it has closed,
    // with the printer that the user picked or none when it was dismissed.
    using SheetOpener =
        std::function<QCoro::Task<std::optional<PrinterReference>>(QQuickItem* host, QString role)>;

    // The print service, the Bluetooth service and the opener must outlive every run of the
    // handler.
    HomeScreenState(QUrl address, PrintService& printService, BluetoothService& bluetooth,
                    SheetOpener openSheet, QObject* parent = nullptr);

    // Keeps an address that the set-up form took, for the next start; the problem in words when it
    // could not be kept.
    using AddressSaver = std::function<std::optional<QString>(const QUrl& address)>;

    QUrl address() const { return _address; }
    void setAddressSaver(AddressSaver saver) { _saveAddress = std::move(saver); }

    // The set-up form's address: checked to be http or https, saved, then opened. Answers the
    // problem in words (the form shows it), or an empty text when the address is in use.
    Q_INVOKABLE QString useAddress(const QString& text);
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

    // "Choose another printer" for the failure `failure` of printFailed: opens the sheet for its
    // role and prints the receipt on the pick, which is remembered for the role.
    Q_INVOKABLE void chooseAnotherPrinter(int failure);
    // The dialog has closed: the failures it listed are forgotten.
    Q_INVOKABLE void forgetFailures();

Q_SIGNALS:
    void sheetHostChanged();
    void addressChanged();
    // The screen shows `text` in the "Print Error" dialog (a list, when it is already open).
    // `failure` identifies it for chooseAnotherPrinter; -1 when another printer cannot help.
    void printFailed(const QString& text, int failure);

private:
    QCoro::Task<void> _report(QCoro::Task<PrintOutcome> printing, QString message);

    QUrl _address;
    AddressSaver _saveAddress;
    PrintService* _printService;
    std::map<int, QString> _failedMessages;  // the messages of the failures that the dialog lists
    int _nextFailure = 0;
    BluetoothService* _bluetooth;
    SheetOpener _openSheet;
    QPointer<QQuickItem> _sheetHost;
    bool _autoConnectStarted = false;
};

}  // namespace printchannel
