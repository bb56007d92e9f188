// The Qt Bluetooth layers on a machine without a Bluetooth adapter: they must fail cleanly, with a
// text for the user, and leave the service usable.
#include <QBluetoothLocalDevice>
#include <QTest>

#include "devices/bluetooth/qt_ble_central.h"
#include "devices/bluetooth/qt_classic_discovery.h"
#include "devices/bluetooth/bluetooth_service.h"
#include "task_outcome.h"

using namespace printchannel;
using namespace printchannel::fakes;

// Every test here runs only on a machine with no Bluetooth adapter.
class BluetoothQtLayersTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test function, so on a machine with an adapter every test is skipped rather
    // than failed.
    void init() {
        if (!QBluetoothLocalDevice::allDevices().isEmpty())
            QSKIP("this machine has a Bluetooth adapter");
    }

    // Each call must finish within 10 s rather than hang: the listing and the discovery give the
    // adapter text, the start-up connect fails, and the discovered list comes back empty without
    // an error.
    void withoutAdapterTheServiceFailsCleanly() {
        auto service = createSystemBluetoothService();

        auto listing = startTask(service->getPairedDevices());
        QTRY_VERIFY_WITH_TIMEOUT(listing->done, 10000);
        QCOMPARE(listing->errorText(),
                 std::string("No Bluetooth adapter is available on this computer."));

        auto automatic = startTask(service->connect());
        QTRY_VERIFY_WITH_TIMEOUT(automatic->done, 10000);
        QVERIFY(automatic->error);

        // A failed connectToDevice answers false rather than throwing, unlike connect above.
        auto connected = startTask(service->connectToDevice("AA:BB:CC:DD:EE:FF"));
        QTRY_VERIFY_WITH_TIMEOUT(connected->done, 10000);
        QCOMPARE(*connected->value, false);

        auto printed = startTask(service->print({0x1B, 0x40}));
        QTRY_VERIFY_WITH_TIMEOUT(printed->done, 10000);
        QCOMPARE(printed->errorText(), std::string("No Bluetooth printer is connected."));

        // Desktop permissions are granted, so the discovery is tried and its failure reported.
        auto discovery = startTask(service->startDiscovery());
        QTRY_VERIFY_WITH_TIMEOUT(discovery->done, 10000);
        QCOMPARE(discovery->errorText(),
                 std::string("No Bluetooth adapter is available on this computer."));
        auto discovered = startTask(service->getDiscoveredDevices());
        QTRY_VERIFY_WITH_TIMEOUT(discovered->done, 10000);
        QVERIFY2(!discovered->error, discovered->errorText().c_str());
        QVERIFY(discovered->value->isEmpty());
    }

    // A handle the central never issued must fail with UnknownBleDeviceError in particular;
    // rethrowing the stored exception_ptr is how its type is matched.
    void centralRefusesUnknownHandles() {
        QtBleCentral central;
        auto services = startTask(central.services(BleDeviceHandle{"nothing"}, true));
        QTRY_VERIFY_WITH_TIMEOUT(services->done, 10000);
        QVERIFY(services->error);
        try {
            std::rethrow_exception(services->error);
        } catch (const UnknownBleDeviceError&) {
        } catch (...) {
            QFAIL("an unknown handle must be reported as such");
        }
    }
};

QTEST_GUILESS_MAIN(BluetoothQtLayersTest)
#include "bluetooth_qt_layers_test.moc"
