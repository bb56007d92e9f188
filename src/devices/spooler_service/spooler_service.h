#pragma once

#include <QFutureWatcher>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>

#include "receipt/receipt_bytes.h"

#include "devices/spooler/spooler.h"

namespace printchannel {

// One printer of the spooler. Both fields hold the spooler's printer name; `address` identifies
// the entry.
struct SpoolerQueue {
    QString name;
    QString address;
    QueueKind kind = QueueKind::other;  // how the queue reaches its printer
    bool operator==(const SpoolerQueue&) const = default;
};

struct SpoolerServiceTimings {
    std::chrono::milliseconds poll{2000};                      // period of the spooler poll
    std::chrono::milliseconds listingLimit{3000};              // longest wait of one listing
    std::chrono::milliseconds printBound = defaultPrintBound;  // submission until the job's end
    std::chrono::milliseconds resubmitPause{250};  // before a submission the spooler never took
    std::chrono::milliseconds takeBack{5000};      // longest wait of taking a job back
};

// How many receipts of one printer are at the spooler at once (submitted, not yet done). A burst
// then never holds more connections than this per printer, and no job waits so long behind the
// others that its bound runs out while it is still printable.
inline constexpr int receiptsInFlightPerPrinter = 4;

// How often a submission that the spooler never took is tried in all.
inline constexpr int submissionAttempts = 3;

// Owns the spooler and the printers seen so far; polls the spooler while a listing asked it to.
// Spooler calls run on worker threads of its own, so a slow or frozen print server never stalls
// the UI loop; their results are merged on the loop.
class SpoolerClient : public QObject {
    Q_OBJECT
public:
    SpoolerClient(std::unique_ptr<Spooler> spooler, std::chrono::milliseconds pollPeriod,
                  QObject* parent = nullptr);
    ~SpoolerClient() override;

    const std::shared_ptr<Spooler>& spooler() const { return _spooler; }
    QThreadPool& workers() { return _workers; }
    // For the few short calls that must not queue behind jobs being followed (taking a job back).
    QThreadPool& shortCallWorkers() { return _shortCallWorkers; }
    const QList<SpoolerQueue>& knownPrinters() const { return _knownPrinters; }

    // (Re)starts the repeating poll; its first tick comes one period from now.
    void startPoll();

Q_SIGNALS:
    // The known printers after a successful tick, delivered once the tick has finished.
    void knownPrintersDelivered(const QList<printchannel::SpoolerQueue>& printers);

private:
    void _tick();
    void _merge(const std::optional<std::vector<ListedQueue>>& queues);

    std::shared_ptr<Spooler> _spooler;
    QTimer _poll;
    QList<SpoolerQueue> _knownPrinters;
    QFutureWatcher<std::optional<std::vector<ListedQueue>>> _enumeration;
    // Last, so that they are destroyed first: their destructors wait for the running calls,
    // which own a share of the spooler.
    QThreadPool _workers;
    QThreadPool _shortCallWorkers;
};

// The road to the operating system's print spooler: its printers and raw jobs to them. It keeps
// no choice of printer (the print path does); one instance per process holds the spooler client,
// created on first use.
class SpoolerService : public QObject {
    Q_OBJECT
public:
    using SpoolerFactory = std::function<std::unique_ptr<Spooler>()>;

    // The raw job's title, as it shows in the spooler's queue.
    static constexpr const char* documentName = "ESC/POS Print Job";

    explicit SpoolerService(SpoolerFactory spoolerFactory = createSystemSpooler,
                            SpoolerServiceTimings timings = {}, QObject* parent = nullptr);
    ~SpoolerService() override;

    bool isSupported() const { return true; }

    // The local printers as the first poll tick after the call leaves them; an empty list when no
    // tick succeeds within the listing limit. Never fails on account of the spooler.
    QCoro::Task<QList<SpoolerQueue>> getQueues();

    // Sends the bytes as one raw job to the printer `name` and completes when the spooler says
    // the job is done. Receipts of one printer are submitted one at a time in the order of the
    // calls (their following may overlap, up to receiptsInFlightPerPrinter). A submission that
    // the spooler never took is tried again, up to submissionAttempts in all; one it may have
    // taken is never sent twice. Throws SpoolerError (naming the printer and the spooler's
    // reason) when the job is refused, fails or has not ended within the print bound, which
    // counts from the submission; SpoolerJobWaitingError, carrying the job, when the spooler
    // still holds it (it prints once the printer is back unless taken back), and
    // SpoolerJobCanceledError when it was canceled at the spooler.
    QCoro::Task<void> print(QString name, ReceiptBytes bytes);

    // Takes a job back from the spooler, so that a receipt printed elsewhere does not print
    // here as well (see Spooler::cancelJob). Asked on a worker within the take-back bound, and
    // never behind the printer's receipts. Never throws: a spooler that cannot be asked answers
    // TakeBack::failed.
    QCoro::Task<TakeBack> takeBack(SpoolerJob job);

    // What the spooler says of the queue `name` now, asked on a worker within `bound`;
    // std::nullopt when it did not answer in time or could not be asked.
    QCoro::Task<std::optional<QueueState>> queueState(QString name,
                                                      std::chrono::milliseconds bound);

private:
    struct Lane;

    SpoolerClient& _client();
    Lane& _lane(const QString& name);

    SpoolerFactory _spoolerFactory;
    SpoolerServiceTimings _timings;
    std::unique_ptr<SpoolerClient> _spoolerClient;
    std::map<QString, std::unique_ptr<Lane>> _lanes;
};

}  // namespace printchannel

Q_DECLARE_METATYPE(printchannel::SpoolerQueue)
