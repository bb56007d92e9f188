// BluetoothService over the real Qt Bluetooth layers (QtBleCentral, QtClassicDiscovery) and Qt's
// BlueZ D-Bus backend, against the stand-in BlueZ of tests/support on a private system bus.
#include <QJsonArray>
#include <QTest>
#include <algorithm>
#include <chrono>

#include "platform/bluetooth/desktop_permission_service.h"
#include "platform/bluetooth/qt_ble_central.h"
#include "platform/bluetooth/qt_classic_discovery.h"
#include "private_bluez.h"
#include "services/bluetooth_service.h"
#include "task_outcome.h"

namespace printchannel {
// Names the devices of a failed comparison.
char* toString(const PairedDevice& device) {
    return QTest::toString(device.name + QStringLiteral(" @ ") + device.macAddress);
}
char* toString(const DiscoveredDevice& device) {
    return QTest::toString(device.name + QStringLiteral(" @ ") + device.address);
}
}  // namespace printchannel

using namespace printchannel;
using namespace printchannel::fakes;
using namespace std::chrono_literals;
using printchannel::test::standInPrinter;
using printchannel::test::StandInBluez;

namespace {

const QString printerAddress = QStringLiteral("AA:BB:CC:DD:EE:01");
const QString otherAddress = QStringLiteral("AA:BB:CC:DD:EE:02");
const QString thirdAddress = QStringLiteral("AA:BB:CC:DD:EE:03");

constexpr int waitMs = 30000;  // generous: a loaded machine runs several builds at once

std::unique_ptr<BluetoothService> makeService(std::chrono::milliseconds bound = 20s) {
    return std::make_unique<BluetoothService>(
        std::make_shared<QtBleCentral>(bound),
        [] { return std::unique_ptr<ClassicDiscovery>(std::make_unique<QtClassicDiscovery>()); },
        std::make_shared<DesktopPermissionService>(), BluetoothServiceTimings{1500ms});
}

// A receipt-sized value whose every piece differs, so that lost or reordered pieces show.
ReceiptBytes receiptOf(int size) {
    ReceiptBytes bytes(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

QByteArray bytesOf(const ReceiptBytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

}  // namespace

class BluetoothBluezTest : public QObject {
    Q_OBJECT

private slots:
    void init() { bluez.reset(); }

    void autoConnectPrintsAReceiptIntact() {
        bluez.addDevice(standInPrinter(printerAddress, "Kitchen"));
        auto service = makeService();

        auto automatic = startTask(service->connect());
        QTRY_VERIFY_WITH_TIMEOUT(automatic->done, waitMs);
        QVERIFY2(!automatic->error, automatic->errorText().c_str());
        QCOMPARE(*automatic->value, (QList<PairedDevice>{{"Kitchen", printerAddress}}));
        QVERIFY(bluez.isConnected(printerAddress));

        const ReceiptBytes receipt = receiptOf(7500);
        auto printed = startTask(service->print(receipt));
        QTRY_VERIFY_WITH_TIMEOUT(printed->done, waitMs);
        QVERIFY2(!printed->error, printed->errorText().c_str());
        QCOMPARE(bluez.written(printerAddress), bytesOf(receipt));
    }

private:
    StandInBluez bluez;
};

QTEST_GUILESS_MAIN(BluetoothBluezTest)
#include "bluetooth_bluez_test.moc"
