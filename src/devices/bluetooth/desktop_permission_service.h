#pragma once

#include "devices/bluetooth/permission_service.h"

namespace printchannel {

// Desktop systems ask no runtime permission for Bluetooth: every permission is granted.
class DesktopPermissionService : public PermissionService {
public:
    QCoro::Task<PermissionStatus> status(Permission permission) override;
    QCoro::Task<std::optional<PermissionStatus>> request(Permission permission) override;
};

}  // namespace printchannel
