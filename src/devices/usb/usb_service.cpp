#include "devices/usb/usb_service.h"

#include "async/wake_once.h"

#include <QMetaObject>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>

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
        &_workers, [spooler = _spooler]() -> std::optional<std::vector<std::string>> {
            try {
                return spooler->localPrinters();
            } catch (const std::exception&) {
                // A spooler that cannot be asked is treated like one that lists nothing.
                return std::nullopt;
            }
        }));
}

void SpoolerClient::_merge(const std::optional<std::vector<std::string>>& names) {
    if (!names)
        return;

    for (const std::string& n : *names) {
        const QString name = QString::fromStdString(n);
        UsbPrinter printer{name, name};
        auto it = std::find_if(_knownPrinters.begin(), _knownPrinters.end(),
                               [&](const UsbPrinter& p) { return p.address == printer.address; });
        if (it != _knownPrinters.end())
            *it = printer;
        else
            _knownPrinters.append(printer);
    }

    // A queue that the spooler no longer lists is gone: it leaves the list.
    QList<UsbPrinter> pruned;
    for (const UsbPrinter& p : std::as_const(_knownPrinters)) {
        const bool listed = std::any_of(names->cbegin(), names->cend(), [&](const std::string& n) {
            return QString::fromStdString(n) == p.address;
        });
        if (p.name.isEmpty() || !listed)
            continue;
        const bool seen = std::any_of(pruned.cbegin(), pruned.cend(),
                                      [&](const UsbPrinter& q) { return q.name == p.name; });
        if (!seen)
            pruned.append(p);
    }
    _knownPrinters = pruned;

    // Listeners get the list once the tick is over, never in the middle of a merge.
    QMetaObject::invokeMethod(
        this, [this, delivered = _knownPrinters] { emit knownPrintersDelivered(delivered); },
        Qt::QueuedConnection);
}

UsbService::UsbService(SpoolerFactory spoolerFactory, UsbServiceTimings timings, QObject* parent)
    : QObject(parent), _spoolerFactory(std::move(spoolerFactory)), _timings(timings) {}

UsbService::~UsbService() = default;

SpoolerClient& UsbService::_client() {
    if (!_spoolerClient) {
        std::unique_ptr<Spooler> spooler = _spoolerFactory();
        if (!spooler)
            throw SpoolerError("The print spooler is not available.");
        _spoolerClient = std::make_unique<SpoolerClient>(std::move(spooler), _timings.poll);
    }
    return *_spoolerClient;
}

QCoro::Task<QList<UsbPrinter>> UsbService::getUsbPrinters() {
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
        co_return QList<UsbPrinter>{};
    }
    // Subscribing right after the start is safe: the first delivery is a full period away. The
    // first delivery or the limit, whichever comes first, settles the listing.
    QList<UsbPrinter> result;
    WakeOnce settled;
    QObject::connect(client, &SpoolerClient::knownPrintersDelivered, &settled,
                     [&](const QList<UsbPrinter>& printers) {
                         if (settled.isWoken())
                             return;
                         result = printers;
                         settled.wake();
                     });
    QTimer::singleShot(_timings.listingLimit, &settled, [&settled] { settled.wake(); });
    co_await settled.wait();
    co_return result;
}

QCoro::Task<bool> UsbService::connect(UsbPrinter printer) {
    try {
        _client();
        _selectedPrinter = std::move(printer);
        co_return true;
    } catch (const std::exception&) {
        _selectedPrinter.reset();
        co_return false;
    }
}

QCoro::Task<void> UsbService::print(ReceiptBytes bytes) {
    if (!_selectedPrinter)
        co_return;
    const UsbPrinter printer = *_selectedPrinter;
    SpoolerClient& client = _client();
    // Submission and following run on a worker; the failure comes back as its text, thrown
    // again here, on the loop.
    QFuture<std::optional<std::string>> job = QtConcurrent::run(
        &client.workers(),
        [spooler = client.spooler(), name = printer.name.toStdString(), bytes = std::move(bytes),
         bound = _timings.printBound]() -> std::optional<std::string> {
            try {
                printRawAndFollow(*spooler, name, documentName, bytes, bound);
                return std::nullopt;
            } catch (const std::exception& error) {
                return std::string(error.what());
            }
        });
    const QPointer<UsbService> self(this);
    const std::optional<std::string> failure = co_await job;
    if (!failure)
        co_return;
    // A printer that failed is dropped, as a failed Bluetooth write drops its connection, so
    // that the next receipt opens the printer sheet instead of failing the same way. The failed
    // receipt itself is not sent again: the user has been told. A selection made meanwhile stays.
    if (self && self->_selectedPrinter == printer)
        self->_selectedPrinter.reset();
    throw SpoolerError(*failure);
}

}  // namespace printchannel
