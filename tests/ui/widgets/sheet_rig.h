#pragma once

#include <QStringList>
#include <QTest>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "service_rigs.h"
#include "ui/widgets/device_list_model.h"

namespace printchannel::testing {

using namespace std::chrono_literals;

// The service rigs of tests/fakes; requests still on their way when a tab went away (a listing,
// a discovery stop, a poll, a scan, a connect) end before the service and the fakes do.
struct SpoolerRig : fakes::SpoolerRig {
    using fakes::SpoolerRig::SpoolerRig;
    ~SpoolerRig() { QTest::qWait(200); }
};

struct BluetoothRig : fakes::BluetoothRig {
    using fakes::BluetoothRig::BluetoothRig;
    ~BluetoothRig() { QTest::qWait(200); }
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
