#pragma once

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>

#include "receipt/receipt_bytes.h"

#include "devices/bluetooth/ble_central.h"

namespace printchannel {

// How a listing came to know a device.
enum class BlePresence {
    advertising,  // heard in this scan
    connected,    // silent, but the system holds its link (a linked LE device does not advertise)
    paired,       // silent and not linked, but paired with this computer
};

// One device found by the BLE scan: its advertised local name and its address.
struct PairedDevice {
    QString name;
    QString macAddress;
    BlePresence presence = BlePresence::advertising;
    bool operator==(const PairedDevice&) const = default;
};

// A Bluetooth printer as the user reads its name: "name (address)", or the address alone when
// the device showed no name.
QString printerLabel(const QString& name, const QString& address);

// Why a receipt did not reach the Bluetooth printer.
struct BleWriteFailure {
    QString address;  // the connected address at the time, empty when none was held
    QString name;     // the device's scanned name, when it is known
    QString reason;   // why, in words that follow the printer's name (as the central words it)
};

// Where receipts go on a device: a service and its writable characteristic.
struct BleWriteTarget {
    QString service;
    QString characteristic;
};

class ConnectListener;

// Which devices a connect takes.
enum class BleConnectPolicy {
    anyWritableDevice,      // the user chose the device
    receiptPrintersOnly,    // unattended: the write target must lie in a receipt printer's service
};

// Holds the one BLE printer connection of the process over a BLE central: scanning, connecting
// and finding the write target, writing, and dropping the connection after a failed write.
class BluetoothPrintingLayer : public QObject {
    Q_OBJECT
public:
    // `reconnectBound` limits how long a print waits for a printer whose link dropped while idle.
    BluetoothPrintingLayer(std::shared_ptr<BleCentral> central,
                           std::chrono::milliseconds scanDuration,
                           std::chrono::milliseconds reconnectBound, QObject* parent = nullptr);
    ~BluetoothPrintingLayer() override;

    // Scans for the scan duration and answers the devices that showed a non-blank name (or none
    // at all, as "N/A"), once per address, then the silent ones that the system holds linked or
    // paired. Throws when the central cannot be initialised.
    QCoro::Task<QList<PairedDevice>> scan();

    // True when a connection is held afterwards. Throws on failures of the attempt.
    QCoro::Task<bool> connect(QString address);

    // Links the device and finds its write target without taking the connection: the device
    // stays linked under its handle until take() or turnDown(). Nothing when it offers no target
    // under `policy` (the device then stays linked as well), or when a later request took the
    // connect listener over. Throws on failures of the attempt.
    QCoro::Task<std::optional<BleWriteTarget>> attach(QString address, BleConnectPolicy policy);
    // How many attach() requests are running.
    qsizetype attachesRunning() const { return _attaching.size(); }
    // Makes an attached device the held connection; false when one is held already.
    bool take(const QString& address, const BleWriteTarget& target);
    // Lets an attached device go: its link is closed, or only forgotten when `keepLink` (a link
    // that the system held before this process came). Never the held connection, nor a device
    // that another request is linking; never fails.
    QCoro::Task<void> turnDown(QString address, bool keepLink);

    bool isConnected() const { return !_connectedAddress.isEmpty(); }
    const QString& connectedAddress() const { return _connectedAddress; }
    const QString& writeServiceUuid() const { return _writeService; }
    const QString& writeCharacteristicUuid() const { return _writeCharacteristic; }
    const QList<PairedDevice>& scanList() const { return _scanList; }

    // One write with response of all the bytes. A printer whose link dropped while idle is
    // linked again first, within the reconnect bound. On failure the connection drop is started
    // (not awaited) and the failure is answered; nullopt means the central took the bytes.
    QCoro::Task<std::optional<BleWriteFailure>> write(ReceiptBytes bytes);

Q_SIGNALS:
    // The connection events: raised by the layer after its connects and disconnects and
    // forwarded from the central when a device drops its link. Keyed by the address as passed to
    // connect().
    void connectionEvent(const QString& address, bool connected);
    // The held connection changed: the address now held, empty when none is.
    void connectedAddressChanged(const QString& address);
    // The connection drop after a failed write has finished (whatever its outcome).
    void dropFinished();
    // A first initialisation of the central has ended (so waiting listings go on).
    void initializationEnded();
    // A relink of the held printer has ended (so prints waiting for it go on).
    void reconnectEnded();

private:
    QCoro::Task<void> _ensureInitialized();
    QCoro::Task<std::optional<BleWriteTarget>> _attach(QString address, BleConnectPolicy policy);
    QCoro::Task<void> _drop();
    QCoro::Task<std::optional<QString>> _relinkWithinBound();
    QCoro::Task<void> _relink(QString address);
    void _onCentralConnectionState(const BleDeviceHandle& device, bool connected);

    std::shared_ptr<BleCentral> _central;
    std::chrono::milliseconds _scanDuration;
    std::chrono::milliseconds _reconnectBound;

    bool _bleReady = false;
    bool _initializing = false;
    QList<PairedDevice> _scanList;
    QMetaObject::Connection _scanSubscription;
    QString _connectedAddress;
    QString _writeService;
    QString _writeCharacteristic;
    QPointer<ConnectListener> _connectListener;
    QHash<QString, BleDeviceHandle> _deviceHandles;  // keyed by the address as passed
    QHash<QString, int> _attaching;  // addresses with attach() requests running, and how many
    bool _linkDown = false;       // the held printer dropped its link while no write ran
    bool _relinking = false;
    std::optional<QString> _relinkFailure;  // why the last relink failed
};

}  // namespace printchannel
