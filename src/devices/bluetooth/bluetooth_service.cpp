/*
 * Fronts the BLE printing layer and the classic discovery. Listing and printing pass straight to
 * the layer. connect() either connects one remembered address, or probes each device heard with
 * attach() under the receipt-printer policy, keeps a printer only when exactly one answered, and
 * turns every other probed device down. A failed print becomes a BluetoothPrintError. Classic
 * discovery is built from the factory on first use, and starting it first asks the runtime
 * permissions.
 */
#include "devices/bluetooth/bluetooth_service.h"

#include <QBluetoothLocalDevice>
#include <QHash>

#include <array>
#include <utility>

#include "devices/bluetooth/desktop_permission_service.h"
#include "devices/bluetooth/qt_ble_central.h"
#include "devices/bluetooth/qt_classic_discovery.h"

namespace printchannel {

BluetoothService::BluetoothService(std::shared_ptr<BleCentral> central,
                                   ClassicDiscoveryFactory classicFactory,
                                   std::shared_ptr<PermissionService> permissions,
                                   BluetoothServiceTimings timings, QObject* parent)
    : QObject(parent),
      _layer(std::make_unique<BluetoothPrintingLayer>(std::move(central), timings.scan,
                                                      timings.reconnect)),
      _classicFactory(std::move(classicFactory)),
      _permissions(std::move(permissions)) {
    // The layer is built without a Qt parent and lives as long as _layer; only its held-address
    // changes are relayed to this service's signal.
    QObject::connect(_layer.get(), &BluetoothPrintingLayer::connectedAddressChanged, this,
                     &BluetoothService::connectedAddressChanged);
}

BluetoothService::~BluetoothService() = default;

QCoro::Task<QList<PairedDevice>> BluetoothService::getPairedDevices() {
    co_return co_await _layer->scan();
}

QCoro::Task<QList<PairedDevice>> BluetoothService::connect(
    std::optional<QString> rememberedAddress) {
    const QList<PairedDevice> devices = co_await _layer->scan();

    if (rememberedAddress) {
        // The printer that served before, and no look-alike: connected even when this scan
        // did not hear it.
        PairedDevice entry{QStringLiteral("N/A"), *rememberedAddress};
        // When the scan heard the remembered address, its scanned entry (name and presence)
        // replaces the "N/A" one; with duplicates the last match wins.
        for (const PairedDevice& d : devices) {
            if (d.macAddress == *rememberedAddress)
                entry = d;
        }
        const bool held = co_await connectToDevice(*rememberedAddress);
        // The layer's connect answers true whenever some connection is held afterwards, so the
        // address is compared too: with another printer already held, the result is an empty list.
        co_return held && _layer->connectedAddress() == *rememberedAddress
            ? QList<PairedDevice>{entry}
            : QList<PairedDevice>{};
    }

    // Each device is linked to read its services. Those that are no receipt printer are let go
    // at once; the printers stay linked until it is known whether there is only one.
    QList<PairedDevice> printers;
    QHash<QString, BleWriteTarget> targets;
    bool userStepsIn = false;
    for (const PairedDevice& device : devices) {
        if (device.presence == BlePresence::paired)
            continue;  // silent and unlinked: not around
        // A connect that the user started meanwhile decides; probing on would take its connect
        // listener over.
        userStepsIn = _layer->isConnected() || _layer->attachesRunning() > 0;
        if (userStepsIn)
            break;
        // Someone else's link (the system held it before we came) is only forgotten.
        const bool keepLink = device.presence == BlePresence::connected;
        std::optional<BleWriteTarget> target;
        try {
            target = co_await _layer->attach(device.macAddress,
                                             BleConnectPolicy::receiptPrintersOnly);
        } catch (const std::exception&) {
            // A device that does not answer is passed over; the next may be the printer.
        }
        // A device whose attach threw also lands here with no target and is turned down, so no
        // failed probe stays linked.
        if (target) {
            printers.append(device);
            targets.insert(device.macAddress, *target);
        } else {
            co_await _layer->turnDown(device.macAddress, keepLink);
        }
    }

    QList<PairedDevice> connected;
    // take() refuses when a connection is held already. With two printers found, neither is taken
    // and both are turned down below.
    if (printers.size() == 1 && !userStepsIn &&
        _layer->take(printers.front().macAddress, targets.value(printers.front().macAddress)))
        connected.append(printers.front());
    for (const PairedDevice& printer : std::as_const(printers)) {
        // Every probed printer except the one taken is let go; one the system held linked
        // beforehand only has its link forgotten.
        if (connected.isEmpty() || printer.macAddress != connected.front().macAddress)
            co_await _layer->turnDown(printer.macAddress,
                                      printer.presence == BlePresence::connected);
    }
    co_return connected;
}

QCoro::Task<bool> BluetoothService::connectToDevice(QString address) {
    bool connected = false;
    // Any failure of the attempt is swallowed, so callers only ever see false.
    try {
        connected = co_await _layer->connect(std::move(address));
    } catch (const std::exception&) {
        connected = false;
    }
    co_return connected;
}

QCoro::Task<bool> BluetoothService::isConnected() {
    // Reads the layer's state at once; there is nothing to await.
    co_return _layer->isConnected();
}

QCoro::Task<void> BluetoothService::print(ReceiptBytes bytes) {
    const std::optional<BleWriteFailure> failure = co_await _layer->write(std::move(bytes));
    if (!failure)
        co_return;
    // The connection drop is already under way; the user still has to learn that nothing printed.
    if (failure->address.isEmpty())
        throw BluetoothPrintError("No Bluetooth printer is connected.");
    const QString text = QStringLiteral("Printer \"%1\" did not take the receipt: %2.")
                             .arg(printerLabel(failure->name, failure->address), failure->reason);
    throw BluetoothPrintError(text.toStdString());
}

// Built on first use. When the factory answers null, this throws, and the next call asks the
// factory again.
ClassicDiscovery& BluetoothService::_classicInstance() {
    if (!_classic) {
        _classic = _classicFactory();
        if (!_classic)
            throw BluetoothError("Bluetooth discovery is not available on this computer.");
    }
    return *_classic;
}

QCoro::Task<void> BluetoothService::startDiscovery() {
    const bool allowed = co_await _requestPermissions();
    // Without every permission, discovery quietly does not start and no error reaches the caller.
    if (!allowed)
        co_return;
    co_await _classicInstance().startDiscovery();
}

QCoro::Task<void> BluetoothService::stopDiscovery() {
    // Stopping and listing ask no permissions, but either may still build the discovery and throw
    // when none is available.
    co_await _classicInstance().stopDiscovery();
}

QCoro::Task<QList<DiscoveredDevice>> BluetoothService::getDiscoveredDevices() {
    const QList<ClassicDevice> found = co_await _classicInstance().discoveredDevices();
    QList<DiscoveredDevice> devices;
    devices.reserve(found.size());
    // A device without a name is listed as "Unknown"; the paired flag is not carried over.
    for (const ClassicDevice& d : found)
        devices.append(DiscoveredDevice{d.name.value_or(QStringLiteral("Unknown")), d.address});
    co_return devices;
}

namespace {
constexpr std::array<Permission, 3> discoveryPermissions{
    Permission::bluetoothScan, Permission::bluetoothConnect, Permission::locationWhenInUse};
}  // namespace

QCoro::Task<bool> BluetoothService::_requestPermissions() {
    const auto& permissions = discoveryPermissions;
    std::array<PermissionStatus, 3> statuses{};
    // All three statuses are read before any request is made.
    for (std::size_t i = 0; i < permissions.size(); ++i)
        statuses[i] = co_await _permissions->status(permissions[i]);

    for (std::size_t i = 0; i < permissions.size(); ++i) {
        // Only denied and permanently denied permissions are asked for again; restricted, limited
        // and provisional are left as they are, and they also fail the final check.
        if (statuses[i] == PermissionStatus::denied ||
            statuses[i] == PermissionStatus::permanentlyDenied) {
            const std::optional<PermissionStatus> answer =
                co_await _permissions->request(permissions[i]);
            // A request that gets no answer counts as denied.
            statuses[i] = answer.value_or(PermissionStatus::denied);
        }
    }

    // The result is true only when all three are granted, e.g. granted, granted, limited gives
    // false.
    bool granted = true;
    for (PermissionStatus s : statuses)
        granted = granted && s == PermissionStatus::granted;
    co_return granted;
}

std::unique_ptr<BluetoothService> createSystemBluetoothService(QObject* parent) {
    auto service = std::make_unique<BluetoothService>(
        std::make_shared<QtBleCentral>(),
        [] { return std::unique_ptr<ClassicDiscovery>(std::make_unique<QtClassicDiscovery>()); },
        std::make_shared<DesktopPermissionService>(), BluetoothServiceTimings{}, parent);
    // The probe runs anew on each adapter() call, so it reflects the adapter's state at that
    // moment.
    service->setAdapterProbe([] {
        // No adapter is listed when BlueZ is not running either.
        if (QBluetoothLocalDevice::allDevices().isEmpty())
            return BluetoothAdapter::missing;
        // Any host mode other than powered off counts as on.
        return QBluetoothLocalDevice().hostMode() == QBluetoothLocalDevice::HostPoweredOff
                   ? BluetoothAdapter::off
                   : BluetoothAdapter::on;
    });
    return service;
}

}  // namespace printchannel
