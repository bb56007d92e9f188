/*
 * Fake permissions: status and request each record "status <name>" or "request <name>" in calls
 * and yield once to the event loop before answering from the test's two tables.
 */
#include "fake_permission_service.h"

#include <chrono>

#include <QCoro/QCoroTimer>

namespace printchannel::fakes {

using namespace std::chrono_literals;

QString FakePermissionService::nameOf(Permission permission) {
    switch (permission) {
        case Permission::bluetoothScan:
            return QStringLiteral("bluetoothScan");
        case Permission::bluetoothConnect:
            return QStringLiteral("bluetoothConnect");
        case Permission::locationWhenInUse:
            return QStringLiteral("locationWhenInUse");
    }
    // Reached only for a value outside the three enumerators; the record then reads "status " with
    // nothing after it.
    return {};
}

QCoro::Task<PermissionStatus> FakePermissionService::status(Permission permission) {
    calls << QStringLiteral("status ") + nameOf(permission);
    co_await QCoro::sleepFor(0ms);
    co_return statuses.value(permission, PermissionStatus::denied);
}

QCoro::Task<std::optional<PermissionStatus>> FakePermissionService::request(Permission permission) {
    calls << QStringLiteral("request ") + nameOf(permission);
    co_await QCoro::sleepFor(0ms);
    if (!requestAnswers.contains(permission))
        co_return std::nullopt;
    const PermissionStatus answer = requestAnswers.value(permission);
    // Stored so that a later status() for the same permission answers what the request answered.
    statuses.insert(permission, answer);
    co_return answer;
}

}  // namespace printchannel::fakes
