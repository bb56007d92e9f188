#include "ui/screens/home_screen.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>
#include <memory>
#include <utility>

#include "print/print_error.h"

namespace printchannel {

namespace {

// The start-up auto-connect: its result is not used and its failures are not the user's concern.
QCoro::Task<void> connectNearbyPrinter(BluetoothService* bluetooth,
                                       std::optional<QString> remembered) {
    try {
        co_await bluetooth->connect(remembered);
    } catch (...) {
    }
}

// The sheet, opened only while the screen is still shown: a run whose screen has gone by the time
// it needs a printer picks none.
QCoro::Task<std::optional<PrinterReference>> openSheetIfShown(
    QPointer<HomeScreenState> screen, HomeScreenState::SheetOpener openSheet,
    QPointer<QQuickItem> host, QString role) {
    if (!screen)
        co_return std::nullopt;
    co_return co_await openSheet(host, role);
}

// Hands the first answer on and drops the rest: a print that ends after its bound was answered
// "timeout" already.
WebMessageHandler::Answer firstOnly(WebMessageHandler::Answer answer) {
    auto once = std::make_shared<WebMessageHandler::Answer>(std::move(answer));
    return [once](const QJsonObject& value) {
        if (!*once)
            return;
        const WebMessageHandler::Answer give = std::exchange(*once, {});
        give(value);
    };
}

}  // namespace

HomeScreenState::HomeScreenState(QUrl address, PrintService& printService,
                                 BluetoothService& bluetooth, SheetOpener openSheet,
                                 QObject* parent)
    : WebMessageHandler(parent),
      _address(std::move(address)),
      _printService(&printService),
      _bluetooth(&bluetooth),
      _openSheet(std::move(openSheet)) {
    const QPointer<HomeScreenState> self(this);
    _printService->setChooser([self](QString role) -> QCoro::Task<std::optional<PrinterReference>> {
        if (!self)
            return openSheetIfShown(self, {}, nullptr, role);
        return openSheetIfShown(self, self->_openSheet, self->_sheetHost, role);
    });
}

QString HomeScreenState::useAddress(const QString& text) {
    const QUrl url = QUrl::fromUserInput(text.trimmed());
    const QString scheme = url.scheme();
    if (text.trimmed().isEmpty() || !url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return QStringLiteral("Enter an http or https address, such as https://pos.example.com/.");
    if (_saveAddress) {
        if (const std::optional<QString> problem = _saveAddress(url))
            return QStringLiteral("The address could not be saved: %1.").arg(*problem);
    }
    _address = url;
    emit addressChanged();
    return {};
}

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
    // Runs on by itself; nobody waits for it.
    connectNearbyPrinter(_bluetooth, _printService->rememberedBluetoothPrinter());
}

void HomeScreenState::handleWebMessage(const QString& message) {
    _onPrintMessage(message);  // the task runs on by itself; overlapping runs are allowed
}

void HomeScreenState::handleFailedMessage(const QString& failure) {
    _printService->logFailure(failure);
    emit printFailed(failure, -1);
}

void HomeScreenState::handlePrintRequest(const QString& message, bool dialog, Answer answer) {
    const Answer once = firstOnly(std::move(answer));
    QTimer::singleShot(_printAnswerBound, this, [once, bound = _printAnswerBound] {
        once(PrintAnswer::timedOut(bound).toJson());
    });
    _report(_printService->print(message), message, dialog, once);  // runs on by itself
}

void HomeScreenState::handleFailedPrintRequest(const QString& failure, bool dialog,
                                               Answer answer) {
    _printService->logFailure(failure);
    if (answer)
        answer(PrintAnswer::failed(PrintAnswerCode::invalidMessage, failure).toJson());
    if (dialog)
        emit printFailed(failure, -1);
}

void HomeScreenState::handlePrintersRequest(Answer answer) {
    _answerPrinters(std::move(answer));  // runs on by itself
}

QCoro::Task<void> HomeScreenState::_answerPrinters(Answer answer) {
    const std::vector<RolePrinterState> states =
        co_await _printService->printerStates(printerStateBound);
    QJsonArray printers;
    for (const RolePrinterState& state : states) {
        printers.append(QJsonObject{
            {QStringLiteral("role"), state.role},
            {QStringLiteral("printer"), state.printer},
            {QStringLiteral("state"), QString::fromLatin1(statusName(state.status).data(),
                                                          qsizetype(statusName(state.status).size()))},
        });
    }
    if (answer)
        answer({{QStringLiteral("ok"), true}, {QStringLiteral("value"), printers}});
}

QCoro::Task<void> HomeScreenState::_onPrintMessage(QString message) {
    return _report(_printService->print(message), message);
}

void HomeScreenState::chooseAnotherPrinter(int failure) {
    const auto it = _failedMessages.find(failure);
    if (it == _failedMessages.end())
        return;
    const QString message = it->second;
    _failedMessages.erase(it);
    _report(_printService->printOnChoice(message), message);  // runs on by itself
}

void HomeScreenState::forgetFailures() {
    _failedMessages.clear();
}

QCoro::Task<void> HomeScreenState::_report(QCoro::Task<PrintOutcome> printing, QString message,
                                           bool dialog, Answer answer) {
    // This run may outlive the screen: ask `self` whether the screen is still there before
    // showing anything.
    const QPointer<HomeScreenState> self(this);
    std::optional<QString> failure;
    bool anotherPrinterMayHelp = false;
    std::optional<PrintAnswer> answered;
    try {
        const PrintOutcome outcome = co_await printing;
        answered = PrintAnswer::of(outcome);
    } catch (const ReceiptPrintError& error) {
        failure = error.text();
        anotherPrinterMayHelp = true;
        answered = PrintAnswer::of(error);
    } catch (const PrintError& error) {
        failure = error.text();
        answered = PrintAnswer::of(error);
    }
    if (answer && answered)
        answer(answered->toJson());
    if (!failure || !self || !dialog)
        co_return;
    int id = -1;
    if (anotherPrinterMayHelp) {
        id = self->_nextFailure++;
        self->_failedMessages[id] = message;
    }
    emit self->printFailed(*failure, id);
}

}  // namespace printchannel
