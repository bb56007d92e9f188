#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QtGlobal>
#include <optional>

#include <QCoro/QCoroTask>

#include "devices/bluetooth/bluetooth_error.h"

namespace printchannel {

// One advertisement seen during a scan. `localName` is absent when the advertisement carries no
// local name at all (which is not the same as an empty one).
struct BleScanResult {
    QString address;
    std::optional<QString> localName;
};

// A device that the system's Bluetooth stack holds: linked now (possibly by a process that has
// since died; a linked LE device no longer advertises) or paired earlier.
struct BleKnownDevice {
    QString address;
    std::optional<QString> name;  // absent when the stack knows none
    bool connected = false;
    bool paired = false;
};

// GATT characteristic properties, as the bits of the characteristic declaration.
enum class GattProperty : quint8 {
    broadcast = 0x01,
    read = 0x02,
    writeWithoutResponse = 0x04,
    write = 0x08,  // write with response (Write Request)
    notify = 0x10,
    indicate = 0x20,
};

struct BleCharacteristic {
    QString uuid;
    quint8 properties = 0;  // bits of GattProperty

    bool has(GattProperty p) const { return (properties & static_cast<quint8>(p)) != 0; }
    bool operator==(const BleCharacteristic&) const = default;
};

// What the central hands out for a connected device; every later request about that device
// goes through it.
struct BleDeviceHandle {
    QString id;
    bool operator==(const BleDeviceHandle&) const = default;
};

// A Bluetooth LE central (GATT client). Failures are thrown as BluetoothError; asking about a
// handle the central does not know throws UnknownBleDeviceError. A failed request about a device
// says why in words that go after the printer's name in the user's text: lower case, no full
// stop ("the printer disconnected").
class BleCentral : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~BleCentral() override = default;

    // Prepares the radio; throws BluetoothError when there is no usable adapter.
    virtual QCoro::Task<void> initialize() = 0;

    // Scan control; both return at once. Results arrive through scanResult().
    virtual void startScan() = 0;
    virtual void stopScan() = 0;

    // The devices that the system holds connected or paired, whether or not they advertise.
    virtual QCoro::Task<QList<BleKnownDevice>> knownDevices() = 0;

    // Connects the device at `address` (as the central spells it). A link that the system already
    // holds is taken over as it is.
    virtual QCoro::Task<BleDeviceHandle> connectDevice(QString address) = 0;
    // Service UUIDs in the device's order; `refresh` forces a fresh service discovery.
    virtual QCoro::Task<QList<QString>> services(BleDeviceHandle device, bool refresh) = 0;
    // Characteristics of one service in the device's order.
    virtual QCoro::Task<QList<BleCharacteristic>> characteristics(BleDeviceHandle device,
                                                                  QString serviceUuid,
                                                                  bool refresh) = 0;
    // One write with response of the whole value; the central carries it out as it sees fit.
    // Throws BleLinkDownError when the link was already gone, so that nothing was sent.
    virtual QCoro::Task<void> writeWithResponse(BleDeviceHandle device, QString serviceUuid,
                                                QString characteristicUuid, QByteArray value) = 0;
    virtual QCoro::Task<void> disconnectDevice(BleDeviceHandle device) = 0;
    // Forgets the handle but leaves the link as it is, for a link that another program may use.
    virtual void releaseDevice(BleDeviceHandle device) = 0;

Q_SIGNALS:
    void scanResult(const printchannel::BleScanResult& result);
    // A device dropped its link (connected false) or came back; keyed by the handle.
    void connectionStateChanged(const printchannel::BleDeviceHandle& device, bool connected);
};

}  // namespace printchannel
