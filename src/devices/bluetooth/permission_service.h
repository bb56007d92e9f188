#pragma once

#include <optional>

#include <QCoro/QCoroTask>

namespace printchannel {

enum class Permission { bluetoothScan, bluetoothConnect, locationWhenInUse };

enum class PermissionStatus {
    denied,
    granted,
    restricted,
    limited,
    permanentlyDenied,
    provisional
};

// The platform's runtime permissions.
class PermissionService {
public:
    virtual ~PermissionService() = default;
    virtual QCoro::Task<PermissionStatus> status(Permission permission) = 0;
    // The new status; absent when the platform answered nothing for this permission.
    virtual QCoro::Task<std::optional<PermissionStatus>> request(Permission permission) = 0;
};

}  // namespace printchannel
