#include "ui/widgets/bluetooth_tab_model.h"

#include <QSet>
#include <exception>

namespace printchannel {

namespace {

// Asks for the discovery to stop without waiting; its outcome does not matter to the tab.
void requestStopDiscovery(BluetoothService* bluetooth) {
    if (bluetooth)
        bluetooth->stopDiscovery();
}

QString deviceTitle(const QString& name) {
    return name.isEmpty() ? QStringLiteral("Unknown Device") : name;
}

}  // namespace

BluetoothTabModel::BluetoothTabModel(QObject* parent) : DeviceListModel(parent) {
    _scanStopTimer.setSingleShot(true);
    _scanStopTimer.setInterval(defaultScanDuration);
    _pollTimer.setInterval(defaultPollInterval);
    QObject::connect(&_pollTimer, &QTimer::timeout, this, [this] { _pollDiscovered(); });
    QObject::connect(&_scanStopTimer, &QTimer::timeout, this, [this] {
        _pollDiscovered();
        _stopScan();
    });
}

BluetoothTabModel::~BluetoothTabModel() {
    _scanStopTimer.stop();
    _pollTimer.stop();
    if (_started)
        requestStopDiscovery(_bluetooth);
}

void BluetoothTabModel::setBluetoothService(BluetoothService* bluetooth) {
    if (_bluetooth == bluetooth)
        return;
    _bluetooth = bluetooth;
    emit bluetoothServiceChanged();
}

void BluetoothTabModel::setScanDuration(int milliseconds) {
    if (milliseconds == scanDuration())
        return;
    _scanStopTimer.setInterval(milliseconds);
    emit timingsChanged();
}

void BluetoothTabModel::setPollInterval(int milliseconds) {
    if (milliseconds == pollInterval())
        return;
    _pollTimer.setInterval(milliseconds);
    emit timingsChanged();
}

void BluetoothTabModel::start() {
    if (_started)
        return;
    _started = true;
    if (_bluetooth)
        _adapter = _bluetooth->adapter();
    _updateRows();
    _loadPairedDevices();
    _startScan();
}

QCoro::Task<> BluetoothTabModel::_loadPairedDevices() {
    QPointer<BluetoothTabModel> self(this);
    QList<PairedDevice> paired;
    try {
        if (_bluetooth)
            paired = co_await _bluetooth->getPairedDevices();
    } catch (const std::exception&) {
        // Shown as no paired devices; no error text.
        paired.clear();
    }
    if (!self)
        co_return;
    _pairedDevices = std::move(paired);
    emit loadingChanged();
    _updateRows();
}

QCoro::Task<> BluetoothTabModel::_startScan() {
    QPointer<BluetoothTabModel> self(this);
    QPointer<BluetoothService> bluetooth = _bluetooth;
    _setScanning(true);
    try {
        if (bluetooth)
            co_await bluetooth->startDiscovery();
    } catch (const std::exception&) {
        if (self)
            self->_stopScan();
        co_return;
    }
    if (!self) {
        // The tab went away while the discovery was starting: its stop request may have come
        // before the start, so nobody would end this discovery, and a timer left behind would
        // stop the discovery of the next Bluetooth tab instead.
        requestStopDiscovery(bluetooth);
        co_return;
    }
    // The scan's time counts from here, not from the set-up.
    _pollTimer.start();
    _scanStopTimer.start();
}

QCoro::Task<> BluetoothTabModel::_pollDiscovered() {
    QPointer<BluetoothTabModel> self(this);
    QList<DiscoveredDevice> found;
    try {
        if (!_bluetooth)
            co_return;
        found = co_await _bluetooth->getDiscoveredDevices();
    } catch (const std::exception&) {
        co_return;  // a failed poll keeps the last good list
    }
    if (!self)
        co_return;

    QSet<QString> pairedAddresses;
    if (_pairedDevices) {
        for (const PairedDevice& device : std::as_const(*_pairedDevices))
            pairedAddresses.insert(device.macAddress);
    }
    QList<DiscoveredDevice> discovered;
    for (const DiscoveredDevice& device : std::as_const(found)) {
        if (!pairedAddresses.contains(device.address))
            discovered.append(device);
    }
    _discoveredDevices = std::move(discovered);
    _updateRows();
}

void BluetoothTabModel::_stopScan() {
    _scanStopTimer.stop();
    _pollTimer.stop();
    requestStopDiscovery(_bluetooth);
    _setScanning(false);
}

void BluetoothTabModel::_setScanning(bool scanning) {
    if (_isScanning == scanning)
        return;
    _isScanning = scanning;
    emit scanningChanged();
    _updateRows();
}

QString BluetoothTabModel::emptyText(BluetoothAdapter adapter) {
    switch (adapter) {
        case BluetoothAdapter::off:
            return QStringLiteral("Bluetooth is off. Switch it on to find printers.");
        case BluetoothAdapter::missing:
            return QStringLiteral("Bluetooth is not available on this terminal.");
        case BluetoothAdapter::on:
            break;
    }
    return QStringLiteral("No devices found.");
}

void BluetoothTabModel::_updateRows() {
    QList<Row> rows;
    if (_pairedDevices) {
        if (!_pairedDevices->isEmpty()) {
            rows.append(Row{Kind::Header, QStringLiteral("Paired Devices"), {}, {}, false});
            for (const PairedDevice& device : std::as_const(*_pairedDevices))
                rows.append(Row{Kind::Device, deviceTitle(device.name), device.macAddress,
                                device.name, true});
        }
        if (!_discoveredDevices.isEmpty()) {
            rows.append(Row{Kind::Header, QStringLiteral("Available Devices"), {}, {}, false});
            for (const DiscoveredDevice& device : std::as_const(_discoveredDevices))
                rows.append(Row{Kind::Device, deviceTitle(device.name), device.address, device.name,
                                false});
        }
        if (_isScanning)
            rows.append(
                Row{Kind::Scanning, QStringLiteral("Scanning for devices..."), {}, {}, false});
        if (rows.isEmpty())
            rows.append(Row{Kind::Message, emptyText(_adapter), {}, {}, false});
    }
    setRows(std::move(rows));
}

QCoro::Task<bool> BluetoothTabModel::connectDevice(Row row) {
    QPointer<BluetoothService> bluetooth = _bluetooth;
    if (!bluetooth)
        co_return false;
    // The scan goes on while the connect runs. (The task is made in a statement of its own: g++ 12
    // destroys an argument passed by value twice when the call stands inside a co_await.)
    const QCoro::Task<bool> attempt = bluetooth->connectToDevice(row.address);
    const bool connected = co_await attempt;
    co_return connected;
}

}  // namespace printchannel
