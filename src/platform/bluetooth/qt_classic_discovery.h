#pragma once

#include <QBluetoothDeviceDiscoveryAgent>
#include <memory>

#include "platform/bluetooth/classic_discovery.h"

namespace printchannel {

// Classic Bluetooth inquiry over QBluetoothDeviceDiscoveryAgent. The agent keeps what it found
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
};

}  // namespace printchannel
