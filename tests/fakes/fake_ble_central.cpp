/*
 * Implements the scriptable BLE central for tests: each request is first appended to `calls`, then
 * waits `latency` in _answerLater so its answer lands on a later event-loop turn, then checks the
 * scripted failures before answering. Handles map an id such as "h1" to the device's address
 * without colons, and _deviceFor resolves a handle back to a registered Device by comparing
 * addresses in that form. Dropped links are kept apart from handles and are cleared only by a new
 * connect, so writes fail in between. Scans carry a generation number so timers left from an
 * earlier scan stay silent.
 */
#include "fake_ble_central.h"

#include <QTimer>

#include <QCoro/QCoroTimer>

namespace printchannel::fakes {

namespace {
// Takes the address by value, so remove() edits a copy: "AA:BB" gives "AABB".
QString withoutColons(QString address) {
    return address.remove(QLatin1Char(':'));
}
}  // namespace

void FakeBleCentral::addDevice(Device device) {
    _devices.append(std::move(device));
}

QCoro::Task<void> FakeBleCentral::_answerLater() {
    co_await QCoro::sleepFor(latency);
}

// Two cases throw the same UnknownBleDeviceError: a handle id that was never issued or has been
// removed, and a handle whose address matches no registered device.
const FakeBleCentral::Device& FakeBleCentral::_deviceFor(const BleDeviceHandle& handle) const {
    auto it = _handles.find(handle.id);
    if (it == _handles.end())
        throw UnknownBleDeviceError("the Bluetooth device is not known");
    for (const Device& d : _devices) {
        if (withoutColons(d.address) == *it)
            return d;
    }
    throw UnknownBleDeviceError("the Bluetooth device is not known");
}

// The address is marked dropped even when `told` is false; when told, each handle still mapped to
// it gets its own connectionStateChanged(false).
void FakeBleCentral::dropLink(const QString& address, bool told) {
    const QString bare = withoutColons(address);
    _droppedLinks.insert(bare);
    if (!told)
        return;
    for (auto it = _handles.cbegin(); it != _handles.cend(); ++it) {
        if (it.value() == bare)
            emit connectionStateChanged(BleDeviceHandle{it.key()}, false);
    }
}

void FakeBleCentral::forgetDevice(const QString& address) {
    const QString bare = withoutColons(address);
    // erase() returns the next entry, so the iterator advances only past kept entries.
    for (auto it = _handles.begin(); it != _handles.end();) {
        if (it.value() == bare)
            it = _handles.erase(it);
        else
            ++it;
    }
}

QCoro::Task<void> FakeBleCentral::initialize() {
    calls << QStringLiteral("initialize");
    co_await _answerLater();
    if (initializeFailure)
        throw BluetoothError(initializeFailure->toStdString());
}

void FakeBleCentral::startScan() {
    calls << QStringLiteral("startScan");
    _scanning = true;
    // Each timer captures the generation of its own scan, so after a stop and a new start within
    // an advertisement's delay, results pending from the older scan are not emitted.
    const int generation = ++_scanGeneration;
    for (const Advertisement& ad : _advertisements) {
        QTimer::singleShot(ad.delay, this, [this, ad, generation] {
            if (_scanning && generation == _scanGeneration)
                emit scanResult(BleScanResult{ad.address, ad.localName});
        });
    }
}

void FakeBleCentral::stopScan() {
    calls << QStringLiteral("stopScan");
    _scanning = false;
}

QCoro::Task<QList<BleKnownDevice>> FakeBleCentral::knownDevices() {
    co_await _answerLater();
    co_return known;
}

QCoro::Task<BleDeviceHandle> FakeBleCentral::connectDevice(QString address) {
    calls << QStringLiteral("connect ") + address;
    co_await _answerLater();
    if (connectDelay.count() > 0)
        co_await QCoro::sleepFor(connectDelay);
    // Addresses are compared without colons, while `unreachable` is keyed with them. Each
    // successful connect mints a fresh handle, even for an already connected device, and clears
    // that address's dropped link.
    for (const Device& d : _devices) {
        if (withoutColons(d.address) != address)
            continue;
        if (unreachable.contains(d.address))
            throw BluetoothError("the printer did not answer");
        const QString id = QStringLiteral("h%1").arg(_nextHandle++);
        _handles.insert(id, address);
        _droppedLinks.remove(address);
        co_return BleDeviceHandle{id};
    }
    throw BluetoothError("no device at " + address.toStdString());
}

QCoro::Task<QList<QString>> FakeBleCentral::services(BleDeviceHandle device, bool refresh) {
    // The log line uses an empty address for an unknown handle; the throw comes only after the
    // latency, from _deviceFor.
    calls << QStringLiteral("services ") + _handles.value(device.id) +
                 (refresh ? QStringLiteral(" refresh") : QString());
    co_await _answerLater();
    const Device& d = _deviceFor(device);
    if (servicesFailing.contains(d.address))
        throw BluetoothError("the service discovery failed");
    QList<QString> uuids;
    for (const Service& s : d.services)
        uuids << s.uuid;
    co_return uuids;
}

QCoro::Task<QList<BleCharacteristic>> FakeBleCentral::characteristics(BleDeviceHandle device,
                                                                      QString serviceUuid,
                                                                      bool refresh) {
    calls << QStringLiteral("characteristics ") + _handles.value(device.id) + QLatin1Char(' ') +
                 serviceUuid + (refresh ? QStringLiteral(" refresh") : QString());
    co_await _answerLater();
    const Device& d = _deviceFor(device);
    for (const Service& s : d.services) {
        if (s.uuid == serviceUuid)
            co_return s.characteristics;
    }
    throw BluetoothError("the printer has no service " + serviceUuid.toStdString());
}

QCoro::Task<void> FakeBleCentral::writeWithResponse(BleDeviceHandle device, QString serviceUuid,
                                                    QString characteristicUuid, QByteArray value) {
    const QString bare = _handles.value(device.id);
    calls << QStringLiteral("write %1 %2/%3 %4 bytes")
                 .arg(bare, serviceUuid, characteristicUuid)
                 .arg(value.size());
    co_await _answerLater();
    // Called only for its throw; checks run as unknown handle, then dropped link, then
    // writeFailure, and the write is recorded only when all pass.
    _deviceFor(device);
    if (_droppedLinks.contains(bare))
        throw BleLinkDownError("the printer is no longer connected");
    if (writeFailure)
        throw BluetoothError(writeFailure->toStdString());
    writes.append(Write{bare, serviceUuid, characteristicUuid, value});
}

QCoro::Task<void> FakeBleCentral::disconnectDevice(BleDeviceHandle device) {
    calls << QStringLiteral("disconnect ") + _handles.value(device.id);
    co_await _answerLater();
    // On an unknown handle or disconnectFailure the handle stays mapped; only a disconnect that
    // passes both removes it.
    _deviceFor(device);
    if (disconnectFailure)
        throw BluetoothError(disconnectFailure->toStdString());
    _handles.remove(device.id);
}

// Unlike disconnectDevice, this answers at once and never throws; an unknown id is simply left
// absent.
void FakeBleCentral::releaseDevice(BleDeviceHandle device) {
    calls << QStringLiteral("release ") + _handles.value(device.id);
    _handles.remove(device.id);
}

}  // namespace printchannel::fakes
