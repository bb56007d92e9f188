#include "services/usb_service.h"

#include "services/wake_once.h"

#include <QMetaObject>
#include <exception>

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
}

void SpoolerClient::startPoll() {
    // QTimer::start() restarts a running timer, so the first tick is one full period away.
    _poll.start();
}

void SpoolerClient::_tick() {
    std::optional<std::vector<std::string>> names;
    try {
        names = _spooler->localPrinters();
    } catch (const std::exception&) {
        // A spooler that cannot be asked is treated like one that lists nothing.
    }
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

    QList<UsbPrinter> pruned;
    for (const UsbPrinter& p : std::as_const(_knownPrinters)) {
        if (p.name.isEmpty())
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
            throw SpoolerError("The print spooler is not available");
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
    // The spooler's refusal (SpoolerError, naming the printer and the reason) goes to the caller
    // so that the user learns that the receipt did not print. The selection stays.
    _client().spooler().printRaw(_selectedPrinter->name.toStdString(), documentName, bytes);
}

}  // namespace printchannel
