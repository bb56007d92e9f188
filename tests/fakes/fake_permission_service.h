#pragma once

#include <QHash>
#include <QStringList>
#include <optional>

#include "devices/bluetooth/permission_service.h"

namespace printchannel::fakes {

// Permissions whose statuses and request answers the test sets. A permission without a status
// is denied; a request without an answer answers nothing (std::nullopt). A request's answer
// becomes the permission's status. `calls` records "status bluetoothScan",
// "request locationWhenInUse", ... in order.
class FakePermissionService : public PermissionService {
public:
    QHash<Permission, PermissionStatus> statuses;
    QHash<Permission, PermissionStatus> requestAnswers;
    QStringList calls;

    static QString nameOf(Permission permission);

    QCoro::Task<PermissionStatus> status(Permission permission) override;
    QCoro::Task<std::optional<PermissionStatus>> request(Permission permission) override;
};

}  // namespace printchannel::fakes
