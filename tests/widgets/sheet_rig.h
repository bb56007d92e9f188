#pragma once

#include <QStringList>
#include <QTest>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fake_ble_central.h"
#include "fake_classic_discovery.h"
#include "fake_permission_service.h"
#include "fake_spooler.h"
#include "devices/bluetooth/bluetooth_service.h"
#include "devices/usb/usb_service.h"
#include "ui/widgets/device_list_model.h"

namespace printchannel::testing {

using namespace std::chrono_literals;

// A USB service over a fake spooler, with short timings.
struct UsbRig {
    std::shared_ptr<fakes::FakeSpooler::State> spooler =
        std::make_shared<fakes::FakeSpooler::State>();
    std::unique_ptr<UsbService> service;

    explicit UsbRig(std::optional<std::vector<std::string>> printers,
                    UsbServiceTimings timings = {100ms, 300ms}) {
        spooler->setPrinters(std::move(printers));
        service = std::make_unique<UsbService>(fakes::FakeSpooler::factory(spooler), timings);
    }
    // A listing still running when a tab went away must end before the service does.
    ~UsbRig() { QTest::qWait(200); }
};

// A Bluetooth service over a fake BLE central, discovery and permissions (all granted), with a
// short BLE scan.
struct BluetoothRig {
    std::shared_ptr<fakes::FakeBleCentral> central = std::make_shared<fakes::FakeBleCentral>();
    std::shared_ptr<fakes::FakeClassicDiscovery::State> classic =
        std::make_shared<fakes::FakeClassicDiscovery::State>();
    std::shared_ptr<fakes::FakePermissionService> permissions =
        std::make_shared<fakes::FakePermissionService>();
    std::unique_ptr<BluetoothService> service;

    explicit BluetoothRig(BluetoothServiceTimings timings = {60ms}) {
        for (Permission p : {Permission::bluetoothScan, Permission::bluetoothConnect,
                             Permission::locationWhenInUse})
            permissions->statuses.insert(p, PermissionStatus::granted);
        service = std::make_unique<BluetoothService>(
            central, fakes::FakeClassicDiscovery::factory(classic), permissions, timings);
    }

    // Requests still on their way when a tab went away (a discovery stop, a poll, a scan, a
    // connect) must end before the service and the fakes do.
    ~BluetoothRig() { QTest::qWait(200); }

    // A printer that advertises `name` at once and takes writes in one service.
    void addPrinter(const QString& address, std::optional<QString> name) {
        central->addDevice(
            {address,
             {{QStringLiteral("S1"),
               {fakes::characteristic(QStringLiteral("C1"), {GattProperty::write})}}}});
        if (name)
            advertisements.append({0ms, address, std::move(name)});
        central->setAdvertisements(advertisements);
    }

    QList<fakes::FakeBleCentral::Advertisement> advertisements;
};

// The rows of a tab in a form that compares well: "kind:title", devices with their address and
// marks, e.g. "device:Bar|Bar", "device:MTP-II|AA:01|paired|connecting|failed".
inline QStringList describe(const DeviceListModel& model) {
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i) {
        const QModelIndex index = model.index(i);
        QString text = model.data(index, DeviceListModel::KindRole).toString() + u':' +
                       model.data(index, DeviceListModel::TitleRole).toString();
        if (model.data(index, DeviceListModel::KindRole).toString() == u"device") {
            text += u'|' + model.data(index, DeviceListModel::AddressRole).toString();
            if (model.data(index, DeviceListModel::PairedRole).toBool())
                text += QStringLiteral("|paired");
            if (model.data(index, DeviceListModel::ConnectingRole).toBool())
                text += QStringLiteral("|connecting");
            if (model.data(index, DeviceListModel::FailedRole).toBool())
                text += QStringLiteral("|failed");
        }
        out << text;
    }
    return out;
}

}  // namespace printchannel::testing
