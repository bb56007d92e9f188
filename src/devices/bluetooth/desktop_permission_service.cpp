/*
 * Answers granted for every permission, to status and request alike, without consulting the
 * system.
 */
#include "devices/bluetooth/desktop_permission_service.h"

namespace printchannel {

QCoro::Task<PermissionStatus> DesktopPermissionService::status(Permission) {
    co_return PermissionStatus::granted;
}

QCoro::Task<std::optional<PermissionStatus>> DesktopPermissionService::request(Permission) {
    co_return PermissionStatus::granted;
}

}  // namespace printchannel
