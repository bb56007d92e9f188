#pragma once

#include <QList>
#include <QString>
#include <QTest>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <QCoro/QCoroTask>

#include "devices/bluetooth/bluetooth_service.h"
#include "devices/spooler_service/spooler_service.h"
#include "fake_ble_central.h"
#include "fake_classic_discovery.h"
#include "fake_permission_service.h"
#include "fake_spooler.h"
#include "task_outcome.h"

namespace printchannel::fakes {

// Runs a service call to its end on the event loop and answers its result. A call that does not
// complete within `timeoutMs`, or throws, ends the test program: use startTask() for calls whose
// failure the test expects.
template <typename T>
T runToEnd(QCoro::Task<T> task, int timeoutMs = 10000) {
    auto outcome = startTask(std::move(task));
    if (!QTest::qWaitFor([&] { return outcome->done; }, timeoutMs))
        qFatal("a service call did not complete");
    if (outcome->error)
        qFatal("a service call threw: %s", outcome->errorText().c_str());
    if constexpr (!std::is_void_v<T>)
        return *outcome->value;
}

// A USB service over a fake spooler that lists `printers`.
struct SpoolerRig {
    std::shared_ptr<FakeSpooler::State> spooler = std::make_shared<FakeSpooler::State>();
    std::unique_ptr<SpoolerService> service;

    explicit SpoolerRig(std::optional<std::vector<std::string>> printers,
                        SpoolerServiceTimings timings = {std::chrono::milliseconds(100),
                                                         std::chrono::milliseconds(300)}) {
        spooler->setPrinters(std::move(printers));
        service = std::make_unique<SpoolerService>(FakeSpooler::factory(spooler), timings);
    }
};

// A Bluetooth service over a fake BLE central, classic discovery and permissions (all three
// granted), with a short BLE scan.
struct BluetoothRig {
    std::shared_ptr<FakeBleCentral> central = std::make_shared<FakeBleCentral>();
    std::shared_ptr<FakeClassicDiscovery::State> classic =
        std::make_shared<FakeClassicDiscovery::State>();
    std::shared_ptr<FakePermissionService> permissions = std::make_shared<FakePermissionService>();
    std::unique_ptr<BluetoothService> service;
    QList<FakeBleCentral::Advertisement> advertisements;

    explicit BluetoothRig(BluetoothServiceTimings timings = {std::chrono::milliseconds(60)}) {
        for (Permission p : {Permission::bluetoothScan, Permission::bluetoothConnect,
                             Permission::locationWhenInUse})
            permissions->statuses.insert(p, PermissionStatus::granted);
        service = std::make_unique<BluetoothService>(
            central, FakeClassicDiscovery::factory(classic), permissions, timings);
    }

    template <typename T>
    T run(QCoro::Task<T> task) {
        return runToEnd(std::move(task));
    }

    bool connectTo(const QString& address) { return run(service->connectToDevice(address)); }

    // A printer that advertises `name` at once (none: it does not advertise) and takes writes in
    // one service.
    void addPrinter(const QString& address, std::optional<QString> name) {
        central->addDevice(
            {address,
             {{QStringLiteral("S1"), {characteristic(QStringLiteral("C1"), {GattProperty::write})}}}});
        if (name)
            advertisements.append({std::chrono::milliseconds(0), address, std::move(name)});
        central->setAdvertisements(advertisements);
    }
};

}  // namespace printchannel::fakes
