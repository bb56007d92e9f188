#include "ui/screens/home_screen.h"

#include <utility>

#include "print/print_error.h"

namespace printchannel {

namespace {

// The start-up auto-connect: its result is not used and its failures are not the user's concern.
QCoro::Task<void> connectNearbyPrinter(BluetoothService* bluetooth) {
    try {
        co_await bluetooth->connect();
    } catch (...) {
    }
}

// The sheet, opened only while the screen is still shown: a run whose screen has gone by the time
// it needs a printer picks none.
QCoro::Task<PrinterSink*> openSheetIfShown(QPointer<HomeScreenState> screen,
                                           HomeScreenState::SheetOpener openSheet,
                                           QPointer<QQuickItem> host) {
    if (!screen)
        co_return nullptr;
    co_return co_await openSheet(host);
}

}  // namespace

HomeScreenState::HomeScreenState(QUrl address, PrintService& printService,
                                 BluetoothService& bluetooth, SheetOpener openSheet,
                                 QObject* parent)
    : WebMessageHandler(parent),
      _address(std::move(address)),
      _printService(&printService),
      _bluetooth(&bluetooth),
      _openSheet(std::move(openSheet)) {}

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

void HomeScreenState::handleFailedMessage(const QString& failure) {
    _printService->logFailure(failure);
    emit printFailed(failure);
}

QCoro::Task<void> HomeScreenState::_onPrintMessage(QString message) {
    // This run may outlive the screen: keep what it needs, and ask `self` whether the screen is
    // still there before showing anything.
    const QPointer<HomeScreenState> self(this);
    PrintService* const printService = _printService;
    const SheetOpener openSheet = _openSheet;
    const QPointer<QQuickItem> host = _sheetHost;

    // Made before it is awaited: g++ 12 mishandles temporaries inside a co_await expression.
    const QCoro::Task<void> printing = printService->print(
        message, [self, openSheet, host] { return openSheetIfShown(self, openSheet, host); });
    std::optional<QString> failure;
    try {
        co_await printing;
    } catch (const PrintError& error) {
        failure = error.text();
    }
    if (failure && self)
        emit self->printFailed(*failure);
}

}  // namespace printchannel
