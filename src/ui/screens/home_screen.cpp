#include "ui/screens/home_screen.h"

#include <exception>
#include <utility>

#include "receipt/order_parser.h"
#include "receipt/receipt_builder.h"

namespace printchannel {

namespace {

// The start-up auto-connect: its result is not used and its failures are not the user's concern.
QCoro::Task<void> connectNearbyPrinter(BluetoothService* bluetooth) {
    try {
        co_await bluetooth->connect();
    } catch (...) {
    }
}

// The printer that a print of `type` goes to, for the print log.
PrintLogEntry printerFor(PrinterConnectionType type, UsbService* usb, BluetoothService* bluetooth) {
    PrintLogEntry entry;
    if (type == PrinterConnectionType::usb) {
        entry.transport = QStringLiteral("usb");
        if (const auto& printer = usb->selectedPrinter())
            entry.printer = printer->name;
        return entry;
    }
    const BluetoothPrintingLayer& layer = bluetooth->printingLayer();
    entry.transport = QStringLiteral("bluetooth");
    entry.printer = layer.connectedAddress();
    for (const PairedDevice& device : layer.scanList()) {
        if (device.macAddress == entry.printer && !device.name.isEmpty())
            entry.printer = device.name + QStringLiteral(" (") + entry.printer + QLatin1Char(')');
    }
    return entry;
}

}  // namespace

HomeScreenState::HomeScreenState(QUrl address, UsbService& usb, BluetoothService& bluetooth,
                                 SheetOpener openSheet, ReceiptComposer composeReceipt,
                                 QObject* parent)
    : QObject(parent),
      _address(std::move(address)),
      _usb(&usb),
      _bluetooth(&bluetooth),
      _openSheet(std::move(openSheet)),
      _composeReceipt(composeReceipt ? std::move(composeReceipt) : ReceiptComposer(buildReceipt)) {}

void HomeScreenState::setSheetHost(QQuickItem* host) {
    if (_sheetHost == host)
        return;
    _sheetHost = host;
    emit sheetHostChanged();
}

void HomeScreenState::shown() {
    if (_autoConnectStarted)
        return;
    _autoConnectStarted = true;
    connectNearbyPrinter(_bluetooth);  // runs on by itself; nobody waits for it
}

void HomeScreenState::handleWebMessage(const QString& message) {
    _onPrintMessage(message);  // the task runs on by itself; overlapping runs are allowed
}

QCoro::Task<void> HomeScreenState::_onPrintMessage(QString message) {
    // This run may outlive the screen: keep what it needs, and ask `self` whether the screen is
    // still there before showing anything.
    const QPointer<HomeScreenState> self(this);
    UsbService* const usb = _usb;
    BluetoothService* const bluetooth = _bluetooth;
    const SheetOpener openSheet = _openSheet;
    const ReceiptComposer composeReceipt = _composeReceipt;
    const ReceiptSink receiptSink = _receiptSink;
    const QPointer<QQuickItem> host = _sheetHost;
    PrintLog* const printLog = _printLog;

    PrintLogEntry logEntry;
    std::optional<QString> failure;
    try {
        const auto [customer, order] = parseOrderFromJsMessage(message.toStdString());
        if (receiptSink) {
            receiptSink(composeReceipt(customer, order));
            co_return;
        }

        std::optional<PrinterConnectionType> type;
        if (usb->isSupported() && usb->hasSelectedPrinter()) {
            type = PrinterConnectionType::usb;
        } else {
            // Awaited into a local: g++ 12 mishandles a co_await inside a condition when the
            // awaited task suspends.
            const bool bluetoothConnected = co_await bluetooth->isConnected();
            if (bluetoothConnected)
                type = PrinterConnectionType::bluetooth;
        }

        if (!type) {
            if (!self)
                co_return;
            type = co_await openSheet(host);
            if (!type)
                co_return;  // dismissed: the message is dropped without a word
        }

        logEntry = printerFor(*type, usb, bluetooth);
        const ReceiptBytes bytes = composeReceipt(customer, order);
        if (bytes.empty())
            co_return;
        logEntry.receiptSize = bytes.size();

        if (*type == PrinterConnectionType::bluetooth)
            co_await bluetooth->print(bytes);
        else
            co_await usb->print(bytes);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("The receipt could not be printed.");
    }

    if (printLog) {
        logEntry.failure = failure;
        printLog->append(logEntry);
    }
    if (failure && self)
        emit self->printFailed(*failure);
}

}  // namespace printchannel
