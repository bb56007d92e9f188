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

// One device found by the BLE scan: its advertised local name and its address.
struct PairedDevice {
    QString name;
    QString macAddress;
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
    BluetoothPrintingLayer(std::shared_ptr<BleCentral> central,
                           std::chrono::milliseconds scanDuration, QObject* parent = nullptr);
    ~BluetoothPrintingLayer() override;

    // Scans for the scan duration and answers the devices that showed a non-blank name (or none
    // at all, as "N/A"), once per address. Throws when the central cannot be initialised.
    QCoro::Task<QList<PairedDevice>> scan();

    // True when a connection is held afterwards. Throws on failures of the attempt. Under
    // receiptPrintersOnly a device whose write target is not in a known receipt-printer service
    // (resources/ble_printer_services.json) is not taken.
    QCoro::Task<bool> connect(QString address,
                              BleConnectPolicy policy = BleConnectPolicy::anyWritableDevice);

    bool isConnected() const { return !_connectedAddress.isEmpty(); }
    const QString& connectedAddress() const { return _connectedAddress; }
    const QString& writeServiceUuid() const { return _writeService; }
    const QString& writeCharacteristicUuid() const { return _writeCharacteristic; }
    const QList<PairedDevice>& scanList() const { return _scanList; }

    // One write with response of all the bytes. On failure the connection drop is started (not
    // awaited) and the failure is answered; nullopt means the central took the bytes.
    QCoro::Task<std::optional<BleWriteFailure>> write(ReceiptBytes bytes);

Q_SIGNALS:
    // The connection events: raised by the layer after its connects and disconnects and
    // forwarded from the central when a device drops its link. Keyed by the address as passed to
    // connect().
    void connectionEvent(const QString& address, bool connected);
    // The connection drop after a failed write has finished (whatever its outcome).
    void dropFinished();
    // A first initialisation of the central has ended (so waiting listings go on).
    void initializationEnded();

private:
    QCoro::Task<void> _ensureInitialized();
    QCoro::Task<void> _drop();
    void _onCentralConnectionState(const BleDeviceHandle& device, bool connected);

    std::shared_ptr<BleCentral> _central;
    std::chrono::milliseconds _scanDuration;

    bool _bleReady = false;
    bool _initializing = false;
    QList<PairedDevice> _scanList;
    QMetaObject::Connection _scanSubscription;
    QString _connectedAddress;
    QString _writeService;
    QString _writeCharacteristic;
    QPointer<ConnectListener> _connectListener;
    QHash<QString, BleDeviceHandle> _deviceHandles;  // keyed by the address as passed
};

}  // namespace printchannel
