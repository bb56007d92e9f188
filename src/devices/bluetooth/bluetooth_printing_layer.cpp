#include "devices/bluetooth/bluetooth_printing_layer.h"

#include "names/visible_name.h"

#include <algorithm>
#include <exception>

#include <QTimer>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

#include "async/wake_once.h"
#include "devices/bluetooth/ble_printer_services.h"

namespace printchannel {

// The subscription of one connect request to the connection events of its address. A later
// request takes it over, which releases the earlier request as well.
class ConnectListener : public QObject {
    Q_OBJECT
public:
    bool released() const { return _released; }
    bool takenOver() const { return _takenOver; }

    void release(bool takenOver) {
        if (_released)
            return;
        _released = true;
        _takenOver = takenOver;
        emit done();
    }

Q_SIGNALS:
    void done();

private:
    bool _released = false;
    bool _takenOver = false;
};

namespace {

// The layer lives for the process, but a test may end it while the radio still answers: a
// coroutine that resumes after that stops here instead of touching the ended layer.
void requireAlive(const QPointer<BluetoothPrintingLayer>& layer) {
    if (!layer)
        throw BluetoothError("The Bluetooth service has ended.");
}

}  // namespace

QString printerLabel(const QString& name, const QString& address) {
    if (name.isEmpty())
        return address;
    return QString::fromStdString(visibleName(name.toStdString())) + QStringLiteral(" (") + address +
           QLatin1Char(')');
}

BluetoothPrintingLayer::BluetoothPrintingLayer(std::shared_ptr<BleCentral> central,
                                               std::chrono::milliseconds scanDuration,
                                               std::chrono::milliseconds reconnectBound,
                                               QObject* parent)
    : QObject(parent),
      _central(std::move(central)),
      _scanDuration(scanDuration),
      _reconnectBound(reconnectBound) {
    QObject::connect(_central.get(), &BleCentral::connectionStateChanged, this,
                     &BluetoothPrintingLayer::_onCentralConnectionState);
}

BluetoothPrintingLayer::~BluetoothPrintingLayer() {
    QObject::disconnect(_scanSubscription);
}

void BluetoothPrintingLayer::_onCentralConnectionState(const BleDeviceHandle& device,
                                                       bool connected) {
    for (auto it = _deviceHandles.cbegin(); it != _deviceHandles.cend(); ++it) {
        if (it.value() == device) {
            // A printer that sleeps drops its link while idle; the next print links it again.
            if (!connected && it.key() == _connectedAddress)
                _linkDown = true;
            emit connectionEvent(it.key(), connected);
            return;
        }
    }
}

QCoro::Task<void> BluetoothPrintingLayer::_ensureInitialized() {
    const QPointer<BluetoothPrintingLayer> self(this);
    while (!_bleReady) {
        if (_initializing) {
            // Another listing is initialising the central; the central is set up only once.
            co_await qCoro(this, &BluetoothPrintingLayer::initializationEnded);
            continue;
        }
        _initializing = true;
        std::exception_ptr failure;
        try {
            co_await _central->initialize();
        } catch (...) {
            failure = std::current_exception();
        }
        requireAlive(self);
        _initializing = false;
        _bleReady = !failure;
        emit initializationEnded();
        if (failure)
            std::rethrow_exception(failure);
    }
}

QCoro::Task<QList<PairedDevice>> BluetoothPrintingLayer::scan() {
    co_await _ensureInitialized();

    _scanList.clear();
    _central->startScan();
    // One scan subscription per process: a listing that starts while another runs takes it over.
    QObject::disconnect(_scanSubscription);
    _scanSubscription = QObject::connect(
        _central.get(), &BleCentral::scanResult, this, [this](const BleScanResult& result) {
            const bool known =
                std::any_of(_scanList.cbegin(), _scanList.cend(),
                            [&](const PairedDevice& d) { return d.macAddress == result.address; });
            if (known)
                return;
            if (!result.localName) {
                _scanList.append(PairedDevice{QStringLiteral("N/A"), result.address});
                return;
            }
            if (result.localName->trimmed().isEmpty())
                return;
            _scanList.append(PairedDevice{*result.localName, result.address});
        });

    const QPointer<BluetoothPrintingLayer> self(this);
    co_await QCoro::sleepFor(_scanDuration);
    requireAlive(self);

    _central->stopScan();
    QObject::disconnect(_scanSubscription);

    // A linked LE device does not advertise: a printer whose link the system still holds (left
    // by a process that died) is present all the same. Paired ones are listed for the user.
    QList<BleKnownDevice> known;
    try {
        known = co_await _central->knownDevices();
    } catch (const std::exception&) {
        // The advertising devices are still worth answering.
    }
    requireAlive(self);
    for (const BleKnownDevice& device : std::as_const(known)) {
        if (!device.connected && !device.paired)
            continue;
        const bool listed =
            std::any_of(_scanList.cbegin(), _scanList.cend(),
                        [&](const PairedDevice& d) { return d.macAddress == device.address; });
        if (listed)
            continue;
        const QString name = device.name && !device.name->trimmed().isEmpty()
                                 ? *device.name
                                 : QStringLiteral("N/A");
        _scanList.append(PairedDevice{
            name, device.address,
            device.connected ? BlePresence::connected : BlePresence::paired});
    }

    // A copy: g++ 12 moves from a member named in co_return, which would empty the scan list.
    QList<PairedDevice> answer = _scanList;
    co_return answer;
}

QCoro::Task<bool> BluetoothPrintingLayer::connect(QString address) {
    // A held connection answers every request; the address asked for is not compared with it.
    if (!_connectedAddress.isEmpty())
        co_return true;
    const std::optional<BleWriteTarget> target =
        co_await attach(address, BleConnectPolicy::anyWritableDevice);
    // The target is taken only once the walk has finished, so that a walk that fails half-way
    // leaves no connection behind while answering false, and a request that finished earlier
    // keeps the connection it holds.
    if (target)
        take(address, *target);
    co_return !_connectedAddress.isEmpty();
}

QCoro::Task<std::optional<BleWriteTarget>> BluetoothPrintingLayer::attach(QString address,
                                                                         BleConnectPolicy policy) {
    ++_attaching[address];
    const QPointer<BluetoothPrintingLayer> self(this);
    std::exception_ptr failure;
    std::optional<BleWriteTarget> target;
    try {
        target = co_await _attach(address, policy);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && --_attaching[address] == 0)
        _attaching.remove(address);
    if (failure)
        std::rethrow_exception(failure);
    co_return target;
}

QCoro::Task<std::optional<BleWriteTarget>> BluetoothPrintingLayer::_attach(QString address,
                                                                          BleConnectPolicy policy) {
    if (_connectListener)
        _connectListener->release(true);
    auto listener = std::make_unique<ConnectListener>();
    QObject::connect(this, &BluetoothPrintingLayer::connectionEvent, listener.get(),
                     [l = listener.get(), address](const QString& eventAddress, bool) {
                         if (eventAddress == address)
                             l->release(false);
                     });
    _connectListener = listener.get();

    QString bareAddress = address;
    bareAddress.remove(QLatin1Char(':'));
    const QPointer<BluetoothPrintingLayer> self(this);
    const BleDeviceHandle device = co_await _central->connectDevice(bareAddress);
    requireAlive(self);
    _deviceHandles.insert(address, device);
    const QList<QString> freshServices = co_await _central->services(device, true);
    requireAlive(self);
    emit connectionEvent(address, !freshServices.isEmpty());

    if (!listener->released())
        co_await qCoro(listener.get(), &ConnectListener::done);
    const bool takenOver = listener->takenOver();
    listener.reset();
    if (takenOver)
        co_return std::nullopt;

    // Every service is visited, so the last service with a writable characteristic wins, and
    // within it the first such characteristic. Write Without Response is never taken. Receipts
    // carry customers' names, phones and addresses: without the user's choice only a
    // characteristic inside a receipt printer's service counts.
    std::optional<BleWriteTarget> target;
    const QList<QString> services = co_await _central->services(device, false);
    requireAlive(self);
    for (const QString& service : services) {
        if (policy == BleConnectPolicy::receiptPrintersOnly && !isReceiptPrinterService(service))
            continue;
        const QList<BleCharacteristic> characteristics =
            co_await _central->characteristics(device, service, false);
        requireAlive(self);
        for (const BleCharacteristic& c : characteristics) {
            if (c.has(GattProperty::write)) {
                target = BleWriteTarget{service, c.uuid};
                break;
            }
        }
    }
    co_return target;
}

bool BluetoothPrintingLayer::take(const QString& address, const BleWriteTarget& target) {
    if (!_connectedAddress.isEmpty() || !_deviceHandles.contains(address))
        return false;
    _writeService = target.service;
    _writeCharacteristic = target.characteristic;
    _connectedAddress = address;
    _linkDown = false;
    emit connectedAddressChanged(address);
    return true;
}

QCoro::Task<void> BluetoothPrintingLayer::turnDown(QString address, bool keepLink) {
    // The handle is kept under the address: while another request links the same device, the
    // device is that request's business.
    if (address == _connectedAddress || _attaching.contains(address))
        co_return;
    const auto device = _deviceHandles.constFind(address);
    if (device == _deviceHandles.cend())
        co_return;
    const BleDeviceHandle handle = *device;
    _deviceHandles.remove(address);
    if (keepLink) {
        _central->releaseDevice(handle);
        co_return;
    }
    try {
        co_await _central->disconnectDevice(handle);
    } catch (const std::exception&) {
        // Nothing more to do about a link that will not close.
    }
}

QCoro::Task<std::optional<BleWriteFailure>> BluetoothPrintingLayer::write(ReceiptBytes bytes) {
    BleWriteFailure failure;
    failure.address = _connectedAddress;
    for (const PairedDevice& d : std::as_const(_scanList)) {
        if (d.macAddress == _connectedAddress) {
            failure.name = d.name;
            break;
        }
    }

    const QPointer<BluetoothPrintingLayer> self(this);
    const QByteArray value(reinterpret_cast<const char*>(bytes.data()),
                           static_cast<qsizetype>(bytes.size()));
    std::optional<QString> reason;
    if (_connectedAddress.isEmpty())
        reason = QStringLiteral("no printer is connected");
    // A link that dropped while idle is linked again first; a write that finds the link gone
    // before it sent anything links it once more. A drop in the middle of a write stays a
    // failure: part of the receipt may be on paper.
    bool relinked = false;
    while (!reason) {
        if (_linkDown) {
            if (relinked) {
                reason = QStringLiteral("the printer disconnected");
                break;
            }
            relinked = true;
            reason = co_await _relinkWithinBound();
            requireAlive(self);
            continue;
        }
        const auto device = _deviceHandles.constFind(_connectedAddress);
        if (device == _deviceHandles.cend()) {
            reason = QStringLiteral("the printer is no longer known");
            break;
        }
        try {
            co_await _central->writeWithResponse(*device, _writeService, _writeCharacteristic,
                                                 value);
            co_return std::nullopt;
        } catch (const BleLinkDownError& e) {
            _linkDown = true;
            if (relinked)
                reason = QString::fromStdString(e.what());
        } catch (const std::exception& e) {
            reason = QString::fromStdString(e.what());
        }
        requireAlive(self);
    }
    failure.reason = *reason;

    // The drop runs on its own; the caller does not wait for it.
    QCoro::connect(_drop(), this, [] {});
    co_return failure;
}

QCoro::Task<std::optional<QString>> BluetoothPrintingLayer::_relinkWithinBound() {
    const QPointer<BluetoothPrintingLayer> self(this);
    if (!_relinking) {
        // One relink at a time; prints that overlap wait for the same one.
        _relinking = true;
        _relinkFailure.reset();
        QCoro::connect(_relink(_connectedAddress), this, [] {});
    }
    if (_relinking) {
        WakeOnce ended;
        QObject::connect(this, &BluetoothPrintingLayer::reconnectEnded, &ended, &WakeOnce::wake);
        QTimer::singleShot(_reconnectBound, &ended, &WakeOnce::wake);
        co_await ended.wait();
        requireAlive(self);
    }
    if (_relinking) {
        co_return QStringLiteral("the printer did not come back within %1 s")
            .arg(static_cast<double>(_reconnectBound.count()) / 1000.0);
    }
    if (_linkDown)
        co_return _relinkFailure.value_or(QStringLiteral("the printer disconnected"));
    co_return std::nullopt;
}

QCoro::Task<void> BluetoothPrintingLayer::_relink(QString address) {
    const QPointer<BluetoothPrintingLayer> self(this);
    // The old handle stays until a new link is there, so that a failed relink leaves the
    // connection as the drop expects to find it.
    const std::optional<BleDeviceHandle> old =
        _deviceHandles.contains(address) ? std::optional(_deviceHandles.value(address))
                                         : std::nullopt;
    QString bareAddress = address;
    bareAddress.remove(QLatin1Char(':'));
    std::optional<BleDeviceHandle> fresh;
    std::optional<QString> failure;
    try {
        fresh = co_await _central->connectDevice(bareAddress);
        if (!self)
            co_return;
        const QList<QString> services = co_await _central->services(*fresh, true);
        if (!self)
            co_return;
        if (!services.contains(_writeService))
            failure = QStringLiteral("the printer no longer offers its print service");
    } catch (const std::exception& e) {
        failure = QString::fromStdString(e.what());
    }
    if (!self)
        co_return;

    const std::optional<BleDeviceHandle> current =
        _deviceHandles.contains(address) ? std::optional(_deviceHandles.value(address))
                                         : std::nullopt;
    const bool stillWanted = address == _connectedAddress && current == old;
    if (!failure && stillWanted) {
        if (old)
            _central->releaseDevice(*old);  // its link is gone
        _deviceHandles.insert(address, *fresh);
        _linkDown = false;
        emit connectionEvent(address, true);
    } else {
        _relinkFailure = QStringLiteral("the link was lost and could not be made again (%1)")
                             .arg(failure.value_or(QStringLiteral("the printer was let go")));
        if (fresh) {
            // A link that came too late, or is of no use, is not kept open.
            try {
                co_await _central->disconnectDevice(*fresh);
            } catch (const std::exception&) {
            }
            if (!self)
                co_return;
        }
    }
    _relinking = false;
    emit reconnectEnded();
}

QCoro::Task<void> BluetoothPrintingLayer::_drop() {
    if (!_connectedAddress.isEmpty()) {
        const QString address = _connectedAddress;
        const auto device = _deviceHandles.constFind(address);
        bool disconnected = true;  // a device the central does not know counts as disconnected
        if (device != _deviceHandles.cend()) {
            const QPointer<BluetoothPrintingLayer> self(this);
            try {
                co_await _central->disconnectDevice(*device);
            } catch (const UnknownBleDeviceError&) {
            } catch (const std::exception&) {
                disconnected = false;
            }
            if (!self)
                co_return;
        }
        if (!disconnected) {
            // The connection stays held, so later receipts go the same way and fail alike.
            emit dropFinished();
            co_return;
        }
        emit connectionEvent(address, false);
        _deviceHandles.remove(address);
    }
    const bool wasHeld = !_connectedAddress.isEmpty();
    _connectedAddress.clear();
    _linkDown = false;
    _scanList.clear();
    if (wasHeld)
        emit connectedAddressChanged(QString());
    emit dropFinished();
}

}  // namespace printchannel

#include "bluetooth_printing_layer.moc"
