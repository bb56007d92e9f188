#include "ui/screens/home_screen.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDateTime>
#include <QTimer>
#include <memory>
#include <utility>

#include "journal/journal.h"
#include "names/visible_name.h"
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

// How many of the journal's prints PrintChannel.jobs() lists, newest first.
constexpr std::size_t recentJobsShown = 100;

QString isoTime(std::int64_t milliseconds) {
    return QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC).toString(Qt::ISODateWithMs);
}

// One job as the page reads it; never its message, which holds the customer's data.
QJsonObject jobToJson(const PrintJob& job) {
    QJsonObject value{
        {QStringLiteral("job"), double(job.id)},
        {QStringLiteral("role"), QString::fromStdString(job.role)},
        {QStringLiteral("printer"), QString::fromStdString(job.printer)},
        {QStringLiteral("state"), QString::fromLatin1(jobStateName(job.state).data(),
                                                      qsizetype(jobStateName(job.state).size()))},
        {QStringLiteral("copies"), job.copies},
        {QStringLiteral("created"), isoTime(job.created)},
        {QStringLiteral("updated"), isoTime(job.updated)},
    };
    if (!job.pageId.empty())
        value.insert(QStringLiteral("id"), QString::fromStdString(job.pageId));
    if (!job.order.empty())
        value.insert(QStringLiteral("order"), QString::fromStdString(job.order));
    if (!job.detail.empty())
        value.insert(QStringLiteral("detail"), QString::fromStdString(job.detail));
    return value;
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

// "The kitchen printer is out of paper. 3 tickets are waiting and print when it is back."
QString outageText(const PrinterOutage& outage) {
    const QString waiting =
        outage.waiting == 1
            ? QStringLiteral("1 ticket is waiting and prints when it is back.")
            : QStringLiteral("%1 tickets are waiting and print when it is back.").arg(outage.waiting);
    return QStringLiteral("The %1 printer \"%2\" %3. %4")
        .arg(outage.role, outage.name, outage.state, waiting);
}

QString visibleText(const QString& text) {
    return QString::fromStdString(visibleName(text.toStdString()));
}

// The order number of a message that could not be read as a whole, when its header has one.
QString readableOrderNumber(const QString& message) {
    const QJsonValue number = QJsonDocument::fromJson(message.toUtf8())
                                  .object()
                                  .value(QStringLiteral("receiptData"))
                                  .toObject()
                                  .value(QStringLiteral("header"))
                                  .toObject()
                                  .value(QStringLiteral("orderNoValue"));
    if (number.isString())
        return visibleText(number.toString().left(40));
    if (number.isDouble())
        return QString::number(number.toDouble(), 'g', 15);
    return {};
}

// What staff read when the POS sent something that cannot be printed; the technical reason goes
// under it in smaller type.
QString unprintableText(const QString& order) {
    return order.isEmpty()
               ? QStringLiteral("The POS sent an order that cannot be printed.")
               : QStringLiteral("The POS sent an order that cannot be printed (order %1).").arg(order);
}

// "Ticket 2317 may not have printed completely."
QString interruptedText(const InterruptedPrint& print) {
    const QString ticket = print.order.isEmpty()
                               ? QStringLiteral("A ticket for the %1 printer").arg(print.role)
                               : QStringLiteral("Ticket %1").arg(print.order);
    return QStringLiteral("%1 may not have printed completely: PrintChannel ended while it was "
                          "being sent.")
        .arg(ticket);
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
    _printService->setOutageObserver([self](const PrinterOutage& outage) {
        if (self)
            self->_onOutage(outage);
    });
    _printService->setInterruptedObserver([self](const InterruptedPrint& print) {
        if (self)
            emit self->printInterrupted(print.job, interruptedText(print));
    });
}

void HomeScreenState::_onOutage(const PrinterOutage& outage) {
    emit printerNotReady(outage.printer, outageText(outage), outage.waiting);
}

QCoro::Task<std::optional<PrinterReference>> HomeScreenState::pickPrinter(QString role) {
    return openSheetIfShown(this, _openSheet, _sheetHost, std::move(role));
}

void HomeScreenState::chooseForWaiting(const QString& printer, bool forRole) {
    _printService->moveHeld(printer, forRole);  // runs on by itself
}

void HomeScreenState::cancelWaiting(const QString& printer) {
    _printService->cancelHeld(printer);
}

void HomeScreenState::printAgain(qint64 job) {
    _report(_printService->printAgain(job), {});  // runs on by itself
}

void HomeScreenState::skipPrint(qint64 job) {
    _printService->skip(job);
}

QString HomeScreenState::useAddress(const QString& text) {
    // Kept as typed: a guess at what was meant (QUrl::fromUserInput) decodes %20 into a blank the
    // next start refuses, and turns a typo such as "http://[::1" into another address.
    const QString typed = text.trimmed();
    const QUrl url(typed.contains(QLatin1String("://")) ? typed : QStringLiteral("http://") + typed,
                   QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (typed.isEmpty() || !url.isValid() || url.host().isEmpty() ||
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
    // The receipts that waited when PrintChannel last ended go on, with their dialogs.
    const QPointer<HomeScreenState> self(this);
    _printService->followPrinters(
        [self](const RolePrinterState& state) {
            if (self)
                self->_onPrinterState(state);
        },
        _followIntervals, printerStateBound);
    _printService->resumeJournal([self](QCoro::Task<PrintOutcome> printing, QString message) {
        if (self)
            self->_report(std::move(printing), std::move(message));  // runs on by itself
    });
}

namespace {

// What staff read of a printer that needs them; empty when it needs nobody.
QString noteWords(PrinterStatus status) {
    switch (status) {
        case PrinterStatus::paperLow:
            return QStringLiteral("is running out of paper");
        case PrinterStatus::paperOut:
            return QStringLiteral("is out of paper");
        case PrinterStatus::coverOpen:
            return QStringLiteral("has its cover open");
        case PrinterStatus::offline:
            return QStringLiteral("is offline");
        default:
            return {};
    }
}

QString drawerName(const std::optional<bool>& open) {
    return !open ? QString() : *open ? QStringLiteral("open") : QStringLiteral("closed");
}

}  // namespace

QStringList HomeScreenState::printerNotes() const {
    QStringList notes;
    for (const auto& [role, note] : _printerNotes)
        notes << note;
    return notes;
}

void HomeScreenState::_onPrinterState(const RolePrinterState& state) {
    QJsonObject detail{
        {QStringLiteral("role"), state.role},
        {QStringLiteral("printer"), state.printer},
        {QStringLiteral("state"), QString::fromLatin1(statusName(state.status).data(),
                                                      qsizetype(statusName(state.status).size()))},
        {QStringLiteral("drawer"),
         state.drawerOpen ? QJsonValue(drawerName(state.drawerOpen)) : QJsonValue()},
    };
    emit pageEvent(QStringLiteral("printerstate"), detail);

    const QString words = noteWords(state.status);
    const QString name = state.printer.section(QLatin1Char(':'), 1);
    const QString note =
        words.isEmpty()
            ? QString()
            : QStringLiteral("The %1 printer \"%2\" %3.")
                  .arg(state.role, QString::fromStdString(visibleName(name.toStdString())), words);
    const auto it = _printerNotes.find(state.role);
    if (note.isEmpty() && it == _printerNotes.end())
        return;
    if (it != _printerNotes.end() && it->second == note)
        return;
    if (note.isEmpty())
        _printerNotes.erase(it);
    else
        _printerNotes[state.role] = note;
    emit printerNotesChanged();
}

void HomeScreenState::handleWebMessage(const QString& message) {
    _onPrintMessage(message);  // the task runs on by itself; overlapping runs are allowed
}

void HomeScreenState::handleFailedMessage(const QString& failure) {
    _printService->logFailure(failure);
    emit printFailed(unprintableText({}), -1, failure);
}

void HomeScreenState::showProblem(const QString& text) {
    emit printFailed(text, -1);
}

void HomeScreenState::handlePrintRequest(const QString& message, bool dialog,
                                         const QString& pageId, Answer answer) {
    const Answer once = firstOnly(std::move(answer));
    // A receipt may wait for its printer as long as its role's hold time.
    const std::chrono::milliseconds bound =
        _printAnswerBound.value_or(_printService->answerBound() + printAnswerBound);
    QTimer::singleShot(bound, this, [once, bound] { once(PrintAnswer::timedOut(bound).toJson()); });
    // runs on by itself
    _report(_printService->print(message, pageId, true), message, dialog, once);
}

void HomeScreenState::handleFailedPrintRequest(const QString& failure, bool dialog,
                                               Answer answer) {
    _printService->logFailure(failure);
    if (answer)
        answer(PrintAnswer::failed(PrintAnswerCode::invalidMessage, failure).toJson());
    if (dialog)
        emit printFailed(unprintableText({}), -1, failure);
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
            {QStringLiteral("state"),
             QString::fromLatin1(statusName(state.status).data(),
                                 qsizetype(statusName(state.status).size()))},
            {QStringLiteral("drawer"),
             state.drawerOpen ? QJsonValue(drawerName(state.drawerOpen)) : QJsonValue()},
        });
    }
    if (answer)
        answer({{QStringLiteral("ok"), true}, {QStringLiteral("value"), printers}});
}

void HomeScreenState::handleJobsRequest(Answer answer) {
    QJsonArray jobs;
    if (Journal* journal = _printService->journal()) {
        try {
            for (const PrintJob& job : journal->recent(recentJobsShown))
                jobs.append(jobToJson(job));
        } catch (const JournalError& error) {
            if (answer)
                answer(PrintAnswer::failed(PrintAnswerCode::printerFailed,
                                           QString::fromUtf8(error.what()))
                           .toJson());
            return;
        }
    }
    if (answer)
        answer({{QStringLiteral("ok"), true}, {QStringLiteral("value"), jobs}});
}

void HomeScreenState::handleDrawerRequest(const QString& role, Answer answer) {
    const Answer once = firstOnly(std::move(answer));
    // The printer's own bounds end every send well within it; this is the last guard.
    QTimer::singleShot(printAnswerBound, this, [once] {
        once(PrintAnswer::failed(PrintAnswerCode::timeout,
                                 QStringLiteral("The printer has not confirmed the drawer pulse "
                                                "within %1 seconds.")
                                     .arg(printAnswerBound.count() / 1000))
                 .toJson());
    });
    _answerDrawer(role, once);  // runs on by itself
}

QCoro::Task<void> HomeScreenState::_answerDrawer(QString role, Answer answer) {
    // The page handles what becomes of its drawer: no dialog.
    try {
        const PrintOutcome outcome = co_await _printService->openDrawer(role);
        if (outcome.status == PrintOutcome::Status::noPrinter) {
            answer(PrintAnswer::failed(
                       PrintAnswerCode::noPrinter,
                       QStringLiteral("No printer serves the role \"%1\": print to it once, or "
                                      "give it a printer in the settings.")
                           .arg(role))
                       .toJson());
            co_return;
        }
        QJsonObject value{
            {QStringLiteral("status"), outcome.status == PrintOutcome::Status::printed
                                           ? QStringLiteral("sent")
                                           : QStringLiteral("previewed")},
            {QStringLiteral("role"), outcome.role},
        };
        if (!outcome.printer.isEmpty())
            value.insert(QStringLiteral("printer"), outcome.printer);
        answer({{QStringLiteral("ok"), true}, {QStringLiteral("value"), value}});
    } catch (const PrintError& error) {
        answer(PrintAnswer::of(error).toJson());
    }
}

QCoro::Task<void> HomeScreenState::_onPrintMessage(QString message) {
    return _report(_printService->print(message), message);
}

void HomeScreenState::chooseAnotherPrinter(int failure, bool forRole) {
    const auto it = _failedMessages.find(failure);
    if (it == _failedMessages.end())
        return;
    const auto [message, ticket] = it->second;
    _failedMessages.erase(it);
    // runs on by itself
    _report(_printService->printOnChoice(message, forRole, ticket), message);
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
    QString detail;
    bool anotherPrinterMayHelp = false;
    std::int64_t ticket = 0;
    std::optional<PrintAnswer> answered;
    try {
        const PrintOutcome outcome = co_await printing;
        answered = PrintAnswer::of(outcome);
    } catch (const ReceiptPrintError& error) {
        // Staff canceled it themselves: the page hears of it, staff need no dialog about it.
        if (!error.byStaff())
            failure = error.text();
        anotherPrinterMayHelp = true;
        ticket = error.ticket();
        answered = PrintAnswer::of(error);
    } catch (const PrintCanceledError& error) {
        failure = error.text();
        answered = PrintAnswer::of(error);
    } catch (const PrintError& error) {
        // The message itself cannot be printed: staff's words first, the reason under them.
        failure = unprintableText(readableOrderNumber(message));
        detail = error.text();
        answered = PrintAnswer::of(error);
    }
    if (answer && answered)
        answer(answered->toJson());
    if (!failure || !self || !dialog)
        co_return;
    int id = -1;
    if (anotherPrinterMayHelp) {
        id = self->_nextFailure++;
        self->_failedMessages[id] = {message, ticket};
    }
    emit self->printFailed(*failure, id, detail);
}

}  // namespace printchannel
