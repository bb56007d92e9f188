#pragma once

#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>

#include "async/fifo_gate.h"
#include "async/wake_once.h"
#include "journal/journal.h"
#include "logo/logo_image.h"
#include "print/print_error.h"
#include "print/print_log.h"
#include "print/printer_roles.h"
#include "print/printer_sink.h"
#include "print/printers.h"
#include "receipt/customer.h"
#include "receipt/order.h"
#include "receipt/printer_profile.h"
#include "receipt/receipt_bytes.h"

namespace printchannel {

class LogoSource;
struct PrintPlan;
class PrinterProfile;
struct PrintMessage;
struct ReceiptExtras;

// How a print ended when it did not fail.
struct PrintOutcome {
    enum class Status {
        printed,    // the printer took the receipt
        previewed,  // shown in the preview instead
        noPrinter,  // the sheet was closed without a pick: nothing printed, nothing shown
        empty,      // the receipt came out empty: nothing to print
    };
    Status status = Status::printed;
    QString printer;  // the reference, as the settings write it; empty when none
    QString role;
    QString order;    // the order's number, when the message has one
    int copies = 1;
};

// What the print log and the page are told of a print whose sheet closed without a pick.
inline constexpr const char* noPrinterText = "No printer was chosen.";

// What a page's print() is told of a message with nothing to print.
inline constexpr const char* nothingToPrintText =
    "The message holds no receipt or customer to print.";

// A printer that cannot take receipts now, with the receipts that wait for it: what staff are
// told once per outage, not once per ticket.
struct PrinterOutage {
    QString printer;  // the reference, as the settings write it
    QString name;     // the printer as the user reads it
    QString role;     // the role of the first receipt that waits
    QString state;    // why, in the printer's words: "is out of paper", "is stopped"
    int waiting = 0;  // receipts that wait for it; 0 when the outage is over
};

// What staff are asked about a receipt that may have printed only in part.
struct InterruptedPrint {
    std::int64_t job = 0;  // the journal's number
    QString order;         // the order's number; empty when none
    QString role;
    QString printer;
};

// One role of the settings, its printer and that printer's state.
struct RolePrinterState {
    QString role;
    QString printer;  // the reference, as the settings write it
    PrinterStatus status = PrinterStatus::unknown;
    // Whether the cash drawer on the printer is open, where the printer reports it and the
    // role's profile has a drawer.
    std::optional<bool> drawerOpen;

    bool operator==(const RolePrinterState&) const = default;
};

// How often the print service reads the state of the printers it follows.
struct FollowIntervals {
    // Printers read over their own line (network, serial, USB, Bluetooth), when no receipt is
    // under way for them: a state read never stands in a receipt's way.
    std::chrono::milliseconds device{10000};
    // Spooler queues, which the spooler answers for without asking the printer.
    std::chrono::milliseconds spooler{5000};
};

// The print path: turns one posted message into a receipt on a printer. It reads and routes the
// message with the pipeline that the command-line tool shares (the role's printer; for the receipt
// role without one, a connected Bluetooth printer; else the user's pick in the sheet, which is
// remembered for the role), writes the job into the journal before any byte leaves, composes,
// sends and writes the print log's line. Every failure reaches the caller as a PrintError whose
// text starts with the order's number when the message has one.
//
// A printer that is not ready (out of paper, cover open, offline, a stopped queue) holds its
// receipts: they wait in the journal and print by themselves, once and in posted order, when it
// is back, until the role's hold time runs out. Staff hear of it once per outage.
//
// One sheet is open at a time. Messages that need a printer while it is open wait for it: those of
// its role take its pick, in posted order; the others ask again once it has closed.
class PrintService {
public:
    // Composes one receipt for a printer profile (with the logo, when the print service has one
    // for it, and the notes of what was left out in `extras`); buildReceipt unless a test supplies
    // another.
    using ReceiptComposer =
        std::function<ReceiptBytes(const std::optional<Customer>&, const std::optional<Order>&,
                                   const PrinterProfile&, const ReceiptExtras& extras)>;

    // Shows a receipt instead of printing it (the --preview window), drawn for its profile's
    // paper.
    using ReceiptPreview = std::function<void(const ReceiptBytes&, const PrinterProfile&)>;

    // Opens the printer sheet for `role`: the printer the user picked, or none when the sheet was
    // closed without one.
    using PrinterChooser =
        std::function<QCoro::Task<std::optional<PrinterReference>>(QString role)>;

    // `roles` and `printers` must outlive every print.
    PrintService(PrinterRoles& roles, Printers& printers, ReceiptComposer composeReceipt = {});
    ~PrintService();

    void setChooser(PrinterChooser chooser) { _chooser = std::move(chooser); }

    // Where each print leaves its line; none by default. The log must outlive every print.
    void setPrintLog(PrintLog* log) { _printLog = log; }

    // Where the business logos of receipts come from, for a profile that prints logos; none by
    // default. Must outlive every print.
    void setLogoSource(LogoSource* logos) { _logos = logos; }

    // With a preview, every receipt goes there and no printer is asked for or chosen.
    void setPreview(ReceiptPreview preview) { _preview = std::move(preview); }

    // Where every print is written down; none by default (prints then live in memory only).
    // Must outlive every print.
    void setJournal(Journal* journal) { _journal = journal; }
    Journal* journal() const { return _journal; }

    // How often a held receipt tries its printer again.
    void setRetryInterval(std::chrono::milliseconds interval) { _retryInterval = interval; }

    // Told when a printer's outage begins, when more receipts join it, and when it ends (waiting
    // 0).
    using OutageObserver = std::function<void(const PrinterOutage&)>;
    void setOutageObserver(OutageObserver observer) { _outageObserver = std::move(observer); }

    // Asked, once per receipt, about a receipt that may have printed only in part.
    using InterruptedObserver = std::function<void(const InterruptedPrint&)>;
    void setInterruptedObserver(InterruptedObserver observer) {
        _interruptedObserver = std::move(observer);
    }

    // At start: the journal's receipts that had not ended go on by themselves, per printer in
    // posted order, each handed to `report` with its message; those that were leaving as the
    // program ended are put to staff through the interrupted observer.
    using ResumeReporter = std::function<void(QCoro::Task<PrintOutcome> printing, QString message)>;
    void resumeJournal(ResumeReporter report);

    // Staff's answer for a receipt that may have printed only in part: print it again, or not.
    QCoro::Task<PrintOutcome> printAgain(std::int64_t job);
    void skip(std::int64_t job);

    // Staff's answers for the receipts that wait for `printer`: cancel them all, or send them to a
    // printer picked now in the sheet (for the role too when `forRole`).
    void cancelHeld(const QString& printer);
    QCoro::Task<void> moveHeld(QString printer, bool forRole);

    // The longest a page may wait for a print's outcome: the longest hold time of any role and a
    // margin for the printer itself.
    std::chrono::milliseconds answerBound() const;

    // The Bluetooth printer that the roles remember (the receipt role's first), which the start-up
    // auto-connect connects and no other.
    std::optional<QString> rememberedBluetoothPrinter() const;

    // One print. Throws PrintError (ReceiptPrintError once the message has been read) when it
    // fails. A `pageId` that a job of the last 24 hours has already prints nothing: the answer
    // is that job's outcome, once it is known.
    // With `needsContent`, a message with nothing to print (no receipt and no customer: not JSON,
    // not an object, a misspelt key) is refused as unreadable instead of printing a blank strip.
    QCoro::Task<PrintOutcome> print(QString message, QString pageId = {},
                                    bool needsContent = false);

    // The print again on a printer that the user picks now in the sheet for its role; the pick is
    // remembered for the role only when `forRole`. (The "Choose another printer" of the "Print
    // Error" dialog.)
    // A print whose receipt still waits at its printer (`ticket` of its ReceiptPrintError) is taken
    // back there first, and goes to the pick only when it was: it never prints twice.
    QCoro::Task<PrintOutcome> printOnChoice(QString message, bool forRole = false,
                                            std::int64_t ticket = 0);

    // Opens the cash drawer on the printer of `role` (for the receipt role without one, the
    // connected Bluetooth printer): the pulse of the role's profile and nothing else, as a small
    // job of its own. It is not held with the receipts that wait for a printer that is not ready:
    // a drawer opens without paper. Completes once the printer took the pulse (status printed;
    // previewed with the preview; noPrinter when no printer serves the role). Throws PrintError
    // for a name that is no role name, ReceiptPrintError when the settings or the profile cannot
    // serve (no drawer) or the printer did not take it. The print log has a line for it.
    QCoro::Task<PrintOutcome> openDrawer(QString role);

    // A message that failed before it could reach print(): its failure line, like a print's.
    void logFailure(const QString& failure);

    // Every role with a printer (the settings' and the picks'), in the order of the role names,
    // with the state of its printer read afresh. The printers are asked side by side; one that has
    // not answered within `bound` is unknown, so the whole answers within about `bound`.
    // While the service follows the printers, a printer read within its interval answers from
    // that reading, and a printer is read at most once at a time however many ask.
    QCoro::Task<std::vector<RolePrinterState>> printerStates(std::chrono::milliseconds bound);

    // Follows the printer of every role while the service lives: reads each one's state every
    // interval (see FollowIntervals; at most one read of a printer at a time, each within
    // `bound`) and tells the observer, per role, whenever its state or drawer changes (and once
    // for the first reading). With the preview it follows nothing.
    using PrinterStateObserver = std::function<void(const RolePrinterState&)>;
    void followPrinters(PrinterStateObserver observer, FollowIntervals intervals = {},
                        std::chrono::milliseconds bound = std::chrono::milliseconds(3000));

private:
    struct Sheet;
    struct Job;
    struct Outage;
    // A failed print whose receipt still waits at its printer, and how to take it back.
    struct Waiting {
        ReceiptWaitingError::TakeBackCall takeBack;
        std::int64_t job = 0;  // the journal's
        PrintOutcome where;    // its printer, role, order and copies
    };

    // How a print is asked for.
    struct Asked {
        bool choose = false;   // in the sheet, whatever the role's printer
        bool needsContent = false;  // a message with nothing to print is refused
        bool forRole = true;   // a pick in the sheet becomes the role's printer
        std::int64_t resumed = 0;  // the journal's job that goes on after a start
        std::optional<PrinterReference> printer;  // the job's printer, when it has one already
        std::optional<Waiting> takeBackFirst;     // to be taken back before it goes elsewhere
    };

    QCoro::Task<PrintOutcome> _print(QString message, QString pageId, Asked asked);
    QCoro::Task<PrintOutcome> _run(std::shared_ptr<Job> job, QString message, Asked asked);
    // The earlier job of a page's id: its outcome, waited for when it is still under way.
    QCoro::Task<PrintOutcome> _earlier(QString pageId);
    // Takes a receipt back from the printer where it waits: none when it was (it may go
    // elsewhere), the outcome there when it printed meanwhile; throws PrintError when it could not
    // be taken back.
    QCoro::Task<std::optional<PrintOutcome>> _takeBack(Waiting waiting);
    // Sends the receipt, holding it while its printer is not ready.
    QCoro::Task<SendResult> _deliver(std::shared_ptr<Job> job, ReceiptBytes bytes);
    // Waits in the printer's outage until the job's turn to try again, or its end.
    QCoro::Task<void> _waitInOutage(std::shared_ptr<Job> job, QString state);
    void _leaveOutage(const std::shared_ptr<Job>& job);
    void _tellOutage(const Outage& outage) const;
    // The journal's record of the job's state; a journal that fails warns and never stops it.
    void _record(const Job& job, JobState state, const QString& detail = {});
    void _recordState(std::int64_t id, JobState state, const QString& detail);
    void _recordPrinter(const Job& job);
    // Writes a new job into the journal (or takes the resumed one's number).
    void _open(Job& job, const QString& message, const PrintPlan& plan, const Asked& asked);
    void _warnJournal(const char* problem);
    // Where a print goes, and whether it is the connected Bluetooth printer that no role names
    // yet (kept for the role once it has printed).
    struct Route {
        std::optional<PrinterReference> printer;
        bool connectedFallback = false;
    };
    QCoro::Task<Route> _route(QString role, const Asked& asked);
    // The logo of `message` for `profile`, when the profile prints logos and the message names
    // one.
    QCoro::Task<LogoRaster> _logo(const PrintMessage& message, const PrinterProfile& profile);
    // The receipt of `message` with `logo`; what was left out of it goes to `notes`.
    ReceiptBytes _compose(const PrintMessage& message, const PrinterProfile& profile,
                          const LogoRaster& logo, QString& notes);
    QCoro::Task<std::optional<PrinterReference>> _choose(QString role, bool forRole = true);
    // The printer's reading: one read at a time per printer, those who ask meanwhile share it.
    QCoro::Task<PrinterReading> _read(PrinterReference printer, std::chrono::milliseconds bound);
    std::chrono::milliseconds _intervalFor(const PrinterReference& printer) const;
    // One round of following: reads the printers that are due and tells what changed.
    void _followRound();
    QCoro::Task<void> _follow(PrinterReference printer);
    // The role's state from its printer's reading, the drawer told by the role's profile.
    RolePrinterState _roleState(const std::string& role, const PrinterReference& printer,
                                const PrinterReading& reading) const;
    void _log(const PrintLogEntry& entry);

    PrinterRoles* _roles;
    Printers* _printers;
    ReceiptComposer _composeReceipt;
    PrinterChooser _chooser;
    PrintLog* _printLog = nullptr;
    ReceiptPreview _preview;
    LogoSource* _logos = nullptr;
    // Every print passes it before routing; one that waits for its logo holds back those after
    // it, so that receipts still leave in the order they were posted.
    FifoGate _logoTurns{1};
    std::shared_ptr<Sheet> _sheet;  // the sheet that is open, if any
    Journal* _journal = nullptr;
    bool _journalWarned = false;
    std::chrono::milliseconds _retryInterval{3000};
    OutageObserver _outageObserver;
    InterruptedObserver _interruptedObserver;
    std::map<QString, std::shared_ptr<Job>> _underWay;           // by the page's id
    std::map<std::string, std::shared_ptr<Outage>> _outages;      // by printer reference
    std::map<std::int64_t, Waiting> _waiting;                     // by ticket, the newest kept
    std::int64_t _lastTicket = 0;
    // What the service knows of each printer's state, by reference.
    struct Followed;
    std::map<std::string, std::shared_ptr<Followed>> _followed;
    // Receipts being handed to each printer now, by reference; shared with the sends, which may
    // end after the service.
    std::shared_ptr<std::map<std::string, int>> _sending =
        std::make_shared<std::map<std::string, int>>();
    PrinterStateObserver _stateObserver;
    FollowIntervals _followIntervals;
    std::chrono::milliseconds _followBound{3000};
    std::map<std::string, RolePrinterState> _toldStates;  // by role
    std::unique_ptr<QTimer> _followTimer;
    // False once the service is gone. A print that resumes after that (its sheet closed, or its
    // printer answered, as the window went) ends without touching the service.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace printchannel
