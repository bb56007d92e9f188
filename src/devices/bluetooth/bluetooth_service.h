#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include <QCoro/QCoroTask>

#include "receipt/receipt_bytes.h"

#include "devices/bluetooth/ble_central.h"
#include "devices/bluetooth/classic_discovery.h"
#include "devices/bluetooth/permission_service.h"
#include "devices/bluetooth/bluetooth_printing_layer.h"

namespace printchannel {

// One device found by the classic discovery.
struct DiscoveredDevice {
    QString name;
    QString address;
    bool operator==(const DiscoveredDevice&) const = default;
};

// A receipt that did not reach the Bluetooth printer; what() names the device and the reason.
class BluetoothPrintError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct BluetoothServiceTimings {
    std::chrono::milliseconds scan{5000};        // length of one BLE scan
    std::chrono::milliseconds reconnect{10000};  // a print's wait for a printer that dropped its link
};

// Whether the terminal's Bluetooth can be used: what staff are told when no device shows.
enum class BluetoothAdapter {
    on,       // an adapter is there and powered (or nobody can tell)
    off,      // the adapter is there but switched off
    missing,  // no adapter, or no Bluetooth service (BlueZ) running
};

// The road to Bluetooth LE printers: listing, connecting, printing, and the classic discovery
// behind the "Available Devices" list. One instance per process.
class BluetoothService : public QObject {
    Q_OBJECT
public:
    BluetoothService(std::shared_ptr<BleCentral> central, ClassicDiscoveryFactory classicFactory,
                     std::shared_ptr<PermissionService> permissions,
                     BluetoothServiceTimings timings = {}, QObject* parent = nullptr);
    ~BluetoothService() override;

    // The devices that advertised during one scan, then those that the system holds linked or
    // paired. Fails only when the BLE central cannot be initialised.
    QCoro::Task<QList<PairedDevice>> getPairedDevices();

    // The start-up auto-connect; answers the entry it connected, if any. Scans, then:
    // - with a remembered printer, connects that address and no other;
    // - with none, links each device heard (or held linked by the system) and keeps the one
    //   whose writable characteristic lies in a receipt printer's service, but only when it is
    //   the only such device: several printers around are the user's choice. Devices turned
    //   down are let go at once; a device that fails to connect is passed over.
    QCoro::Task<QList<PairedDevice>> connect(std::optional<QString> rememberedAddress = {});

    // True when a printer connection is held afterwards; never fails.
    QCoro::Task<bool> connectToDevice(QString address);

    // Completes at once, without suspending.
    QCoro::Task<bool> isConnected();
    // The address of the held printer connection, empty when none is held; the print path
    // remembers it once a receipt has gone there (connectedAddressChanged tells of changes).
    QString connectedAddress() const { return _layer->connectedAddress(); }

    // Writes the receipt to the connected printer. When that fails the connection drop is
    // started and BluetoothPrintError is thrown.
    QCoro::Task<void> print(ReceiptBytes bytes);

    QCoro::Task<void> startDiscovery();
    QCoro::Task<void> stopDiscovery();
    QCoro::Task<QList<DiscoveredDevice>> getDiscoveredDevices();

    // True when scanning, connecting and location are all granted, after asking for the denied
    // ones.
    QCoro::Task<bool> _requestPermissions();

    BluetoothPrintingLayer& printingLayer() { return *_layer; }

    // How the adapter stands now; `on` unless a probe was set (the system's service has one).
    using AdapterProbe = std::function<BluetoothAdapter()>;
    void setAdapterProbe(AdapterProbe probe) { _adapterProbe = std::move(probe); }
    BluetoothAdapter adapter() const { return _adapterProbe ? _adapterProbe() : BluetoothAdapter::on; }

Q_SIGNALS:
    void connectedAddressChanged(const QString& address);

private:
    ClassicDiscovery& _classicInstance();

    AdapterProbe _adapterProbe;

    std::unique_ptr<BluetoothPrintingLayer> _layer;
    ClassicDiscoveryFactory _classicFactory;
    std::unique_ptr<ClassicDiscovery> _classic;
    std::shared_ptr<PermissionService> _permissions;
};

// The service over the Qt Bluetooth layers of this machine.
std::unique_ptr<BluetoothService> createSystemBluetoothService(QObject* parent = nullptr);

}  // namespace printchannel
