// BluetoothService over the real Qt Bluetooth layers (QtBleCentral, QtClassicDiscovery) and Qt's
// BlueZ D-Bus backend, against the stand-in BlueZ of tests/support on a private system bus.
#include <QJsonArray>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <chrono>

#include "devices/bluetooth/desktop_permission_service.h"
#include "devices/bluetooth/qt_ble_central.h"
#include "devices/bluetooth/qt_classic_discovery.h"
#include "private_bluez.h"
#include "devices/bluetooth/bluetooth_service.h"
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

std::unique_ptr<BluetoothService> makeService(std::chrono::milliseconds bound = 20s,
                                              std::chrono::milliseconds scan = 1500ms) {
    return std::make_unique<BluetoothService>(
        std::make_shared<QtBleCentral>(bound),
        [] { return std::unique_ptr<ClassicDiscovery>(std::make_unique<QtClassicDiscovery>()); },
        std::make_shared<DesktopPermissionService>(), BluetoothServiceTimings{scan});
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

QList<PairedDevice> listing(BluetoothService& service) {
    auto listed = startTask(service.getPairedDevices());
    if (!QTest::qWaitFor([&] { return listed->done; }, waitMs) || listed->error)
        return {};
    return *listed->value;
}

bool connectTo(BluetoothService& service, const QString& address) {
    auto connected = startTask(service.connectToDevice(address));
    return QTest::qWaitFor([&] { return connected->done; }, waitMs) && *connected->value;
}

QList<DiscoveredDevice> discoveredBy(BluetoothService& service) {
    auto found = startTask(service.getDiscoveredDevices());
    if (!QTest::qWaitFor([&] { return found->done; }, waitMs) || found->error)
        return {};
    return *found->value;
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

    // Qt 6.4 reports no MTU on BlueZ; the pieces follow BlueZ's own figure, capped at the
    // longest attribute value, and still go one acknowledged write after another.
    void writesPiecesOfTheNegotiatedMtu_data() {
        QTest::addColumn<QVariant>("mtu");
        QTest::addColumn<int>("piece");
        QTest::newRow("negotiated 185") << QVariant(185) << 182;
        QTest::newRow("no MTU property") << QVariant() << 20;
        QTest::newRow("beyond the longest value") << QVariant(517) << 512;
    }
    void writesPiecesOfTheNegotiatedMtu() {
        QFETCH(QVariant, mtu);
        QFETCH(int, piece);
        QJsonObject printer = standInPrinter(printerAddress, "Kitchen");
        printer["mtu"] = mtu.isValid() ? QJsonValue(mtu.toInt()) : QJsonValue();
        bluez.addDevice(printer);
        auto service = makeService();
        QVERIFY(!listing(*service).isEmpty());
        QVERIFY(connectTo(*service, printerAddress));

        const ReceiptBytes receipt = receiptOf(7500);
        auto printed = startTask(service->print(receipt));
        QTRY_VERIFY_WITH_TIMEOUT(printed->done, waitMs);
        QVERIFY2(!printed->error, printed->errorText().c_str());
        QCOMPARE(bluez.written(printerAddress), bytesOf(receipt));
        QCOMPARE(bluez.answeredWrites(printerAddress), (7500 + piece - 1) / piece);
    }

    // Receipts carry customers' names, phones and addresses: unattended, they go only to a device
    // whose write target is a receipt printer's service. A device the user taps is taken as before.
    void autoConnectTakesOnlyReceiptPrinters() {
        const QString uart = QStringLiteral("6e400001-b5a3-f393-e0a9-e50e24dcca9e");
        bluez.addDevice(standInPrinter(otherAddress, "Tablet", uart,
                                       QStringLiteral("6e400002-b5a3-f393-e0a9-e50e24dcca9e")));
        bluez.addDevice(standInPrinter(printerAddress, "Kitchen"));
        auto service = makeService();

        auto automatic = startTask(service->connect());
        QTRY_VERIFY_WITH_TIMEOUT(automatic->done, waitMs);
        QVERIFY2(!automatic->error, automatic->errorText().c_str());
        QCOMPARE(*automatic->value, (QList<PairedDevice>{{"Kitchen", printerAddress}}));
        const ReceiptBytes receipt = receiptOf(300);
        auto printed = startTask(service->print(receipt));
        QTRY_VERIFY_WITH_TIMEOUT(printed->done, waitMs);
        QVERIFY2(!printed->error, printed->errorText().c_str());
        QCOMPARE(bluez.written(printerAddress), bytesOf(receipt));
        QCOMPARE(bluez.written(otherAddress), QByteArray());
        QVERIFY(!bluez.isConnected(otherAddress));  // turned down: let go at once

        auto tapped = makeService();
        QVERIFY(!listing(*tapped).isEmpty());
        QVERIFY(connectTo(*tapped, otherAddress));
        QCOMPARE(tapped->printingLayer().writeServiceUuid(), uart);
    }

    // Qt's BlueZ backend drops the pending write's answer when the link goes: the loss itself
    // must end the print, drop the connection and send the next receipt to the printer choice.
    void aLinkLostMidReceiptFailsThePrintAndDropsTheConnection() {
        QJsonObject printer = standInPrinter(printerAddress, "Kitchen");
        printer["drop_after"] = 400;
        bluez.addDevice(printer);
        auto service = makeService(10min);  // only the link loss can end the write in time
        QVERIFY(!listing(*service).isEmpty());
        QVERIFY(connectTo(*service, printerAddress));

        auto printed = startTask(service->print(receiptOf(7500)));
        QTRY_VERIFY_WITH_TIMEOUT(printed->done, waitMs);
        QCOMPARE(printed->errorText(), "Printer \"Kitchen (" + printerAddress.toStdString() +
                                           ")\" did not take the receipt: the printer "
                                           "disconnected.");
        QTRY_VERIFY_WITH_TIMEOUT(!service->printingLayer().isConnected(), waitMs);
        auto next = startTask(service->print(receiptOf(10)));
        QTRY_VERIFY_WITH_TIMEOUT(next->done, waitMs);
        QCOMPARE(next->errorText(), std::string("No Bluetooth printer is connected."));
    }

    // A crashed or killed application leaves BlueZ holding the printer's link, and a linked
    // printer does not advertise. The next start lists it, takes the link over and prints.
    void aPrinterLeftLinkedByAKilledProcessPrintsAfterARestart() {
        bluez.addDevice(standInPrinter(printerAddress, "Kitchen"));
        QProcess holder;
        holder.start(QStringLiteral(PRINTCHANNEL_BLE_LINK_HOLDER), {printerAddress});
        QVERIFY(holder.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(holder.canReadLine() || holder.state() != QProcess::Running,
                                 waitMs);
        QCOMPARE(holder.readLine().trimmed(), QByteArray("linked"));
        holder.kill();  // SIGKILL: no clean-up of any kind
        QVERIFY(holder.waitForFinished());
        QVERIFY(bluez.isConnected(printerAddress));

        auto service = makeService();
        QCOMPARE(listing(*service), (QList<PairedDevice>{
                                        {"Kitchen", printerAddress, BlePresence::connected}}));
        auto automatic = startTask(service->connect());
        QTRY_VERIFY_WITH_TIMEOUT(automatic->done, waitMs);
        QVERIFY2(!automatic->error, automatic->errorText().c_str());
        QCOMPARE(service->connectedAddress(), printerAddress);

        const ReceiptBytes receipt = receiptOf(1000);
        auto printed = startTask(service->print(receipt));
        QTRY_VERIFY_WITH_TIMEOUT(printed->done, waitMs);
        QVERIFY2(!printed->error, printed->errorText().c_str());
        QCOMPARE(bluez.written(printerAddress), bytesOf(receipt));
    }

    // A printer that sleeps drops its link while idle; the next receipt links it again and
    // prints, with no error for the user.
    void aPrinterThatDroppedItsLinkWhileIdleGetsTheNextReceipt() {
        bluez.addDevice(standInPrinter(printerAddress, "Kitchen"));
        auto service = makeService();
        auto automatic = startTask(service->connect());
        QTRY_VERIFY_WITH_TIMEOUT(automatic->done, waitMs);
        QCOMPARE(service->connectedAddress(), printerAddress);
        const ReceiptBytes first = receiptOf(300);
        auto printed = startTask(service->print(first));
        QTRY_VERIFY_WITH_TIMEOUT(printed->done, waitMs);
        QVERIFY2(!printed->error, printed->errorText().c_str());

        QSignalSpy events(&service->printingLayer(), &BluetoothPrintingLayer::connectionEvent);
        bluez.dropLink(printerAddress);
        QTRY_VERIFY_WITH_TIMEOUT(events.contains(QVariantList({printerAddress, false})), waitMs);
        QVERIFY(!bluez.isConnected(printerAddress));

        const ReceiptBytes second = receiptOf(700);
        auto next = startTask(service->print(second));
        QTRY_VERIFY_WITH_TIMEOUT(next->done, waitMs);
        QVERIFY2(!next->error, next->errorText().c_str());
        QCOMPARE(bluez.written(printerAddress), bytesOf(first) + bytesOf(second));
        QVERIFY(bluez.isConnected(printerAddress));
    }

    // With no printer remembered, two receipt printers around are the user's choice: the
    // start-up connect writes to neither and leaves neither linked.
    void twoPrintersAndNoneRememberedGetNothingAtStart() {
        bluez.addDevice(standInPrinter(printerAddress, "Kitchen"));
        bluez.addDevice(standInPrinter(otherAddress, "Bar"));
        auto service = makeService();
        auto automatic = startTask(service->connect());
        QTRY_VERIFY_WITH_TIMEOUT(automatic->done, waitMs);
        QVERIFY2(!automatic->error, automatic->errorText().c_str());
        QVERIFY(automatic->value->isEmpty());
        QVERIFY(!service->printingLayer().isConnected());
        for (const QString& address : {printerAddress, otherAddress}) {
            QCOMPARE(bluez.written(address), QByteArray());
            QTRY_VERIFY_WITH_TIMEOUT(!bluez.isConnected(address), waitMs);
        }
    }

    // A remembered printer is the only one contacted, even when a look-alike named after its
    // address advertises first.
    void theRememberedPrinterAndNoLookAlike() {
        bluez.addDevice(standInPrinter(otherAddress, printerAddress));
        bluez.addDevice(standInPrinter(printerAddress, "Kitchen"));
        auto service = makeService();
        auto automatic = startTask(service->connect(printerAddress));
        QTRY_VERIFY_WITH_TIMEOUT(automatic->done, waitMs);
        QVERIFY2(!automatic->error, automatic->errorText().c_str());
        QCOMPARE(*automatic->value, (QList<PairedDevice>{{"Kitchen", printerAddress}}));
        QVERIFY(!bluez.isConnected(otherAddress));
        const ReceiptBytes receipt = receiptOf(200);
        auto printed = startTask(service->print(receipt));
        QTRY_VERIFY_WITH_TIMEOUT(printed->done, waitMs);
        QVERIFY2(!printed->error, printed->errorText().c_str());
        QCOMPARE(bluez.written(printerAddress), bytesOf(receipt));
        QCOMPARE(bluez.written(otherAddress), QByteArray());
    }

    // A peripheral that refuses or stops answering costs one bounded attempt, not the Bluetooth
    // printing.
    void nothingWaitsForever() {
        QJsonObject silent = standInPrinter(printerAddress, "Silent");
        silent["connect_ms"] = -1;
        bluez.addDevice(silent);
        QJsonObject stalling = standInPrinter(otherAddress, "Stalling");
        stalling["stall_after"] = 100;
        bluez.addDevice(stalling);
        QJsonObject refusing = standInPrinter(thirdAddress, "Refusing");
        refusing["refuse_connect"] = true;
        bluez.addDevice(refusing);
        auto service = makeService(2s);
        QCOMPARE(listing(*service).size(), 3);

        QVERIFY(!connectTo(*service, printerAddress));
        QVERIFY(!connectTo(*service, thirdAddress));
        QVERIFY(connectTo(*service, otherAddress));
        auto printed = startTask(service->print(receiptOf(1000)));
        QTRY_VERIFY_WITH_TIMEOUT(printed->done, waitMs);
        QCOMPARE(printed->errorText(), "Printer \"Stalling (" + otherAddress.toStdString() +
                                           ")\" did not take the receipt: the printer did not "
                                           "answer within 2 s.");
        QTRY_VERIFY_WITH_TIMEOUT(!service->printingLayer().isConnected(), waitMs);
    }

    // Qt 6.4 never finishes a full service discovery once one value read fails; the walk needs
    // no values.
    void aFailingReadDoesNotStopTheConnect() {
        QJsonObject printer = standInPrinter(printerAddress, "Kitchen");
        QJsonObject service = printer["services"].toArray()[0].toObject();
        QJsonArray characteristics = service["characteristics"].toArray();
        characteristics.append(QJsonObject{
            {"uuid", "00002a24-0000-1000-8000-00805f9b34fb"},
            {"flags", QJsonArray{"read"}},
            {"fail_read", true},
            {"descriptors",
             QJsonArray{QJsonObject{{"uuid", "00002901-0000-1000-8000-00805f9b34fb"},
                                    {"fail_read", true}}}}});
        service["characteristics"] = characteristics;
        printer["services"] = QJsonArray{service};
        bluez.addDevice(printer);
        auto bluetooth = makeService(20s);
        QVERIFY(!listing(*bluetooth).isEmpty());

        auto connected = startTask(bluetooth->connectToDevice(printerAddress));
        QTRY_VERIFY_WITH_TIMEOUT(connected->done, 15000);  // under the bound: no time-out counts
        QVERIFY(*connected->value);
        QCOMPARE(bluetooth->printingLayer().writeCharacteristicUuid(),
                 test::standInPrinterCharacteristic);
    }

    // BlueZ keeps devices seen long ago, and Qt reports them all when a scan starts. Only devices
    // heard in this scan count (and those BlueZ holds linked or paired), and a device whose name
    // is only its address has no name.
    void aListingHoldsOnlyDevicesHeardInThisScan() {
        const QString goneHeadset = QStringLiteral("AA:BB:CC:DD:EE:04");
        const QString headset = QStringLiteral("AA:BB:CC:DD:EE:05");
        QJsonObject gone = standInPrinter(printerAddress, "Gone");
        gone["cached"] = true;
        gone["advertising"] = false;
        bluez.addDevice(gone);
        QJsonObject back = standInPrinter(otherAddress, "Back");
        back["cached"] = true;
        bluez.addDevice(back);
        bluez.addDevice(standInPrinter(thirdAddress, ""));
        bluez.addDevice(QJsonObject{{"address", goneHeadset}, {"name", "Old headset"},
                                    {"transport", "bredr"}, {"cached", true},
                                    {"advertising", false}});
        bluez.addDevice(QJsonObject{{"address", headset}, {"name", "Headset"},
                                    {"transport", "bredr"}});
        const QString pairedPrinter = QStringLiteral("AA:BB:CC:DD:EE:06");
        QJsonObject paired = standInPrinter(pairedPrinter, "Paired");
        paired["cached"] = true;
        paired["advertising"] = false;
        paired["paired"] = true;
        bluez.addDevice(paired);

        // The central reports to whoever listens from the start of its scan.
        QtBleCentral central;
        QSet<QString> reported;
        QObject::connect(&central, &BleCentral::scanResult,
                         [&](const BleScanResult& result) { reported.insert(result.address); });
        auto ready = startTask(central.initialize());
        QTRY_VERIFY_WITH_TIMEOUT(ready->done, waitMs);
        central.startScan();
        QTRY_VERIFY_WITH_TIMEOUT(reported.contains(otherAddress) && reported.contains(thirdAddress),
                                 waitMs);
        QTest::qWait(500);  // more advertising rounds
        central.stopScan();
        QVERIFY(!reported.contains(printerAddress));

        auto service = makeService();
        QList<PairedDevice> listed = listing(*service);
        std::sort(listed.begin(), listed.end(),
                  [](const PairedDevice& a, const PairedDevice& b) {
                      return a.macAddress < b.macAddress;
                  });
        QCOMPARE(listed, (QList<PairedDevice>{{"Back", otherAddress},
                                              {"N/A", thirdAddress},
                                              {"Paired", pairedPrinter, BlePresence::paired}}));

        auto discovery = startTask(service->startDiscovery());
        QTRY_VERIFY_WITH_TIMEOUT(discovery->done, waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!discoveredBy(*service).isEmpty(), waitMs);
        QTest::qWait(500);  // more advertising rounds
        QCOMPARE(discoveredBy(*service), (QList<DiscoveredDevice>{{"Headset", headset}}));
        auto stopped = startTask(service->stopDiscovery());
        QTRY_VERIFY_WITH_TIMEOUT(stopped->done, waitMs);
    }

    // BlueZ keeps one discovery filter per D-Bus client, and the tab's discovery and the BLE scan
    // share the client: neither may narrow the other.
    void theTabDiscoveryDoesNotNarrowTheBleScan() {
        QJsonObject classic{{"address", thirdAddress}, {"name", "Headset"}, {"transport", "bredr"}};
        bluez.addDevice(classic);
        auto service = makeService(20s, 4s);  // room for the tab's start on a loaded machine
        auto listed = startTask(service->getPairedDevices());
        auto discovery = startTask(service->startDiscovery());
        QTRY_VERIFY_WITH_TIMEOUT(discovery->done, waitMs);
        QVERIFY2(!discovery->error, discovery->errorText().c_str());

        // A printer switched on while both run.
        bluez.addDevice(standInPrinter(printerAddress, "Kitchen"));
        QTRY_VERIFY_WITH_TIMEOUT(listed->done, waitMs);
        QCOMPARE(*listed->value, (QList<PairedDevice>{{"Kitchen", printerAddress}}));
        QCOMPARE(discoveredBy(*service), (QList<DiscoveredDevice>{{"Headset", thirdAddress}}));
        auto stopped = startTask(service->stopDiscovery());
        QTRY_VERIFY_WITH_TIMEOUT(stopped->done, waitMs);
    }

private:
    StandInBluez bluez;
};

QTEST_GUILESS_MAIN(BluetoothBluezTest)
#include "bluetooth_bluez_test.moc"
