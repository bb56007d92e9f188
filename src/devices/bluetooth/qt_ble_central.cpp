#include "devices/bluetooth/qt_ble_central.h"

#include "async/wake_once.h"

#include <QBluetoothAddress>
#include <QBluetoothLocalDevice>
#include <QBluetoothUuid>
#include <QLowEnergyCharacteristic>
#include <QPointer>
#include <QTimer>

#ifdef Q_OS_LINUX
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QCoro/QCoroSignal>
#endif

#include "devices/bluetooth/ble_write_chunks.h"

namespace printchannel {

namespace {

QString scanAddressOf(const QBluetoothDeviceInfo& info) {
    // Apple platforms hide addresses and identify devices by a UUID instead.
    if (!info.address().isNull())
        return info.address().toString();
    return info.deviceUuid().toString(QUuid::WithoutBraces);
}

// The Bluetooth tab's classic discovery and this scan share the process's one D-Bus client, and
// BlueZ keeps one discovery filter per client: each Qt agent replaces it with its own transport
// ("le" or "bredr"), so whichever starts last narrows the other. Both ask for "auto" instead.
constexpr QBluetoothDeviceDiscoveryAgent::DiscoveryMethods scanMethods =
    QBluetoothDeviceDiscoveryAgent::LowEnergyMethod | QBluetoothDeviceDiscoveryAgent::ClassicMethod;

// BlueZ names a device that advertises no name after its address ("AA-BB-CC-DD-EE-FF"), and Qt
// passes that on as the name.
bool isAddressText(const QString& name, const QBluetoothAddress& address) {
    if (address.isNull() || name.isEmpty())
        return false;
    QString digits = name;
    digits.remove(QLatin1Char(':')).remove(QLatin1Char('-'));
    return digits.compare(address.toString().remove(QLatin1Char(':')), Qt::CaseInsensitive) == 0;
}

QString bare(QString address) {
    return address.remove(QLatin1Char(':'));
}

// "AABBCCDDEEFF" -> "AA:BB:CC:DD:EE:FF"; other forms are passed on as they are.
QString withColons(const QString& address) {
    if (address.size() != 12)
        return address;
    QString out;
    for (int i = 0; i < 12; i += 2) {
        if (i)
            out += QLatin1Char(':');
        out += address.mid(i, 2);
    }
    return out;
}

// Completes with true once `reached()` holds, checking it after each emission of `signal`, or with
// false once `bound` has passed without it. Several state changes may come in one turn of the
// event loop; WakeOnce resumes the waiting coroutine once.
template <typename Sender, typename Signal, typename Predicate>
QCoro::Task<bool> waitUntil(Sender* sender, Signal signal, Predicate reached,
                            std::chrono::milliseconds bound) {
    if (reached())
        co_return true;
    WakeOnce settled;
    QObject::connect(sender, signal, &settled, [&settled, reached] {
        if (reached())
            settled.wake();
    });
    QTimer::singleShot(bound, &settled, &WakeOnce::wake);
    co_await settled.wait();
    co_return reached();
}

QString seconds(std::chrono::milliseconds bound) {
    return QString::number(static_cast<double>(bound.count()) / 1000.0);
}

QCoro::Task<void> writePiece(QPointer<QLowEnergyController> controller,
                             QPointer<QLowEnergyService> service, QLowEnergyCharacteristic ch,
                             QByteArray piece, std::chrono::milliseconds bound) {
    if (!service || !controller ||
        controller->state() == QLowEnergyController::UnconnectedState)
        throw BluetoothError("the printer is no longer connected");
    // The first answer about this write counts: written, an error, the link gone, or no answer in
    // time. Qt's BlueZ backend drops a pending write without a word when the link goes, so the
    // loss of the link and of the service end the wait as well.
    WakeOnce answered;
    QString error;
    const auto finish = [&answered, &error](const QString& reason) {
        if (answered.isWoken())
            return;
        error = reason;
        answered.wake();
    };
    const auto lost = [finish] { finish(QStringLiteral("the printer disconnected")); };
    QObject::connect(service, &QLowEnergyService::characteristicWritten, &answered,
                     [finish] { finish(QString()); });
    QObject::connect(service, &QLowEnergyService::errorOccurred, &answered,
                     [finish](QLowEnergyService::ServiceError e) {
                         finish(QStringLiteral("the printer refused the write (error %1)")
                                    .arg(static_cast<int>(e)));
                     });
    QObject::connect(service, &QLowEnergyService::stateChanged, &answered,
                     [lost](QLowEnergyService::ServiceState state) {
                         if (state == QLowEnergyService::InvalidService)
                             lost();
                     });
    QObject::connect(service, &QObject::destroyed, &answered, lost);
    QObject::connect(controller, &QLowEnergyController::disconnected, &answered, lost);
    QObject::connect(controller, &QObject::destroyed, &answered, lost);
    QTimer::singleShot(bound, &answered, [finish, bound] {
        finish(QStringLiteral("the printer did not answer within %1 s").arg(seconds(bound)));
    });
    service->writeCharacteristic(ch, piece, QLowEnergyService::WriteWithResponse);
    co_await answered.wait();
    if (!error.isEmpty())
        throw BluetoothError(error.toStdString());
}

#ifdef Q_OS_LINUX
using BluezInterfaces = QMap<QString, QVariantMap>;
using BluezObjects = QMap<QDBusObjectPath, BluezInterfaces>;

// BlueZ's object tree (devices, GATT objects); empty when BlueZ does not answer.
QCoro::Task<BluezObjects> bluezObjects() {
    const QDBusMessage request = QDBusMessage::createMethodCall(
        QStringLiteral("org.bluez"), QStringLiteral("/"),
        QStringLiteral("org.freedesktop.DBus.ObjectManager"), QStringLiteral("GetManagedObjects"));
    QDBusPendingCallWatcher watcher(QDBusConnection::systemBus().asyncCall(request, 5000));
    co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    const QDBusMessage reply = watcher.reply();
    BluezObjects objects;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1 ||
        !reply.arguments().front().canConvert<QDBusArgument>())
        co_return objects;
    reply.arguments().front().value<QDBusArgument>() >> objects;
    co_return objects;
}

// The ATT MTU that BlueZ negotiated for `device`, from the MTU property (BlueZ 5.62 and later) of
// the device's characteristic `characteristic`; -1 when BlueZ does not tell. Qt 6.4's BlueZ
// backend always answers -1 for QLowEnergyController::mtu(), which would leave every piece at 20
// bytes.
QCoro::Task<int> bluezAttMtu(QBluetoothAddress device, QBluetoothUuid characteristic) {
    const BluezObjects objects = co_await bluezObjects();

    QString devicePath;
    for (auto it = objects.cbegin(); it != objects.cend() && devicePath.isEmpty(); ++it) {
        const QVariantMap properties = it.value().value(QStringLiteral("org.bluez.Device1"));
        if (QBluetoothAddress(properties.value(QStringLiteral("Address")).toString()) == device)
            devicePath = it.key().path() + QLatin1Char('/');
    }
    if (devicePath.size() <= 1)
        co_return -1;
    for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
        if (!it.key().path().startsWith(devicePath))
            continue;
        const QVariantMap properties =
            it.value().value(QStringLiteral("org.bluez.GattCharacteristic1"));
        if (QBluetoothUuid(properties.value(QStringLiteral("UUID")).toString()) == characteristic &&
            properties.contains(QStringLiteral("MTU")))
            co_return properties.value(QStringLiteral("MTU")).toInt();
    }
    co_return -1;
}
#endif

}  // namespace

QtBleCentral::QtBleCentral(std::chrono::milliseconds operationBound, QObject* parent)
    : BleCentral(parent), _bound(operationBound) {}

QtBleCentral::~QtBleCentral() {
    for (Connection& c : _connections)
        delete c.controller;
}

QCoro::Task<void> QtBleCentral::initialize() {
    if (QBluetoothLocalDevice::allDevices().isEmpty())
        throw BluetoothError("No Bluetooth adapter is available on this computer.");
    QBluetoothLocalDevice local;
    if (!local.isValid() || local.hostMode() == QBluetoothLocalDevice::HostPoweredOff)
        throw BluetoothError("Bluetooth is switched off on this computer.");
    if (!_scanAgent) {
        _scanAgent = new QBluetoothDeviceDiscoveryAgent(this);
        _scanAgent->setLowEnergyDiscoveryTimeout(0);  // scan until told to stop
        QObject::connect(_scanAgent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this,
                         [this](const QBluetoothDeviceInfo& info) {
                             if (!_reportingCache)
                                 _onScanned(info);
                         });
        QObject::connect(_scanAgent, &QBluetoothDeviceDiscoveryAgent::deviceUpdated, this,
                         [this](const QBluetoothDeviceInfo& info, QBluetoothDeviceInfo::Fields) {
                             _onScanned(info);
                         });
    }
    co_return;
}

void QtBleCentral::_onScanned(const QBluetoothDeviceInfo& info) {
    if (!(info.coreConfigurations() & QBluetoothDeviceInfo::LowEnergyCoreConfiguration))
        return;
    const QString address = scanAddressOf(info);
    _seen.insert(bare(address), info);
    // Qt does not tell an absent local name from an empty one; a device without a name is
    // reported with an empty one, which is never offered as a printer. A name that is only the
    // address is no name.
    std::optional<QString> name = info.name();
    if (isAddressText(info.name(), info.address()))
        name.reset();
    emit scanResult(BleScanResult{address, name});
}

void QtBleCentral::startScan() {
    if (!_scanAgent || _scanAgent->isActive())
        return;
    // Qt reports every device in BlueZ's cache while the scan starts, present or long gone; such
    // a device counts once it is heard again (deviceUpdated, with a fresh RSSI).
    _reportingCache = true;
    _scanAgent->start(scanMethods);
    _reportingCache = false;
}

void QtBleCentral::stopScan() {
    if (_scanAgent && _scanAgent->isActive())
        _scanAgent->stop();
}

QtBleCentral::Connection& QtBleCentral::_connection(const BleDeviceHandle& device) {
    auto it = _connections.find(device.id);
    if (it == _connections.end())
        throw UnknownBleDeviceError("the Bluetooth device is not known");
    return *it;
}

QCoro::Task<QList<BleKnownDevice>> QtBleCentral::knownDevices() {
    QList<BleKnownDevice> known;
#ifdef Q_OS_LINUX
    // Qt's scan reports BlueZ's whole cache without telling which devices are linked or paired;
    // BlueZ's own device objects do.
    const BluezObjects objects = co_await bluezObjects();
    for (const BluezInterfaces& interfaces : objects) {
        const auto device = interfaces.constFind(QStringLiteral("org.bluez.Device1"));
        if (device == interfaces.cend())
            continue;
        BleKnownDevice entry;
        entry.address = device->value(QStringLiteral("Address")).toString();
        // A link counts once its services are known, as for Qt's controller.
        entry.connected = device->value(QStringLiteral("Connected")).toBool() &&
                          device->value(QStringLiteral("ServicesResolved")).toBool();
        entry.paired = device->value(QStringLiteral("Paired")).toBool();
        if (entry.address.isEmpty() || (!entry.connected && !entry.paired))
            continue;
        const QString name = device->value(QStringLiteral("Alias")).toString();
        if (!name.isEmpty() && !isAddressText(name, QBluetoothAddress(entry.address)))
            entry.name = name;
        known.append(entry);
    }
#else
    const QBluetoothLocalDevice local;
    for (const QBluetoothAddress& address : local.connectedDevices()) {
        BleKnownDevice entry;
        entry.address = address.toString();
        entry.connected = true;
        const QBluetoothDeviceInfo info = _seen.value(bare(entry.address));
        if (info.isValid() && !info.name().isEmpty())
            entry.name = info.name();
        known.append(entry);
    }
#endif
    co_return known;
}

QCoro::Task<BleDeviceHandle> QtBleCentral::connectDevice(QString address) {
    QBluetoothDeviceInfo info = _seen.value(address);
    if (!info.isValid()) {
        const QBluetoothAddress parsed(withColons(address));
        if (parsed.isNull())
            throw BluetoothError(address.toStdString() + " is not a Bluetooth address");
        info = QBluetoothDeviceInfo(parsed, QString(), 0);
        info.setCoreConfigurations(QBluetoothDeviceInfo::LowEnergyCoreConfiguration);
    }

    auto* controller = QLowEnergyController::createCentral(info);
    controller->connectToDevice();
    const auto connectingEnded = [controller] {
        return controller->state() != QLowEnergyController::ConnectingState;
    };
    const bool settled = co_await waitUntil(controller, &QLowEnergyController::stateChanged,
                                            connectingEnded, _bound);
    if (controller->state() != QLowEnergyController::ConnectedState) {
        std::string reason = "the connection failed";
        if (!settled)
            reason = "the printer did not answer within " + seconds(_bound).toStdString() + " s";
        else if (!controller->errorString().isEmpty())
            reason += ": " + controller->errorString().toStdString();
        // A connect that ran out of time may still be under way: call it off before letting go.
        controller->disconnectFromDevice();
        controller->deleteLater();
        throw BluetoothError(reason);
    }

    const BleDeviceHandle handle{QStringLiteral("%1#%2").arg(address).arg(_nextHandle++)};
    _connections.insert(handle.id, Connection{controller, {}});
    QObject::connect(controller, &QLowEnergyController::disconnected, this,
                     [this, handle] { emit connectionStateChanged(handle, false); });
    co_return handle;
}

QCoro::Task<QList<QString>> QtBleCentral::services(BleDeviceHandle device, bool refresh) {
    Connection& c = _connection(device);
    QLowEnergyController* controller = c.controller;
    if (refresh || controller->state() != QLowEnergyController::DiscoveredState) {
        c.services.clear();
        controller->discoverServices();
        const auto discoveryEnded = [controller] {
            return controller->state() != QLowEnergyController::DiscoveringState;
        };
        const bool settled = co_await waitUntil(controller, &QLowEnergyController::stateChanged,
                                                discoveryEnded, _bound);
        if (!settled)
            throw BluetoothError("the service discovery did not finish within " +
                                 seconds(_bound).toStdString() + " s");
        if (controller->state() != QLowEnergyController::DiscoveredState)
            throw BluetoothError("the service discovery failed: " +
                                 controller->errorString().toStdString());
    }
    QList<QString> uuids;
    for (const QBluetoothUuid& uuid : controller->services())
        uuids.append(uuid.toString(QUuid::WithoutBraces));
    co_return uuids;
}

QCoro::Task<QLowEnergyService*> QtBleCentral::_serviceDetails(BleDeviceHandle device,
                                                              QString serviceUuid, bool refresh) {
    Connection& c = _connection(device);
    QLowEnergyService* service = refresh ? nullptr : c.services.value(serviceUuid);
    if (!service) {
        service = c.controller->createServiceObject(QBluetoothUuid(serviceUuid), c.controller);
        if (!service)
            throw BluetoothError("the printer has no service " + serviceUuid.toStdString());
        c.services.insert(serviceUuid, service);
    }
    // Only the characteristics and their properties are needed. A full discovery reads every
    // readable value, and in Qt 6.4 one failing read leaves the service undiscovered for good.
    if (service->state() == QLowEnergyService::RemoteService)
        service->discoverDetails(QLowEnergyService::SkipValueDiscovery);
    const QPointer<QLowEnergyService> watched(service);
    const auto detailsEnded = [watched] {
        return !watched || watched->state() != QLowEnergyService::RemoteServiceDiscovering;
    };
    const bool settled =
        co_await waitUntil(service, &QLowEnergyService::stateChanged, detailsEnded, _bound);
    if (!watched)
        throw BluetoothError("the printer is no longer connected");
    if (!settled)
        throw BluetoothError("the characteristics of service " + serviceUuid.toStdString() +
                             " did not arrive within " + seconds(_bound).toStdString() + " s");
    if (service->state() != QLowEnergyService::RemoteServiceDiscovered)
        throw BluetoothError("the characteristics of service " + serviceUuid.toStdString() +
                             " could not be read");
    co_return service;
}

QCoro::Task<QList<BleCharacteristic>> QtBleCentral::characteristics(BleDeviceHandle device,
                                                                    QString serviceUuid,
                                                                    bool refresh) {
    QLowEnergyService* service = co_await _serviceDetails(device, serviceUuid, refresh);
    QList<BleCharacteristic> list;
    for (const QLowEnergyCharacteristic& ch : service->characteristics()) {
        // Qt's property flags carry the bits of the characteristic declaration.
        list.append(BleCharacteristic{ch.uuid().toString(QUuid::WithoutBraces),
                                      static_cast<quint8>(ch.properties().toInt() & 0xFF)});
    }
    co_return list;
}

QCoro::Task<void> QtBleCentral::writeWithResponse(BleDeviceHandle device, QString serviceUuid,
                                                  QString characteristicUuid, QByteArray value) {
    if (_connection(device).controller->state() == QLowEnergyController::UnconnectedState)
        throw BleLinkDownError("the printer is no longer connected");
    QLowEnergyService* service = co_await _serviceDetails(device, serviceUuid, false);
    const QLowEnergyCharacteristic ch = service->characteristic(QBluetoothUuid(characteristicUuid));
    if (!ch.isValid())
        throw BluetoothError("the printer has no characteristic " +
                             characteristicUuid.toStdString());

    int mtu = _connection(device).controller->mtu();
#ifdef Q_OS_LINUX
    if (mtu < 0) {
        const QBluetoothAddress address = _connection(device).controller->remoteAddress();
        mtu = co_await bluezAttMtu(address, ch.uuid());
    }
#endif
    // One ATT write carries at most MTU - 3 bytes (and no value more than 512): the pieces go one after another, each
    // acknowledged before the next, and the first refused piece fails the whole write.
    QPointer<QLowEnergyService> target(service);
    QPointer<QLowEnergyController> controller(_connection(device).controller);
    // Named, not a temporary in the co_await: g++ 12 destroys such temporaries twice.
    const AttWriteQueue::PieceWriter writer = [controller, target, ch,
                                               bound = _bound](QByteArray piece) {
        return writePiece(controller, target, ch, std::move(piece), bound);
    };
    co_await _writes.write(value, mtu, writer);
}

QCoro::Task<void> QtBleCentral::disconnectDevice(BleDeviceHandle device) {
    QLowEnergyController* controller = _connection(device).controller;
    _connections.remove(device.id);
    controller->disconnect(this);
    if (controller->state() != QLowEnergyController::UnconnectedState) {
        controller->disconnectFromDevice();
        const auto unconnected = [controller] {
            return controller->state() == QLowEnergyController::UnconnectedState;
        };
        co_await waitUntil(controller, &QLowEnergyController::stateChanged, unconnected, _bound);
    }
    controller->deleteLater();
}

void QtBleCentral::releaseDevice(BleDeviceHandle device) {
    const auto it = _connections.constFind(device.id);
    if (it == _connections.cend())
        return;
    QLowEnergyController* controller = it->controller;
    _connections.remove(device.id);
    controller->disconnect(this);
    // Qt's BlueZ backend closes no link when its controller goes.
    controller->deleteLater();
}

}  // namespace printchannel
