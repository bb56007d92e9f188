#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

#include "devices/bluetooth/ble_central.h"

namespace printchannel::fakes {

// A scriptable BLE central.
//
// Devices are registered with their GATT table under an address in the form the service hands
// out ("AA:BB:..."); connectDevice() expects it without ":" as a real central on Windows does.
// Advertisements are played, each at its delay after startScan(), while the scan runs.
// Every answer comes on a later turn of the event loop (after `latency`), as a radio's would.
// `calls` records each request in order, e.g. "initialize", "startScan", "stopScan",
// "connect AABB", "services AABB refresh", "services AABB", "characteristics AABB S1",
// "write AABB S1/C1 5 bytes", "disconnect AABB", "release AABB".
class FakeBleCentral : public BleCentral {
    Q_OBJECT
public:
    struct Service {
        QString uuid;
        QList<BleCharacteristic> characteristics;
    };
    struct Device {
        QString address;  // with ":"
        QList<Service> services;
    };
    struct Advertisement {
        std::chrono::milliseconds delay;  // after startScan()
        QString address;
        std::optional<QString> localName;
    };
    struct Write {
        QString address;  // without ":"
        QString service;
        QString characteristic;
        QByteArray value;
    };

    explicit FakeBleCentral(QObject* parent = nullptr) : BleCentral(parent) {}

    void addDevice(Device device);
    void setAdvertisements(QList<Advertisement> advertisements) {
        _advertisements = std::move(advertisements);
    }

    // Failures on cue. Each holds until reset; the text is the failure's reason.
    std::optional<QString> initializeFailure;
    QSet<QString> unreachable;      // addresses (with ":") whose connect fails
    QSet<QString> servicesFailing;  // addresses (with ":") whose service listing fails
    std::optional<QString> writeFailure;
    std::optional<QString> disconnectFailure;  // a failure other than an unknown device
    std::chrono::milliseconds latency{0};
    std::chrono::milliseconds connectDelay{0};  // added to the latency of each connect

    // What the system holds linked or paired, as knownDevices() answers it.
    QList<BleKnownDevice> known;

    // The device drops its link: the central forgets nothing, but writes to it fail (with
    // BleLinkDownError: nothing was sent) until it is connected again, and a connection state
    // change (connected false) is raised for its handle.
    // `told` false: the drop goes unreported, as when the radio misses it.
    void dropLink(const QString& address, bool told = true);
    // The central forgets the device's handles (later requests about them throw
    // UnknownBleDeviceError), as after a restart of the radio.
    void forgetDevice(const QString& address);

    QStringList calls;
    QList<Write> writes;
    bool scanning() const { return _scanning; }

    QCoro::Task<void> initialize() override;
    void startScan() override;
    void stopScan() override;
    QCoro::Task<QList<BleKnownDevice>> knownDevices() override;
    QCoro::Task<BleDeviceHandle> connectDevice(QString address) override;
    QCoro::Task<QList<QString>> services(BleDeviceHandle device, bool refresh) override;
    QCoro::Task<QList<BleCharacteristic>> characteristics(BleDeviceHandle device,
                                                          QString serviceUuid,
                                                          bool refresh) override;
    QCoro::Task<void> writeWithResponse(BleDeviceHandle device, QString serviceUuid,
                                        QString characteristicUuid, QByteArray value) override;
    QCoro::Task<void> disconnectDevice(BleDeviceHandle device) override;
    void releaseDevice(BleDeviceHandle device) override;

private:
    QCoro::Task<void> _answerLater();
    const Device& _deviceFor(const BleDeviceHandle& handle) const;  // throws for unknown handles

    QList<Device> _devices;
    QList<Advertisement> _advertisements;
    bool _scanning = false;
    int _scanGeneration = 0;
    QHash<QString, QString> _handles;  // handle id -> address without ":"
    QSet<QString> _droppedLinks;       // addresses without ":"
    int _nextHandle = 1;
};

// A GATT characteristic with the given properties, for GATT tables in tests.
inline BleCharacteristic characteristic(QString uuid, std::initializer_list<GattProperty> props) {
    BleCharacteristic c{std::move(uuid), 0};
    for (GattProperty p : props)
        c.properties |= static_cast<quint8>(p);
    return c;
}

}  // namespace printchannel::fakes
