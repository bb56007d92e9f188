#pragma once

#include <QBluetoothDeviceDiscoveryAgent>
#include <QSet>
#include <memory>

#include "devices/bluetooth/classic_discovery.h"

namespace printchannel {

// Classic Bluetooth inquiry over QBluetoothDeviceDiscoveryAgent. The agent keeps what it heard
// until the next start.
class QtClassicDiscovery : public ClassicDiscovery {
public:
    QtClassicDiscovery();
    ~QtClassicDiscovery() override;

    QCoro::Task<bool> startDiscovery() override;
    QCoro::Task<bool> stopDiscovery() override;
    QCoro::Task<QList<ClassicDevice>> discoveredDevices() override;

private:
    std::unique_ptr<QBluetoothDeviceDiscoveryAgent> _agent;
    QSet<QString> _heard;  // addresses heard in the current (or last) discovery
    bool _reportingCache = false;  // while the agent starts
};

}  // namespace printchannel
