#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "receipt/customer.h"
#include "receipt/order.h"
#include "devices/bluetooth/bluetooth_service.h"
#include "print/print_log.h"
#include "print/printer_connection_type.h"
#include "receipt/receipt_bytes.h"
#include "devices/usb/usb_service.h"

namespace printchannel {

// The fixed settings of the home screen. A deployment replaces the address with --url.
inline constexpr const char* webApplicationAddress = "https://pos.example.com";
inline constexpr const char* webViewUserAgent =
    "Mozilla/5.0 (Mobile; Qt WebView) AppleWebKit/537.36";

// The home screen's state: the address and user agent it hands to the web view, and the print
// handler that turns each posted message into a receipt on the chosen printer.
class HomeScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application creates the home screen's state with its services.")
    Q_PROPERTY(QUrl address READ address CONSTANT)
    Q_PROPERTY(QString userAgent READ userAgent CONSTANT)
    Q_PROPERTY(QQuickItem* sheetHost READ sheetHost WRITE setSheetHost NOTIFY sheetHostChanged)

public:
    // Opens the printer selection sheet over `host` and completes when it has closed, with the
    // chosen connection type or std::nullopt when it was dismissed.
    using SheetOpener =
        std::function<QCoro::Task<std::optional<PrinterConnectionType>>(QQuickItem* host)>;

    // Composes one receipt; buildReceipt unless a test supplies another.
    using ReceiptComposer =
        std::function<ReceiptBytes(const std::optional<Customer>&, const std::optional<Order>&)>;

    // Takes each composed receipt in place of a printer (the application's --preview).
    using ReceiptSink = std::function<void(const ReceiptBytes&)>;

    // The services and the opener must outlive every run of the handler.
    HomeScreenState(QUrl address, UsbService& usb, BluetoothService& bluetooth,
                    SheetOpener openSheet, ReceiptComposer composeReceipt = {},
                    QObject* parent = nullptr);

    QUrl address() const { return _address; }
    QString userAgent() const { return QString::fromLatin1(webViewUserAgent); }
    QQuickItem* sheetHost() const { return _sheetHost; }
    void setSheetHost(QQuickItem* host);

    // Where each print leaves its line; none by default. The log must outlive every run.
    void setPrintLog(PrintLog* log) { _printLog = log; }

    // With a sink, no printer is asked for or chosen: every receipt goes to the sink instead.
    void setReceiptSink(ReceiptSink sink) { _receiptSink = std::move(sink); }

    // Called each time the screen is shown; the first call starts the Bluetooth auto-connect,
    // whose result is not used.
    Q_INVOKABLE void shown();

    // Entry from the web view: starts one run of the handler and returns at once.
    Q_INVOKABLE void handleWebMessage(const QString& message);

    // One print: parse, choose the printer, compose, send. Never throws; every failure ends in
    // printFailed, unless this state is gone by then.
    QCoro::Task<void> _onPrintMessage(QString message);

Q_SIGNALS:
    void sheetHostChanged();
    // The screen shows the "Print Error" dialog with `text`.
    void printFailed(const QString& text);

private:
    QUrl _address;
    UsbService* _usb;
    BluetoothService* _bluetooth;
    SheetOpener _openSheet;
    ReceiptComposer _composeReceipt;
    ReceiptSink _receiptSink;
    QPointer<QQuickItem> _sheetHost;
    PrintLog* _printLog = nullptr;
    bool _autoConnectStarted = false;
};

}  // namespace printchannel
