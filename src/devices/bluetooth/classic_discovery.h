#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "devices/bluetooth/bluetooth_error.h"

namespace printchannel {

// One device found by a classic Bluetooth inquiry. `name` is absent when none was reported.
struct ClassicDevice {
    std::optional<QString> name;
    QString address;
    bool paired = false;
};

// A classic Bluetooth discovery (inquiry). Failures are thrown as BluetoothError.
class ClassicDiscovery {
public:
    virtual ~ClassicDiscovery() = default;
    virtual QCoro::Task<bool> startDiscovery() = 0;
    virtual QCoro::Task<bool> stopDiscovery() = 0;
    virtual QCoro::Task<QList<ClassicDevice>> discoveredDevices() = 0;
};

using ClassicDiscoveryFactory = std::function<std::unique_ptr<ClassicDiscovery>()>;

}  // namespace printchannel
