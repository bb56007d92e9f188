#include "devices/bluetooth/bluetooth_printing_layer.h"

#include "names/visible_name.h"

#include <algorithm>
#include <exception>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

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
                                               QObject* parent)
    : QObject(parent), _central(std::move(central)), _scanDuration(scanDuration) {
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
    // A copy: g++ 12 moves from a member named in co_return, which would empty the scan list.
    QList<PairedDevice> answer = _scanList;
    co_return answer;
}

QCoro::Task<bool> BluetoothPrintingLayer::connect(QString address, BleConnectPolicy policy) {
    // A held connection answers every request; the address asked for is not compared with it.
    if (!_connectedAddress.isEmpty())
        co_return true;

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
        co_return !_connectedAddress.isEmpty();

    // Every service is visited, so the last service with a writable characteristic wins, and
    // within it the first such characteristic. Write Without Response is never taken.
    std::optional<std::pair<QString, QString>> target;
    const QList<QString> services = co_await _central->services(device, false);
    requireAlive(self);
    for (const QString& service : services) {
        const QList<BleCharacteristic> characteristics =
            co_await _central->characteristics(device, service, false);
        requireAlive(self);
        for (const BleCharacteristic& c : characteristics) {
            if (c.has(GattProperty::write)) {
                target = std::make_pair(service, c.uuid);
                break;
            }
        }
    }

    // Receipts carry customers' names, phones and addresses: without the user's choice they go
    // only to a device that takes them in a receipt printer's service.
    if (target && policy == BleConnectPolicy::receiptPrintersOnly &&
        !isReceiptPrinterService(target->first))
        target.reset();

    // The target is taken only once the walk has finished, so that a walk that fails half-way
    // leaves no connection behind while answering false, and a request that finished earlier
    // keeps the connection it holds.
    if (target && _connectedAddress.isEmpty()) {
        _writeService = target->first;
        _writeCharacteristic = target->second;
        _connectedAddress = address;
    }
    co_return !_connectedAddress.isEmpty();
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

    const auto device = _deviceHandles.constFind(_connectedAddress);
    if (_connectedAddress.isEmpty()) {
        failure.reason = QStringLiteral("no printer is connected");
    } else if (device == _deviceHandles.cend()) {
        failure.reason = QStringLiteral("the printer is no longer known");
    } else {
        const QPointer<BluetoothPrintingLayer> self(this);
        try {
            const QByteArray value(reinterpret_cast<const char*>(bytes.data()),
                                   static_cast<qsizetype>(bytes.size()));
            co_await _central->writeWithResponse(*device, _writeService, _writeCharacteristic,
                                                 value);
            co_return std::nullopt;
        } catch (const std::exception& e) {
            failure.reason = QString::fromStdString(e.what());
        }
        requireAlive(self);
    }

    // The drop runs on its own; the caller does not wait for it.
    QCoro::connect(_drop(), this, [] {});
    co_return failure;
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
    _connectedAddress.clear();
    _scanList.clear();
    emit dropFinished();
}

}  // namespace printchannel

#include "bluetooth_printing_layer.moc"
