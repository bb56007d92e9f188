#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <functional>
#include <map>
#include <optional>

#include <QCoro/QCoroTask>

#include "devices/bluetooth/bluetooth_service.h"
#include "print/print_answer.h"
#include "print/print_service.h"
#include "ui/screens/web_message_handler.h"

namespace printchannel {

// How long a page waits at most for the outcome of a print: the spooler's own bound and a margin
// for the routing and the composing. A print that waits longer (for a printer pick, for a queue
// that is slow to start) is answered "timeout", and may still print later.
inline constexpr std::chrono::milliseconds printAnswerBound{35000};

// How long each printer may take to tell its state to PrintChannel.printers(); they are asked side
// by side.
inline constexpr std::chrono::milliseconds printerStateBound{2000};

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
    // A quiet note per role whose printer needs staff (paper low or out, cover open, offline),
    // in the order of the role names; a note goes when its printer is ready again.
    Q_PROPERTY(QStringList printerNotes READ printerNotes NOTIFY printerNotesChanged)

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
    // whose result is not used, and the following of the roles' printers.
    Q_INVOKABLE void shown();

    QStringList printerNotes() const;
    // How often the roles' printers are read while the screen follows them.
    void setFollowIntervals(FollowIntervals intervals) { _followIntervals = intervals; }

    // Entry from the web view: starts one run of the handler and returns at once.
    void handleWebMessage(const QString& message) override;
    // A message that cannot be printed: its failure line in the print log and the dialog, which
    // tells staff in their words and gives `failure` as the detail.
    void handleFailedMessage(const QString& failure) override;
    // A problem of PrintChannel itself (not of a message) in the "Print Error" dialog.
    void showProblem(const QString& text);
    // The same with the outcome for the page, within the answer bound.
    void handlePrintRequest(const QString& message, bool dialog, const QString& pageId,
                            Answer answer) override;
    void handleFailedPrintRequest(const QString& failure, bool dialog, Answer answer) override;
    void handlePrintersRequest(Answer answer) override;
    void handleJobsRequest(Answer answer) override;
    void handleDrawerRequest(const QString& role, Answer answer) override;

    // How long a page waits for a print's outcome before it is told "timeout"; by default the
    // longest hold time of a role and printAnswerBound.
    void setPrintAnswerBound(std::chrono::milliseconds bound) { _printAnswerBound = bound; }

    // One print through the print service. Never throws; every failure ends in printFailed,
    // unless this state is gone by then.
    QCoro::Task<void> _onPrintMessage(QString message);

    // "Choose another printer" for the failure `failure` of printFailed: opens the sheet for its
    // role and prints the receipt on the pick, which becomes the role's printer only when
    // `forRole` ("Use this printer from now on").
    Q_INVOKABLE void chooseAnotherPrinter(int failure, bool forRole = false);

    // The printer sheet for `role` over the screen; the pick, or none when it was dismissed.
    QCoro::Task<std::optional<PrinterReference>> pickPrinter(QString role);

    // Staff's answers to printerNotReady: the waiting receipts go to a printer picked now, or are
    // canceled.
    Q_INVOKABLE void chooseForWaiting(const QString& printer, bool forRole);
    Q_INVOKABLE void cancelWaiting(const QString& printer);

    // Staff's answers to printInterrupted.
    Q_INVOKABLE void printAgain(qint64 job);
    Q_INVOKABLE void skipPrint(qint64 job);
    // The dialog has closed: the failures it listed are forgotten.
    Q_INVOKABLE void forgetFailures();

Q_SIGNALS:
    void sheetHostChanged();
    void addressChanged();
    // The screen shows `text` in the "Print Error" dialog (a list, when it is already open), with
    // `detail` in smaller type when there is one. `failure` identifies it for
    // chooseAnotherPrinter; -1 when another printer cannot help.
    void printFailed(const QString& text, int failure, const QString& detail = {});
    // A printer is not ready and receipts wait for it: `text` tells staff, once per outage,
    // updated as receipts join. `waiting` 0: it is over and the note goes.
    void printerNotReady(const QString& printer, const QString& text, int waiting);
    // A receipt may have printed only in part when PrintChannel ended: staff decide.
    void printInterrupted(qint64 job, const QString& text);
    void printerNotesChanged();

private:
    // Ends one print: its answer to `answer` (when there is one), and its failure to the dialog
    // unless `dialog` is false.
    QCoro::Task<void> _report(QCoro::Task<PrintOutcome> printing, QString message,
                              bool dialog = true, Answer answer = {});
    QCoro::Task<void> _answerPrinters(Answer answer);
    QCoro::Task<void> _answerDrawer(QString role, Answer answer);
    void _onOutage(const PrinterOutage& outage);
    void _onPrinterState(const RolePrinterState& state);

    QUrl _address;
    AddressSaver _saveAddress;
    PrintService* _printService;
    // The failures that the dialog lists: the message, and the print service's ticket of it.
    std::map<int, std::pair<QString, std::int64_t>> _failedMessages;
    std::map<QString, QString> _printerNotes;  // by role
    FollowIntervals _followIntervals;
    int _nextFailure = 0;
    BluetoothService* _bluetooth;
    SheetOpener _openSheet;
    QPointer<QQuickItem> _sheetHost;
    bool _autoConnectStarted = false;
    std::optional<std::chrono::milliseconds> _printAnswerBound;
};

}  // namespace printchannel
