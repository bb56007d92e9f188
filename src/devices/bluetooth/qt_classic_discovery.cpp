#include "devices/bluetooth/qt_classic_discovery.h"

#include <QBluetoothLocalDevice>

namespace printchannel {

namespace {

void requireAdapter() {
    if (QBluetoothLocalDevice::allDevices().isEmpty())
        throw BluetoothError("No Bluetooth adapter is available on this computer.");
}

QString addressOf(const QBluetoothDeviceInfo& info) {
    // Apple platforms hide addresses and identify devices by a UUID instead.
    if (!info.address().isNull())
        return info.address().toString();
    return info.deviceUuid().toString(QUuid::WithoutBraces);
}

}  // namespace

QtClassicDiscovery::QtClassicDiscovery() = default;
QtClassicDiscovery::~QtClassicDiscovery() = default;

QCoro::Task<bool> QtClassicDiscovery::startDiscovery() {
    requireAdapter();
    if (!_agent) {
        _agent = std::make_unique<QBluetoothDeviceDiscoveryAgent>();
        QObject::connect(_agent.get(), &QBluetoothDeviceDiscoveryAgent::deviceDiscovered,
                         _agent.get(), [this](const QBluetoothDeviceInfo& info) {
                             if (!_reportingCache)
                                 _heard.insert(addressOf(info));
                         });
        QObject::connect(_agent.get(), &QBluetoothDeviceDiscoveryAgent::deviceUpdated,
                         _agent.get(),
                         [this](const QBluetoothDeviceInfo& info, QBluetoothDeviceInfo::Fields) {
                             _heard.insert(addressOf(info));
                         });
    }
    if (_agent->isActive())
        co_return true;
    // Qt reports every device in BlueZ's cache while the discovery starts, present or long gone;
    // such a device counts once it is heard again (deviceUpdated, with a fresh RSSI).
    _heard.clear();
    _reportingCache = true;
    // Both methods, so that BlueZ's one discovery filter of this process (which the BLE scan
    // shares) has transport "auto" and the BLE scan still hears LE-only printers.
    _agent->start(QBluetoothDeviceDiscoveryAgent::ClassicMethod |
                  QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
    _reportingCache = false;
    if (_agent->error() != QBluetoothDeviceDiscoveryAgent::NoError)
        throw BluetoothError(_agent->errorString().toStdString());
    co_return true;
}

QCoro::Task<bool> QtClassicDiscovery::stopDiscovery() {
    if (!_agent || !_agent->isActive())
        co_return false;
    _agent->stop();
    co_return true;
}

QCoro::Task<QList<ClassicDevice>> QtClassicDiscovery::discoveredDevices() {
    QList<ClassicDevice> devices;
    if (!_agent)
        co_return devices;
    QBluetoothLocalDevice local;
    for (const QBluetoothDeviceInfo& info : _agent->discoveredDevices()) {
        // The inquiry's devices heard in this discovery only; LE-only ones are the BLE scan's
        // business.
        if (!(info.coreConfigurations() & QBluetoothDeviceInfo::BaseRateCoreConfiguration) ||
            !_heard.contains(addressOf(info)))
            continue;
        ClassicDevice d;
        // Qt gives an empty name when the inquiry did not resolve one.
        if (!info.name().isEmpty())
            d.name = info.name();
        d.address = addressOf(info);
        d.paired = local.isValid() && !info.address().isNull() &&
                   local.pairingStatus(info.address()) != QBluetoothLocalDevice::Unpaired;
        devices.append(d);
    }
    co_return devices;
}

}  // namespace printchannel
