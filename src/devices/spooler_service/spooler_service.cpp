#include "devices/spooler_service/spooler_service.h"

#include "async/fifo_gate.h"
#include "async/wake_once.h"

#include <QMetaObject>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <thread>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

namespace printchannel {

SpoolerClient::SpoolerClient(std::unique_ptr<Spooler> spooler, std::chrono::milliseconds pollPeriod,
                             QObject* parent)
    : QObject(parent), _spooler(std::move(spooler)) {
    _poll.setInterval(pollPeriod);
    _poll.setSingleShot(false);
    _poll.setTimerType(Qt::PreciseTimer);  // the first tick must not come early
    QObject::connect(&_poll, &QTimer::timeout, this, &SpoolerClient::_tick);
    QObject::connect(&_enumeration, &QFutureWatcherBase::finished, this,
                     [this] { _merge(_enumeration.result()); });
    // Prints may overlap, each followed for up to its bound, and must not wait behind each other.
    _workers.setMaxThreadCount(16);
    // All of those may be following jobs when a job is to be taken back: that has a pool of its
    // own, so that it keeps its bound.
    _shortCallWorkers.setMaxThreadCount(4);
}

SpoolerClient::~SpoolerClient() {
    _enumeration.disconnect(this);
}

void SpoolerClient::startPoll() {
    // QTimer::start() restarts a running timer, so the first tick is one full period away.
    _poll.start();
}

void SpoolerClient::_tick() {
    // A print server slower than the poll gets one enumeration at a time.
    if (_enumeration.isRunning())
        return;
    _enumeration.setFuture(QtConcurrent::run(
        &_workers, [spooler = _spooler]() -> std::optional<std::vector<ListedQueue>> {
            try {
                return spooler->localQueues();
            } catch (const std::exception&) {
                // A spooler that cannot be asked is treated like one that lists nothing.
                return std::nullopt;
            }
        }));
}

void SpoolerClient::_merge(const std::optional<std::vector<ListedQueue>>& queues) {
    if (!queues)
        return;

    for (const ListedQueue& queue : *queues) {
        const QString name = QString::fromStdString(queue.name);
        SpoolerQueue printer{name, name, queue.kind};
        auto it = std::find_if(_knownPrinters.begin(), _knownPrinters.end(),
                               [&](const SpoolerQueue& p) { return p.address == printer.address; });
        if (it != _knownPrinters.end())
            *it = printer;
        else
            _knownPrinters.append(printer);
    }

    // A queue that the spooler no longer lists is gone: it leaves the list.
    QList<SpoolerQueue> pruned;
    for (const SpoolerQueue& p : std::as_const(_knownPrinters)) {
        const bool listed = std::any_of(queues->cbegin(), queues->cend(), [&](const ListedQueue& q) {
            return QString::fromStdString(q.name) == p.address;
        });
        if (p.name.isEmpty() || !listed)
            continue;
        const bool seen = std::any_of(pruned.cbegin(), pruned.cend(),
                                      [&](const SpoolerQueue& q) { return q.name == p.name; });
        if (!seen)
            pruned.append(p);
    }
    _knownPrinters = pruned;

    // Listeners get the list once the tick is over, never in the middle of a merge.
    QMetaObject::invokeMethod(
        this, [this, delivered = _knownPrinters] { emit knownPrintersDelivered(delivered); },
        Qt::QueuedConnection);
}

SpoolerService::SpoolerService(SpoolerFactory spoolerFactory, SpoolerServiceTimings timings,
                               QObject* parent)
    : QObject(parent), _spoolerFactory(std::move(spoolerFactory)), _timings(timings) {}

SpoolerService::~SpoolerService() = default;

SpoolerClient& SpoolerService::_client() {
    if (!_spoolerClient) {
        std::unique_ptr<Spooler> spooler = _spoolerFactory();
        if (!spooler)
            throw SpoolerError("The print spooler is not available.");
        _spoolerClient = std::make_unique<SpoolerClient>(std::move(spooler), _timings.poll);
    }
    return *_spoolerClient;
}

QCoro::Task<QList<SpoolerQueue>> SpoolerService::getQueues() {
    SpoolerClient* client = nullptr;
    try {
        client = &_client();
        client->startPoll();
    } catch (const std::exception&) {
        // Without a spooler no tick can succeed: the listing runs out its limit and answers an
        // empty list, as with a spooler that lists nothing.
    }
    if (!client) {
        co_await QCoro::sleepFor(_timings.listingLimit);
        co_return QList<SpoolerQueue>{};
    }
    // Subscribing right after the start is safe: the first delivery is a full period away. The
    // first delivery or the limit, whichever comes first, settles the listing.
    QList<SpoolerQueue> result;
    WakeOnce settled;
    QObject::connect(client, &SpoolerClient::knownPrintersDelivered, &settled,
                     [&](const QList<SpoolerQueue>& printers) {
                         if (settled.isWoken())
                             return;
                         result = printers;
                         settled.wake();
                     });
    QTimer::singleShot(_timings.listingLimit, &settled, [&settled] { settled.wake(); });
    co_await settled.wait();
    co_return result;
}

// The two gates of one printer: receipts at the spooler, and the one submission at a time.
struct SpoolerService::Lane {
    FifoGate inFlight{receiptsInFlightPerPrinter};
    FifoGate submission{1};
};

SpoolerService::Lane& SpoolerService::_lane(const QString& name) {
    std::unique_ptr<Lane>& lane = _lanes[name];
    if (!lane)
        lane = std::make_unique<Lane>();
    return *lane;
}

namespace {

// Submits on a worker; a submission that the spooler never took is tried again after a pause.
// The job, or the failure's text.
struct Submitted {
    std::optional<SpoolerJob> job;
    std::string failure;
};

Submitted submitWithRetries(Spooler& spooler, const std::string& name,
                            const std::vector<std::uint8_t>& bytes, Spooler::Deadline deadline,
                            std::chrono::milliseconds pause) {
    for (int attempt = 1;; ++attempt) {
        try {
            return {spooler.submitRaw(name, SpoolerService::documentName, bytes, deadline), {}};
        } catch (const SpoolerNotTakenError& error) {
            if (attempt >= submissionAttempts ||
                std::chrono::steady_clock::now() + pause >= deadline)
                return {std::nullopt, error.what()};
            std::this_thread::sleep_for(pause);
        } catch (const std::exception& error) {
            return {std::nullopt, error.what()};
        }
    }
}

}  // namespace

QCoro::Task<void> SpoolerService::print(QString name, ReceiptBytes bytes) {
    SpoolerClient& client = _client();
    Lane& lane = _lane(name);
    const std::shared_ptr<Spooler> spooler = client.spooler();
    QThreadPool* const workers = &client.workers();
    const SpoolerServiceTimings timings = _timings;

    // Both gates are entered in call order, so receipts reach the spooler in posted order.
    co_await lane.inFlight.acquire();
    FifoGateSlot inFlight(&lane.inFlight);
    co_await lane.submission.acquire();
    FifoGateSlot submission(&lane.submission);

    // The bound counts from the submission: time spent behind earlier receipts is not the
    // printer's fault.
    const Spooler::Deadline deadline = std::chrono::steady_clock::now() + timings.printBound;
    QFuture<Submitted> submitting =
        QtConcurrent::run(workers, [spooler, printer = name.toStdString(), bytes = std::move(bytes),
                                    deadline, pause = timings.resubmitPause] {
            return submitWithRetries(*spooler, printer, bytes, deadline, pause);
        });
    const Submitted submitted = co_await submitting;
    submission.release();
    if (!submitted.job)
        throw SpoolerError(submitted.failure);

    // Following runs on a worker too; its failure comes back as its text, with whether the job
    // was canceled or the job that still waits, and is thrown again here.
    struct Followed {
        std::optional<std::string> failure;
        bool canceled = false;
        std::optional<SpoolerJob> waiting;
    };
    QFuture<Followed> following =
        QtConcurrent::run(workers, [spooler, job = *submitted.job, deadline]() -> Followed {
            try {
                spooler->followJob(job, deadline);
                return {};
            } catch (const SpoolerJobCanceledError& error) {
                return {std::string(error.what()), true, std::nullopt};
            } catch (const SpoolerJobWaitingError& error) {
                return {std::string(error.what()), false, error.job()};
            } catch (const std::exception& error) {
                return {std::string(error.what()), false, std::nullopt};
            }
        });
    const Followed followed = co_await following;
    if (followed.canceled)
        throw SpoolerJobCanceledError(*followed.failure);
    if (followed.waiting)
        throw SpoolerJobWaitingError(*followed.failure, *followed.waiting);
    if (followed.failure)
        throw SpoolerError(*followed.failure);
}

QCoro::Task<TakeBack> SpoolerService::takeBack(SpoolerJob job) {
    SpoolerClient* client = nullptr;
    try {
        client = &_client();
    } catch (const std::exception&) {
        co_return TakeBack::failed;
    }
    const Spooler::Deadline deadline = std::chrono::steady_clock::now() + _timings.takeBack;
    QFuture<TakeBack> asking = QtConcurrent::run(
        &client->shortCallWorkers(), [spooler = client->spooler(), job = std::move(job), deadline] {
            try {
                return spooler->cancelJob(job, deadline);
            } catch (const std::exception&) {
                return TakeBack::failed;
            }
        });
    co_return co_await asking;
}

QCoro::Task<std::optional<QueueState>> SpoolerService::queueState(QString name,
                                                                  std::chrono::milliseconds bound) {
    SpoolerClient& client = _client();
    const Spooler::Deadline deadline = std::chrono::steady_clock::now() + bound;
    QFuture<std::optional<QueueState>> asking =
        QtConcurrent::run(&client.workers(),
                          [spooler = client.spooler(), printer = name.toStdString(),
                           deadline]() -> std::optional<QueueState> {
                              try {
                                  return spooler->queueState(printer, deadline);
                              } catch (const std::exception&) {
                                  return std::nullopt;
                              }
                          });
    co_return co_await asking;
}

}  // namespace printchannel
