#include "print/print_service.h"

#include <QTimer>
#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

#include <QCoro/QCoroTimer>

#include "async/wake_once.h"
#include "pipeline/print_plan.h"
#include "print/logo_source.h"
#include "print/print_error.h"
#include "receipt/print_target.h"
#include "receipt/printer_signals.h"
#include "receipt/receipt_builder.h"

namespace printchannel {

// How many failed prints whose receipts wait at their printers are kept for "Choose another
// printer".
constexpr std::size_t maxWaitingKept = 64;

// One print while it runs: what the page's later asks with the same id, and staff's decisions
// while it waits for its printer, reach it through here.
struct PrintService::Job {
    std::int64_t id = 0;      // the journal's; 0 without one
    std::int64_t ticket = 0;  // this run's own number of the print
    QString pageId;
    QString role;
    std::optional<PrinterReference> printer;
    std::chrono::seconds hold{0};
    std::optional<std::chrono::steady_clock::time_point> holdUntil;  // set once it waits
    // Staff's word while it waits: cancel it, or send it elsewhere.
    bool canceled = false;
    std::optional<PrinterReference> moveTo;
    std::shared_ptr<WakeOnce> nudge;  // ends its present wait early
    WakeOnce ended;
    std::optional<PrintOutcome> outcome;
    std::exception_ptr failure;
};

// A printer that is not ready and the receipts that wait for it, in posted order.
struct PrintService::Outage {
    PrinterOutage told;
    std::vector<std::shared_ptr<Job>> jobs;
};

// An open printer sheet and the pick it closed with.
struct PrintService::Sheet {
    QString role;
    std::optional<PrinterReference> pick;
    WakeOnce closed;
};

namespace {

const char* const closedText = "PrintChannel closed before the receipt was printed.";

// Thrown inside a print that resumes after its service has gone.
struct ServiceGone {};

// A receipt that could not be taken back from the printer where it waits.
class NotTakenBack : public PrintError {
public:
    using PrintError::PrintError;
};

// The newest job of the last 24 hours that the page gave `pageId`, when the journal has one.
std::optional<PrintJob> earlierJobOf(Journal* journal, const QString& pageId) {
    if (!journal || pageId.isEmpty())
        return std::nullopt;
    try {
        return journal->findByPageId(pageId.toStdString(), journalNow() - pageIdKeepMs);
    } catch (const JournalError&) {
        return std::nullopt;  // as if it had none: the print goes on
    }
}

// How a job of the journal ended, as its print() answers: the outcome, or its failure thrown.
PrintOutcome outcomeOf(const PrintJob& job) {
    PrintOutcome outcome;
    outcome.printer = QString::fromStdString(job.printer);
    outcome.role = QString::fromStdString(job.role);
    outcome.order = QString::fromStdString(job.order);
    outcome.copies = job.copies;
    const QString role = outcome.role;
    switch (job.state) {
        case JobState::printed:
            return outcome;
        case JobState::canceled:
            if (job.detail == noPrinterText) {
                outcome.status = PrintOutcome::Status::noPrinter;
                return outcome;
            }
            throw ReceiptPrintError(job.detail, role, true);
        default:
            throw ReceiptPrintError(
                job.detail.empty() ? "The receipt may not have printed." : job.detail, role);
    }
}

// Marks a printer as taking a receipt while it lives.
struct SendingMark {
    SendingMark(std::shared_ptr<std::map<std::string, int>> sending, std::string printer)
        : _sending(std::move(sending)), _printer(std::move(printer)) {
        ++(*_sending)[_printer];
    }
    ~SendingMark() {
        if (--(*_sending)[_printer] == 0)
            _sending->erase(_printer);
    }
    SendingMark(const SendingMark&) = delete;
    SendingMark& operator=(const SendingMark&) = delete;

private:
    std::shared_ptr<std::map<std::string, int>> _sending;
    std::string _printer;
};

// The states being read for one printerStates(): filled in as the printers answer.
struct StateReads {
    std::vector<RolePrinterState> states;
    std::size_t left = 0;
    WakeOnce done;
};

// One printer's reading into its place; the last answer wakes the reader. Runs on by itself, so
// a printer that answers after the bound writes into reads that nobody waits for any more.
QCoro::Task<void> readStateInto(std::shared_ptr<StateReads> reads, std::size_t index,
                                QCoro::Task<PrinterReading> reading,
                                std::function<RolePrinterState(const PrinterReading&)> toState) {
    PrinterReading answer;
    try {
        answer = co_await reading;
    } catch (...) {
    }
    reads->states[index] = toState(answer);
    if (--reads->left == 0)
        reads->done.wake();
}

}  // namespace

PrintService::PrintService(PrinterRoles& roles, Printers& printers, ReceiptComposer composeReceipt)
    : _roles(&roles),
      _printers(&printers),
      _composeReceipt(composeReceipt ? std::move(composeReceipt)
                                     : ReceiptComposer([](const auto& customer, const auto& order,
                                                          const PrinterProfile& profile,
                                                          const ReceiptExtras& extras) {
                                           return buildReceipt(customer, order, profile, extras);
                                       })) {}

PrintService::~PrintService() {
    *_alive = false;
}

QCoro::Task<PrintOutcome> PrintService::print(QString message, QString pageId,
                                              bool needsContent) {
    return _print(std::move(message), std::move(pageId), Asked{.needsContent = needsContent});
}

QCoro::Task<PrintOutcome> PrintService::printOnChoice(QString message, bool forRole,
                                                      std::int64_t ticket) {
    Asked asked{.choose = true, .forRole = forRole};
    if (const auto it = _waiting.find(ticket); it != _waiting.end()) {
        asked.takeBackFirst = it->second;
        _waiting.erase(it);
    }
    return _print(std::move(message), {}, std::move(asked));
}

void PrintService::_log(const PrintLogEntry& entry) {
    if (_printLog)
        _printLog->append(entry);
}

QCoro::Task<std::optional<PrinterReference>> PrintService::_choose(QString role, bool forRole) {
    const std::shared_ptr<bool> alive = _alive;
    while (_sheet) {
        // One sheet at a time: wait for the open one; its pick serves its own role.
        const std::shared_ptr<Sheet> open = _sheet;
        co_await open->closed.wait();
        if (!*alive)
            co_return std::nullopt;
        if (open->role == role) {
            // A copy: QCoro moves what co_return names, and other waiters read the same pick.
            std::optional<PrinterReference> pick = open->pick;
            co_return pick;
        }
    }
    if (!_chooser)
        co_return std::nullopt;

    const auto sheet = std::make_shared<Sheet>();
    sheet->role = role;
    _sheet = sheet;
    try {
        const QCoro::Task<std::optional<PrinterReference>> choosing = _chooser(role);
        sheet->pick = co_await choosing;
    } catch (...) {
        if (*alive)
            _sheet.reset();
        sheet->closed.wake();
        throw;
    }
    if (!*alive) {
        // The waiters see that the service has gone, too.
        sheet->closed.wake();
        co_return std::nullopt;
    }
    if (sheet->pick && forRole)
        _roles->remember(role, *sheet->pick);
    _sheet.reset();
    sheet->closed.wake();
    std::optional<PrinterReference> pick = sheet->pick;
    co_return pick;
}

std::optional<QString> PrintService::rememberedBluetoothPrinter() const {
    const auto& printers = _roles->printers();
    const auto receipt = printers.find(defaultRole);
    if (receipt != printers.end() && receipt->second.kind == PrinterReference::Kind::bluetooth)
        return QString::fromStdString(receipt->second.target);
    for (const auto& [role, printer] : printers) {
        if (printer.kind == PrinterReference::Kind::bluetooth)
            return QString::fromStdString(printer.target);
    }
    return std::nullopt;
}

QCoro::Task<PrintService::Route> PrintService::_route(QString role, const Asked& asked) {
    const std::shared_ptr<bool> alive = _alive;
    Route route;
    if (asked.printer) {
        route.printer = asked.printer;
        co_return route;
    }
    if (asked.choose) {
        route.printer = co_await _choose(role, asked.forRole);
        co_return route;
    }
    route.printer = _roles->printerFor(role);
    if (route.printer)
        co_return route;
    // While a sheet for this role is open, wait for its pick rather than look elsewhere.
    if (!(_sheet && _sheet->role == role) && role == QLatin1String(defaultRole)) {
        route.printer = co_await _printers->connectedPrinter();
        if (!*alive)
            co_return Route{};
        if (route.printer) {
            route.connectedFallback = true;
            co_return route;
        }
    }
    route.printer = co_await _choose(role);
    co_return route;
}

QCoro::Task<LogoRaster> PrintService::_logo(const PrintMessage& message,
                                            const PrinterProfile& profile) {
    if (!profile.logo() || !message.order || !message.order->header.businessLogo)
        co_return LogoRaster{};
    co_return co_await _logos->logo(QString::fromStdString(*message.order->header.businessLogo),
                                    profile.paperDots());
}

ReceiptBytes PrintService::_compose(const PrintMessage& message, const PrinterProfile& profile,
                                    const LogoRaster& logo, QString& notes) {
    std::vector<std::string> left;
    if (!logo.failure.empty())
        left.push_back(logo.failure);
    ReceiptBytes receipt = _composeReceipt(
        message.customer, message.order, profile,
        {.logo = logo.image ? &*logo.image : nullptr, .notes = &left});
    // A logo or QR code left out never fails the receipt; the print log says why.
    for (const std::string& note : left)
        notes += (notes.isEmpty() ? QString() : QStringLiteral("; ")) + QString::fromStdString(note);
    return receipt;
}

QCoro::Task<PrintOutcome> PrintService::_print(QString message, QString pageId, Asked asked) {
    if (!pageId.isEmpty() && !asked.resumed &&
        (_underWay.count(pageId) != 0 || earlierJobOf(_journal, pageId))) {
        co_return co_await _earlier(pageId);
    }
    const std::shared_ptr<bool> alive = _alive;
    auto job = std::make_shared<Job>();
    job->ticket = ++_lastTicket;
    job->pageId = pageId;
    if (!pageId.isEmpty())
        _underWay[pageId] = job;
    try {
        const QCoro::Task<PrintOutcome> running = _run(job, std::move(message), std::move(asked));
        job->outcome = co_await running;
    } catch (...) {
        job->failure = std::current_exception();
    }
    if (*alive && !pageId.isEmpty()) {
        const auto it = _underWay.find(pageId);
        if (it != _underWay.end() && it->second == job)
            _underWay.erase(it);
    }
    // Those that asked with the same id meanwhile get the same answer.
    job->ended.wake();
    if (job->failure)
        std::rethrow_exception(job->failure);
    // A copy: QCoro moves what co_return names, and those with the same id read it too.
    PrintOutcome outcome = *job->outcome;
    co_return outcome;
}

QCoro::Task<PrintOutcome> PrintService::_earlier(QString pageId) {
    const std::shared_ptr<bool> alive = _alive;
    if (const auto it = _underWay.find(pageId); it != _underWay.end()) {
        const std::shared_ptr<Job> job = it->second;
        co_await job->ended.wait();
        if (job->failure)
            std::rethrow_exception(job->failure);
        PrintOutcome outcome = *job->outcome;
        co_return outcome;
    }
    // A job of an earlier run, or of another program: its record says how it ended. One that
    // has not ended is followed until it has.
    std::optional<PrintJob> earlier = earlierJobOf(_journal, pageId);
    while (earlier && !isFinished(earlier->state)) {
        co_await QCoro::sleepFor(std::chrono::seconds(1));
        if (!*alive)
            throw PrintCanceledError(closedText);
        earlier = earlierJobOf(_journal, pageId);
    }
    if (!earlier)
        throw PrintError("The print journal no longer knows this print.");
    co_return outcomeOf(*earlier);
}

void PrintService::_record(const Job& job, JobState state, const QString& detail) {
    _recordState(job.id, state, detail);
}

void PrintService::_recordState(std::int64_t id, JobState state, const QString& detail) {
    if (!_journal || id == 0)
        return;
    try {
        _journal->setState(id, state, detail.toStdString(), journalNow());
    } catch (const JournalError& error) {
        _warnJournal(error.what());
    }
}

void PrintService::_recordPrinter(const Job& job) {
    if (!_journal || job.id == 0 || !job.printer)
        return;
    try {
        _journal->setPrinter(job.id, job.printer->text(), journalNow());
    } catch (const JournalError& error) {
        _warnJournal(error.what());
    }
}

void PrintService::_warnJournal(const char* problem) {
    if (_journalWarned)
        return;
    _journalWarned = true;
    // Printing goes on without it: a lost record beats a lost receipt.
    qWarning("PrintChannel: the print journal cannot be written, prints go on without it: %s",
             problem);
}

void PrintService::_open(Job& job, const QString& message, const PrintPlan& plan,
                         const Asked& asked) {
    if (!_journal)
        return;
    if (asked.resumed) {
        job.id = asked.resumed;
        return;
    }
    PrintJob record;
    record.pageId = job.pageId.toStdString();
    record.message = message.toStdString();
    record.role = plan.role;
    record.printer = asked.printer ? asked.printer->text() : std::string();
    record.copies = plan.copies;
    record.order = plan.order;
    record.created = journalNow();
    try {
        job.id = _journal->add(record);
    } catch (const JournalError& error) {
        _warnJournal(error.what());
    }
}

QCoro::Task<PrintOutcome> PrintService::_run(std::shared_ptr<Job> job, QString message,
                                             Asked asked) {
    const std::shared_ptr<bool> alive = _alive;
    const auto stillThere = [&alive] {
        if (!*alive)
            throw ServiceGone{};
    };
    PrintLogEntry logEntry;
    PrintOutcome outcome;
    std::optional<QString> failure;
    bool read = false;
    bool canceled = false;
    bool byStaff = false;
    std::optional<Waiting> waiting;  // the receipt waits at its printer though the print failed
    try {
        const PrintPlan plan = planPrint(message.toStdString(), _roles->settings());
        // A page that waits for the outcome learns that its message held nothing, rather than
        // that a blank strip printed.
        if (asked.needsContent && !plan.hasContent())
            throw PrintError(nothingToPrintText);
        if (!plan.hasContent())
            logEntry.note = QStringLiteral("blank strip: no receipt or customer");
        read = true;
        outcome.role = QString::fromStdString(plan.role);
        outcome.copies = plan.copies;
        outcome.order = QString::fromStdString(plan.order);
        job->role = outcome.role;
        if (!_preview)
            _open(*job, message, plan, asked);

        LogoRaster logo;
        // Only prints that print a logo pass the gate: the others never wait for a fetch.
        if (_logos && plan.profile->logo() && plan.message.order &&
            plan.message.order->header.businessLogo) {
            const QCoro::Task<void> turn = _logoTurns.acquire();
            co_await turn;
            stillThere();
            FifoGateSlot held(&_logoTurns);
            const QCoro::Task<LogoRaster> fetching = _logo(plan.message, *plan.profile);
            logo = co_await fetching;
            if (!*alive)
                held.forget();
            stillThere();
        }
        if (_preview) {
            QString notes;
            _preview(repeatedReceipt(_compose(plan.message, *plan.profile, logo, notes),
                                     plan.copies),
                     *plan.profile);
            outcome.status = PrintOutcome::Status::previewed;
            co_return outcome;
        }

        const QCoro::Task<Route> routing = _route(outcome.role, asked);
        const Route route = co_await routing;
        stillThere();
        if (!route.printer) {
            // The sheet was closed: nothing is printed and nothing is shown, but the log says so.
            outcome.status = PrintOutcome::Status::noPrinter;
            _record(*job, JobState::canceled, QString::fromUtf8(noPrinterText));
            logEntry.failure = QString::fromUtf8(noPrinterText);
            _log(logEntry);
            co_return outcome;
        }
        job->printer = *route.printer;
        if (!asked.printer)
            _recordPrinter(*job);

        if (asked.takeBackFirst) {
            const std::optional<PrintOutcome> there = co_await _takeBack(*asked.takeBackFirst);
            stillThere();
            if (there) {
                // It printed where it waited: nothing goes to the pick.
                _record(*job, JobState::canceled,
                        QStringLiteral("printed on %1 meanwhile").arg(there->printer));
                co_return *there;
            }
        }

        const ReceiptBytes receipt = _compose(plan.message, *plan.profile, logo, logEntry.note);
        if (receipt.empty()) {
            outcome.status = PrintOutcome::Status::empty;
            outcome.printer = QString::fromStdString(route.printer->text());
            _record(*job, JobState::printed);
            co_return outcome;
        }
        ReceiptBytes bytes = repeatedReceipt(receipt, plan.copies);
        std::vector<std::string> signalNotes;
        appendPrinterSignals(bytes, plan, &signalNotes);
        for (const std::string& note : signalNotes)
            logEntry.note += (logEntry.note.isEmpty() ? QString() : QStringLiteral("; ")) +
                             QString::fromStdString(note);
        logEntry.receiptSize = bytes.size();
        job->hold = holdTimeFor(_roles->settings(), plan.role);
        // Handed over without a pause since the routing, so receipts reach each printer's queue
        // in the order their messages came.
        const QCoro::Task<SendResult> sending = _deliver(job, bytes);
        const SendResult sent = co_await sending;
        stillThere();
        // Where it printed: staff may have sent it elsewhere while it waited.
        outcome.printer = QString::fromStdString(job->printer->text());
        PrinterSink& printer = _printers->printer(*job->printer);
        logEntry.transport = printer.transport();
        logEntry.printer = printer.name();
        // The printer's word joins what the composition left out.
        if (!sent.note.isEmpty())
            logEntry.note += (logEntry.note.isEmpty() ? QString() : QStringLiteral("; ")) + sent.note;
        _record(*job, JobState::printed, sent.note);
        // The connected Bluetooth printer that printed is kept for the role, so that the next
        // start connects it and no look-alike.
        if (route.connectedFallback && !_roles->printerFor(outcome.role))
            _roles->remember(outcome.role, *route.printer);
    } catch (const ServiceGone&) {
        throw PrintCanceledError(closedText);
    } catch (const PrintRouteError& error) {
        // Read, but the settings do not serve its role: another printer may.
        read = true;
        outcome.role = QString::fromStdString(error.role());
        outcome.order = QString::fromStdString(error.order());
        failure = QString::fromUtf8(error.what());
    } catch (const PrintCanceledError& error) {
        failure = error.text();
        canceled = true;
        byStaff = dynamic_cast<const StaffCanceledError*>(&error) != nullptr;
    } catch (const ReceiptWaitingError& error) {
        failure = QString::fromUtf8(error.what());
        waiting = Waiting{error.takeBack(), job->id, outcome};
        if (job->printer)
            waiting->where.printer = QString::fromStdString(job->printer->text());
    } catch (const NotTakenBack& error) {
        // Still where it was: staff may try again once that printer's server answers.
        failure = error.text();
        waiting = asked.takeBackFirst;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("The receipt could not be printed.");
    }
    if (!*alive)
        throw PrintCanceledError(closedText);  // a failure that came as the service went

    if (failure && job->printer && logEntry.printer.isEmpty()) {
        PrinterSink& printer = _printers->printer(*job->printer);
        logEntry.transport = printer.transport();
        logEntry.printer = printer.name();
    }
    if (failure && !outcome.order.isEmpty())
        failure = QStringLiteral("Order %1: %2").arg(outcome.order, *failure);
    if (failure)
        _record(*job, canceled ? JobState::canceled : JobState::failed, *failure);
    logEntry.failure = failure;
    _log(logEntry);
    if (failure) {
        if (read) {
            if (waiting) {
                _waiting[job->ticket] = std::move(*waiting);
                // Only the newest are kept: the dialog lists a few at a time.
                while (_waiting.size() > maxWaitingKept)
                    _waiting.erase(_waiting.begin());
            }
            throw ReceiptPrintError(failure->toStdString(), outcome.role, canceled, byStaff,
                                    job->ticket);
        }
        throw PrintError(failure->toStdString());
    }
    co_return outcome;
}

QCoro::Task<std::optional<PrintOutcome>> PrintService::_takeBack(Waiting waiting) {
    const QCoro::Task<TakenBack> asking = waiting.takeBack();
    const TakenBack taken = co_await asking;
    const QString printer = waiting.where.printer;
    switch (taken) {
        case TakenBack::canceled:
            _recordState(waiting.job, JobState::canceled,
                         QStringLiteral("taken back to be printed elsewhere"));
            co_return std::nullopt;
        case TakenBack::alreadyPrinted: {
            _recordState(waiting.job, JobState::printed, QStringLiteral("printed late"));
            PrintOutcome printed = waiting.where;
            printed.status = PrintOutcome::Status::printed;
            co_return printed;
        }
        default:
            throw NotTakenBack(
                QStringLiteral("The receipt could not be taken back from printer \"%1\", where it "
                               "may still print; it was not sent to another printer, so that it "
                               "does not print twice.")
                    .arg(printer)
                    .toStdString());
    }
}

QCoro::Task<SendResult> PrintService::_deliver(std::shared_ptr<Job> job, ReceiptBytes bytes) {
    const std::shared_ptr<bool> alive = _alive;
    std::string lastRefusal;
    for (;;) {
        if (job->canceled) {
            _leaveOutage(job);
            throw StaffCanceledError("The receipt was canceled before it printed.");
        }
        if (job->moveTo) {
            // Staff sent it elsewhere: it leaves the old printer's line and starts afresh.
            _leaveOutage(job);
            job->printer = std::exchange(job->moveTo, std::nullopt);
            job->holdUntil.reset();
            _recordPrinter(*job);
        }
        const auto now = std::chrono::steady_clock::now();
        const auto outage = _outages.find(job->printer->text());
        if (outage != _outages.end() && outage->second->jobs.front() != job) {
            // Its printer is not ready and receipts wait for it: this one queues behind them.
            if (!job->holdUntil)
                job->holdUntil = now + job->hold;
            if (now >= *job->holdUntil) {
                _leaveOutage(job);
                throw PrintError(lastRefusal.empty() ? "Printer \"" +
                                                           outage->second->told.name.toStdString() +
                                                           "\" " +
                                                           outage->second->told.state.toStdString() +
                                                           "."
                                                     : lastRefusal);
            }
            _record(*job, JobState::held, outage->second->told.state);
            const QCoro::Task<void> waiting = _waitInOutage(job, {});
            co_await waiting;
            if (!*alive)
                throw ServiceGone{};
            continue;
        }

        _record(*job, JobState::sending);
        std::optional<QString> refusal;
        try {
            PrinterSink& printer = _printers->printer(*job->printer);
            // Following leaves the printer alone while it takes the receipt.
            const SendingMark mark(_sending, job->printer->text());
            const QCoro::Task<SendResult> sending = printer.send(bytes);
            const SendResult sent = co_await sending;
            if (!*alive)
                throw ServiceGone{};
            _leaveOutage(job);
            co_return sent;
        } catch (const PrinterNotReadyError& notReady) {
            refusal = notReady.state();
            lastRefusal = notReady.what();
        } catch (...) {
            if (*alive)
                _leaveOutage(job);
            throw;
        }
        if (!*alive)
            throw ServiceGone{};
        // Nothing was sent: the receipt waits for the printer, within the role's hold time.
        if (!job->holdUntil)
            job->holdUntil = std::chrono::steady_clock::now() + job->hold;
        if (std::chrono::steady_clock::now() >= *job->holdUntil) {
            _leaveOutage(job);
            throw PrintError(lastRefusal);
        }
        _record(*job, JobState::held, *refusal);
        const QCoro::Task<void> waiting = _waitInOutage(job, *refusal);
        co_await waiting;
        if (!*alive)
            throw ServiceGone{};
    }
}

QCoro::Task<void> PrintService::_waitInOutage(std::shared_ptr<Job> job, QString state) {
    const std::string printer = job->printer->text();
    std::shared_ptr<Outage>& outage = _outages[printer];
    bool changed = false;
    if (!outage) {
        outage = std::make_shared<Outage>();
        outage->told.printer = QString::fromStdString(printer);
        outage->told.name = _printers->printer(*job->printer).name();
        outage->told.role = job->role;
        changed = true;
    }
    if (!state.isEmpty() && state != outage->told.state) {
        outage->told.state = state;
        changed = true;
    }
    if (std::find(outage->jobs.begin(), outage->jobs.end(), job) == outage->jobs.end()) {
        outage->jobs.push_back(job);
        changed = true;
    }
    if (changed)
        _tellOutage(*outage);

    // The first in line tries again after a while; the others wait for their turn. Each stops
    // waiting when staff decide or its hold time runs out.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        *job->holdUntil - std::chrono::steady_clock::now());
    const auto wait = std::max(std::chrono::milliseconds(0),
                               outage->jobs.front() == job ? std::min(_retryInterval, left) : left);
    const auto nudge = std::make_shared<WakeOnce>();
    job->nudge = nudge;
    QTimer::singleShot(wait, nudge.get(), [raw = nudge.get()] { raw->wake(); });
    co_await nudge->wait();
}

void PrintService::_leaveOutage(const std::shared_ptr<Job>& job) {
    if (!job->printer)
        return;
    const auto it = _outages.find(job->printer->text());
    if (it == _outages.end())
        return;
    const std::shared_ptr<Outage> outage = it->second;
    auto& jobs = outage->jobs;
    const auto place = std::find(jobs.begin(), jobs.end(), job);
    if (place == jobs.end())
        return;
    const bool first = place == jobs.begin();
    jobs.erase(place);
    if (jobs.empty())
        _outages.erase(it);
    else if (first && jobs.front()->nudge)
        jobs.front()->nudge->wake();  // the next in line tries at once: the printer may be back
    _tellOutage(*outage);
}

void PrintService::_tellOutage(const Outage& outage) const {
    if (!_outageObserver)
        return;
    PrinterOutage told = outage.told;
    told.waiting = int(outage.jobs.size());
    _outageObserver(told);
}

void PrintService::cancelHeld(const QString& printer) {
    const auto it = _outages.find(printer.toStdString());
    if (it == _outages.end())
        return;
    for (const std::shared_ptr<Job>& job : std::vector(it->second->jobs)) {
        job->canceled = true;
        if (job->nudge)
            job->nudge->wake();
    }
}

QCoro::Task<void> PrintService::moveHeld(QString printer, bool forRole) {
    const std::shared_ptr<bool> alive = _alive;
    const auto it = _outages.find(printer.toStdString());
    if (it == _outages.end())
        co_return;
    const QString role = it->second->told.role;
    const std::optional<PrinterReference> pick = co_await _choose(role, forRole);
    if (!*alive || !pick)
        co_return;
    const auto still = _outages.find(printer.toStdString());
    if (still == _outages.end() || pick->text() == printer.toStdString())
        co_return;
    // In their order: each takes its place in the new printer's line as it wakes.
    for (const std::shared_ptr<Job>& job : std::vector(still->second->jobs)) {
        job->moveTo = *pick;
        if (job->nudge)
            job->nudge->wake();
    }
}

std::chrono::milliseconds PrintService::answerBound() const {
    std::chrono::seconds longest = holdTimeFor(Settings{}, defaultRole);
    for (const auto& [role, seconds] : _roles->settings().holdSeconds)
        longest = std::max(longest, std::chrono::seconds(seconds));
    return longest;
}

void PrintService::resumeJournal(ResumeReporter report) {
    if (!_journal)
        return;
    std::vector<PrintJob> unfinished;
    std::vector<PrintJob> unanswered;
    try {
        const std::int64_t now = journalNow();
        _journal->markInterrupted(now);
        _journal->prune(now);
        unfinished = _journal->unfinished();
        unanswered = _journal->unanswered();
    } catch (const JournalError& error) {
        _warnJournal(error.what());
        return;
    }
    for (const PrintJob& record : unfinished) {
        Asked asked;
        asked.resumed = record.id;
        if (!record.printer.empty()) {
            try {
                asked.printer = parsePrinterReference(record.printer);
            } catch (const std::invalid_argument&) {
                // Routed again by its role.
            }
        }
        const QString message = QString::fromStdString(record.message);
        report(_print(message, QString::fromStdString(record.pageId), asked), message);
    }
    if (_interruptedObserver) {
        for (const PrintJob& record : unanswered)
            _interruptedObserver({record.id, QString::fromStdString(record.order),
                                  QString::fromStdString(record.role),
                                  QString::fromStdString(record.printer)});
    }
}

QCoro::Task<PrintOutcome> PrintService::printAgain(std::int64_t id) {
    std::optional<PrintJob> record;
    if (_journal) {
        try {
            record = _journal->find(id);
            _journal->markAsked(id);
        } catch (const JournalError& error) {
            _warnJournal(error.what());
        }
    }
    if (!record)
        throw PrintError("The print journal no longer knows this print.");
    Asked asked;
    if (!record->printer.empty())
        asked.printer = parsePrinterReference(record->printer);
    co_return co_await _print(QString::fromStdString(record->message), {}, asked);
}

void PrintService::skip(std::int64_t id) {
    if (!_journal)
        return;
    try {
        _journal->markAsked(id);
    } catch (const JournalError& error) {
        _warnJournal(error.what());
    }
}

QCoro::Task<PrintOutcome> PrintService::openDrawer(QString role) {
    const std::shared_ptr<bool> alive = _alive;
    PrintOutcome outcome;
    outcome.role = role;
    PrintLogEntry logEntry;
    logEntry.note = QStringLiteral("drawer pulse");
    const auto failed = [&](const std::string& text) {
        if (*alive) {
            logEntry.failure = QStringLiteral("drawer pulse: ") + QString::fromStdString(text);
            _log(logEntry);
        }
        return ReceiptPrintError(text, role);
    };
    if (!isValidRoleName(role.toStdString()))
        throw PrintError("\"" + role.toStdString() +
                         "\" is not a role name (lower-case letters, digits, - and _)");
    PrintPlan plan;
    try {
        plan = planPrint("{}", _roles->settings(), {.role = role.toStdString()});
    } catch (const PrintRouteError& error) {
        throw failed(error.what());
    }
    std::optional<PrinterReference> printer = _roles->printerFor(role);
    if (!printer && role == QLatin1String(defaultRole)) {
        printer = co_await _printers->connectedPrinter();
        if (!*alive)
            throw PrintCanceledError("PrintChannel closed before the drawer opened.");
    }
    if (!printer) {
        outcome.status = PrintOutcome::Status::noPrinter;
        logEntry.failure =
            QStringLiteral("drawer pulse: no printer serves the role \"%1\"").arg(role);
        _log(logEntry);
        co_return outcome;
    }
    outcome.printer = QString::fromStdString(printer->text());
    ReceiptBytes pulse;
    try {
        pulse = drawerPulseOnly(*plan.profile);
    } catch (const PrinterProfileError& error) {
        throw failed(error.what());
    }
    if (_preview) {
        outcome.status = PrintOutcome::Status::previewed;
        co_return outcome;
    }
    PrinterSink& sink = _printers->printer(*printer);
    logEntry.transport = sink.transport();
    logEntry.printer = sink.name();
    logEntry.receiptSize = pulse.size();
    SendResult sent;
    try {
        sent = co_await sink.sendAnyState(std::move(pulse));
    } catch (const std::exception& error) {
        throw failed(error.what());
    }
    if (!*alive)
        co_return outcome;
    if (!sent.note.isEmpty())
        logEntry.note += QStringLiteral("; ") + sent.note;
    _log(logEntry);
    outcome.status = PrintOutcome::Status::printed;
    co_return outcome;
}

void PrintService::logFailure(const QString& failure) {
    if (!_printLog)
        return;
    PrintLogEntry entry;
    entry.failure = failure;
    _printLog->append(entry);
}

// What the service knows of one printer's state.
struct PrintService::Followed {
    std::optional<PrinterReading> last;
    std::chrono::steady_clock::time_point readAt;
    // The read under way, which those who ask meanwhile share.
    std::shared_ptr<WakeOnce> underWay;
    bool following = false;  // a round of following reads it now
};

QCoro::Task<PrinterReading> PrintService::_read(PrinterReference printer,
                                                std::chrono::milliseconds bound) {
    // Everything after the pause goes through `followed`, which outlives the service.
    std::shared_ptr<Followed>& slot = _followed[printer.text()];
    if (!slot)
        slot = std::make_shared<Followed>();
    const std::shared_ptr<Followed> followed = slot;
    if (followed->underWay) {
        const std::shared_ptr<WakeOnce> shared = followed->underWay;
        co_await shared->wait();
        co_return followed->last.value_or(PrinterReading{});
    }
    followed->underWay = std::make_shared<WakeOnce>();
    PrinterReading answer;
    try {
        answer = co_await _printers->reading(printer, bound);
    } catch (...) {
    }
    followed->last = answer;
    followed->readAt = std::chrono::steady_clock::now();
    const std::shared_ptr<WakeOnce> done = std::move(followed->underWay);
    done->wake();
    co_return answer;
}

RolePrinterState PrintService::_roleState(const std::string& role, const PrinterReference& printer,
                                          const PrinterReading& reading) const {
    RolePrinterState state{QString::fromStdString(role), QString::fromStdString(printer.text()),
                           reading.status, std::nullopt};
    const std::optional<DrawerPulse>& drawer = _roles->settings().profileFor(role).drawer();
    if (drawer && reading.drawerHigh)
        state.drawerOpen = *reading.drawerHigh == drawer->openWhenHigh;
    return state;
}

QCoro::Task<std::vector<RolePrinterState>> PrintService::printerStates(
    std::chrono::milliseconds bound) {
    auto reads = std::make_shared<StateReads>();
    const auto now = std::chrono::steady_clock::now();
    struct ToRead {
        std::size_t index;  // in the answer
        std::string role;
        PrinterReference printer;
    };
    std::vector<ToRead> toRead;
    for (const auto& [role, printer] : _roles->printers()) {
        RolePrinterState state = _roleState(role, printer, {});
        // A printer that the service follows answers from its last reading while that is fresh.
        const auto followed = _followed.find(printer.text());
        if (_followTimer && followed != _followed.end() && followed->second->last &&
            now - followed->second->readAt <= _intervalFor(printer) + _followBound) {
            state = _roleState(role, printer, *followed->second->last);
        } else {
            toRead.push_back({reads->states.size(), role, printer});
        }
        reads->states.push_back(state);
    }
    reads->left = toRead.size();
    if (toRead.empty())
        co_return reads->states;
    for (const ToRead& read : toRead) {
        // runs on by itself
        readStateInto(reads, read.index, _read(read.printer, bound),
                      [this, alive = _alive, read](const PrinterReading& reading) {
                          return *alive ? _roleState(read.role, read.printer, reading)
                                        : RolePrinterState{
                                              QString::fromStdString(read.role),
                                              QString::fromStdString(read.printer.text())};
                      });
    }
    // Those that have not answered by the bound stay unknown.
    QTimer::singleShot(bound, &reads->done, [done = &reads->done] { done->wake(); });
    co_await reads->done.wait();
    std::vector<RolePrinterState> states = reads->states;
    co_return states;
}

std::chrono::milliseconds PrintService::_intervalFor(const PrinterReference& printer) const {
    return printer.kind == PrinterReference::Kind::spooler ? _followIntervals.spooler
                                                           : _followIntervals.device;
}

void PrintService::followPrinters(PrinterStateObserver observer, FollowIntervals intervals,
                                  std::chrono::milliseconds bound) {
    // The preview asks no printer anything.
    if (_preview)
        return;
    _stateObserver = std::move(observer);
    _followIntervals = intervals;
    _followBound = bound;
    _followTimer = std::make_unique<QTimer>();
    // Rounds often enough that each printer is read close to its own interval.
    _followTimer->setInterval(std::max(std::chrono::milliseconds(100),
                                       std::min(intervals.device, intervals.spooler) / 4));
    QObject::connect(_followTimer.get(), &QTimer::timeout, [this] { _followRound(); });
    _followTimer->start();
    _followRound();
}

void PrintService::_followRound() {
    const auto now = std::chrono::steady_clock::now();
    std::map<std::string, PrinterReference> printers;
    for (const auto& [role, printer] : _roles->printers())
        printers.emplace(printer.text(), printer);
    for (const auto& [text, printer] : printers) {
        const std::shared_ptr<Followed>& followed = _followed[text];
        if (!followed)
            _followed[text] = std::make_shared<Followed>();
        const Followed& known = *_followed[text];
        if (known.following || known.underWay)
            continue;
        if (known.last && now - known.readAt < _intervalFor(printer))
            continue;
        // A printer taking a receipt is not asked meanwhile: its line is the receipt's.
        if (printer.kind != PrinterReference::Kind::spooler && _sending->count(text) != 0)
            continue;
        _follow(printer);  // runs on by itself
    }
}

QCoro::Task<void> PrintService::_follow(PrinterReference printer) {
    const std::shared_ptr<bool> alive = _alive;
    const std::shared_ptr<Followed> followed = _followed[printer.text()];
    followed->following = true;
    const PrinterReading reading = co_await _read(printer, _followBound);
    followed->following = false;
    if (!*alive)
        co_return;
    for (const auto& [role, rolePrinter] : _roles->printers()) {
        if (rolePrinter.text() != printer.text())
            continue;
        const RolePrinterState state = _roleState(role, rolePrinter, reading);
        const auto told = _toldStates.find(role);
        if (told != _toldStates.end() && told->second == state)
            continue;
        _toldStates[role] = state;
        if (_stateObserver)
            _stateObserver(state);
    }
}

}  // namespace printchannel
