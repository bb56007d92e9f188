// The printer tabs' state machines, driven over the services with fake devices and short timers;
// the network tab against the stand-in network printer.

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include "sheet_rig.h"
#include "standin_avahi.h"
#include "standin_network_printer.h"
#include "ui/widgets/bluetooth_tab_model.h"
#include "ui/widgets/network_tab_model.h"
#include "ui/widgets/usb_tab_model.h"

using namespace printchannel;
using namespace printchannel::testing;
using printchannel::test::NetworkScenario;
using printchannel::test::StandInAvahi;
using printchannel::test::StandInNetworkPrinter;

Q_DECLARE_METATYPE(printchannel::test::NetworkScenario)
Q_DECLARE_METATYPE(printchannel::BluetoothAdapter)

namespace {

std::unique_ptr<BluetoothTabModel> bluetoothTab(BluetoothRig& rig, int scanDuration = 400,
                                                int pollInterval = 30) {
    auto tab = std::make_unique<BluetoothTabModel>();
    tab->setBluetoothService(rig.service.get());
    tab->setScanDuration(scanDuration);
    tab->setPollInterval(pollInterval);
    tab->start();
    return tab;
}

}  // namespace

class TabModelsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void usbListing_data();
    void usbListing();
    void usbListsPrintersStraightFromTheirDevices();
    void usbQueuesShowTheirKind();
    void usbConnectSelectsThePrinterAndKeepsTapsOff();

    void bluetoothDefaultTimings();
    void bluetoothListsPairedAndDiscoveredDevices();
    void bluetoothScanEndsWithNoDevicesFound_data();
    void bluetoothScanEndsWithNoDevicesFound();
    void bluetoothScanTimeCountsFromTheDiscoveryStart();
    void bluetoothDiscoveryThatCannotStartEndsTheScanAtOnce();
    void bluetoothTabTellsAdapterOffAndMissingFromAnEmptyScan_data();
    void bluetoothTabTellsAdapterOffAndMissingFromAnEmptyScan();
    void bluetoothConnectMarksOnlyTheLatestFailureAndIgnoresTapsMeanwhile();
    void bluetoothRemovalStopsTimersAndDiscoveryAndDropsLateResults();
    void bluetoothRemovalWhileTheDiscoveryStartsStillStopsIt();

    void networkConnectPicksOnlyAPrinterThatTakesReceipts_data();
    void networkConnectPicksOnlyAPrinterThatTakesReceipts();
    void networkConnectAsksOffTheUiLoopAndIgnoresTapsMeanwhile();
    void networkConnectRefusesWhatIsNoAddress();
    void networkListsAnnouncedPrintersAndChecksTheOneTapped();

private:
    // The system bus of this program, with Avahi on it: what this machine's network announces
    // never reaches the tests.
    std::unique_ptr<StandInAvahi> _avahi;
};

void TabModelsTest::initTestCase() {
    _avahi = std::make_unique<StandInAvahi>();
    QVERIFY2(_avahi->isRunning(), qPrintable(_avahi->why()));
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", _avahi->address().toUtf8());
}

void TabModelsTest::usbListing_data() {
    QTest::addColumn<std::optional<std::vector<std::string>>>("printers");
    QTest::addColumn<bool>("spoolerMissing");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("printers in the spooler's order")
        << std::optional<std::vector<std::string>>({"Kitchen", "Bar"}) << false
        << QStringList{"device:Kitchen|Kitchen", "device:Bar|Bar"};
    // Names that would show as "BarKitchen" and as a second "Kitchen" show what they hold.
    QTest::newRow("names that pose as others")
        << std::optional<std::vector<std::string>>({"Bar\u202EnehctiK", "Kitchen", "Kitchen\u200B"})
        << false
        << QStringList{"device:Bar⟨U+202E⟩nehctiK|Bar⟨U+202E⟩nehctiK", "device:Kitchen|Kitchen",
                       "device:Kitchen⟨U+200B⟩|Kitchen⟨U+200B⟩"};
    QTest::newRow("no printers") << std::optional<std::vector<std::string>>() << false
                                 << QStringList{};
    QTest::newRow("failed listing")
        << std::optional<std::vector<std::string>>({"Kitchen"}) << true << QStringList{};
}

void TabModelsTest::usbListing() {
    QFETCH(std::optional<std::vector<std::string>>, printers);
    QFETCH(bool, spoolerMissing);
    QFETCH(QStringList, rows);

    SpoolerRig rig(printers);
    rig.spooler->factoryThrows = spoolerMissing;
    UsbTabModel tab;
    tab.setSpoolerService(rig.service.get());
    tab.setSysfsRoot(QStringLiteral("/no-such-sysfs"));  // this machine's USB printers stay out
    QSignalSpy loaded(&tab, &UsbTabModel::loadingChanged);
    tab.start();

    // The spinner shows, and nothing else, for as long as the listing takes.
    QVERIFY(tab.isLoading());
    QCOMPARE(tab.rowCount(), 0);
    QVERIFY(loaded.wait(2000));
    QVERIFY(!tab.isLoading());
    QCOMPARE(describe(tab), rows);  // an empty list is what shows "No USB printers found."

    QCOMPARE(UsbTabModel::titleOf({QString(), QStringLiteral("x")}), QStringLiteral("USB Printer"));
}

// USB printers plugged into the terminal are listed by make and model in a section of their own,
// above the queues, and picked by their USB reference.
void TabModelsTest::usbListsPrintersStraightFromTheirDevices() {
#ifdef __linux__
    SpoolerRig rig(std::vector<std::string>{"Kitchen"});
    UsbTabModel tab;
    tab.setSpoolerService(rig.service.get());
    tab.setSysfsRoot(QStringLiteral(PRINTCHANNEL_TEST_DATA_DIR "/sysfs"));
    QSignalSpy loaded(&tab, &UsbTabModel::loadingChanged);
    QSignalSpy connected(&tab, &UsbTabModel::connected);
    tab.start();
    QVERIFY(loaded.wait(2000));
    QCOMPARE(describe(tab), (QStringList{"header:USB printers",
                                         "device:Winbond POS-58|usb:0416:5011",
                                         "device:EPSON TM-T20II|usb:04b8:0202:J7XE012345",
                                         "header:Print queues", "device:Kitchen|Kitchen"}));
    QVERIFY(tab.isDirect(QStringLiteral("usb:04b8:0202:J7XE012345")));
    QVERIFY(!tab.isDirect(QStringLiteral("Kitchen")));

    tab.connectRow(2);
    QTRY_COMPARE(connected.size(), 1);
    QCOMPARE(connected.front().at(0).toString(), QStringLiteral("usb:04b8:0202:J7XE012345"));
#else
    QSKIP("USB printers straight from their devices are listed on Linux only");
#endif
}

// Each queue shows how it reaches its printer, so a network queue is no "USB" printer.
void TabModelsTest::usbQueuesShowTheirKind() {
    SpoolerRig rig(std::vector<std::string>{"Counter", "Kitchen", "PDF"});
    rig.spooler->setKind("Counter", QueueKind::usb);
    rig.spooler->setKind("Kitchen", QueueKind::network);
    UsbTabModel tab;
    tab.setSpoolerService(rig.service.get());
    tab.setSysfsRoot(QStringLiteral("/no-such-sysfs"));
    QSignalSpy loaded(&tab, &UsbTabModel::loadingChanged);
    tab.start();
    QVERIFY(loaded.wait(2000));
    QStringList icons;
    for (int i = 0; i < tab.rowCount(); ++i)
        icons << tab.data(tab.index(i), DeviceListModel::IconRole).toString();
    QCOMPARE(icons, (QStringList{"icons/usb.svg", "icons/network.svg", "icons/printer.svg"}));
}

void TabModelsTest::usbConnectSelectsThePrinterAndKeepsTapsOff() {
    SpoolerRig rig(std::vector<std::string>{"Kitchen", "Bar"});
    UsbTabModel tab;
    tab.setSpoolerService(rig.service.get());
    tab.setSysfsRoot(QStringLiteral("/no-such-sysfs"));
    QSignalSpy loaded(&tab, &UsbTabModel::loadingChanged);
    QSignalSpy connected(&tab, &UsbTabModel::connected);
    tab.start();
    QVERIFY(loaded.wait(2000));

    tab.connectRow(1);
    QTRY_COMPARE(connected.size(), 1);
    QCOMPARE(connected.front().at(0).toString(), QStringLiteral("Bar"));  // the sheet's pick
    QVERIFY(rig.spooler->jobs().empty());  // picking sends nothing

    // Until the sheet has gone, the entry keeps its spinner and taps stay off.
    QVERIFY(tab.isConnecting());
    QCOMPARE(describe(tab), (QStringList{"device:Kitchen|Kitchen", "device:Bar|Bar|connecting"}));
    tab.connectRow(0);
    QTest::qWait(20);
    QCOMPARE(connected.size(), 1);
}

void TabModelsTest::bluetoothDefaultTimings() {
    BluetoothTabModel tab;
    QCOMPARE(tab.scanDuration(), 12000);
    QCOMPARE(tab.pollInterval(), 2000);
}

void TabModelsTest::bluetoothListsPairedAndDiscoveredDevices() {
    BluetoothRig rig(BluetoothServiceTimings{300ms});
    rig.addPrinter(QStringLiteral("AA:01"), QStringLiteral("MTP-II"));
    rig.addPrinter(QStringLiteral("AA:02"), QStringLiteral("PT-210"));
    rig.classic->devices = {
        {QStringLiteral("Galaxy Tab"), QStringLiteral("BB:01"), false},
        {std::nullopt, QStringLiteral("BB:02"), false},             // no name reported
        {QString(), QStringLiteral("BB:03"), false},                // an empty name
        {QStringLiteral("MTP-II"), QStringLiteral("AA:01"), true},  // also advertised over BLE
        {QStringLiteral("PT-210\u2066"), QStringLiteral("BB:04"), false},  // poses as AA:02
    };
    // The scan outlasts the whole test, so that its row is still there however slow the machine.
    auto tab = bluetoothTab(rig, 60000);

    // Polls run while the paired devices load, but the tab shows only its spinner until then.
    QTRY_VERIFY(rig.classic->calls.count(QStringLiteral("list")) >= 1);
    QVERIFY(tab->isLoading());
    QCOMPARE(tab->rowCount(), 0);

    QTRY_VERIFY(!tab->isLoading());
    const QStringList expected{
        "header:Paired Devices",       "device:MTP-II|AA:01|paired",
        "device:PT-210|AA:02|paired",  "header:Available Devices",
        "device:Galaxy Tab|BB:01",     "device:Unknown|BB:02",
        "device:Unknown Device|BB:03", "device:PT-210⟨U+2066⟩|BB:04",
        "scanning:Scanning for devices...",
    };
    // From the first poll after the load on, the paired address shows only among the paired.
    QTRY_COMPARE(describe(*tab), expected);

    // A failed poll keeps the last good list.
    rig.classic->listFailure = QStringLiteral("radio off");
    const auto polls = rig.classic->calls.count(QStringLiteral("list"));
    QTRY_VERIFY(rig.classic->calls.count(QStringLiteral("list")) > polls + 1);
    QCOMPARE(describe(*tab), expected);
}

void TabModelsTest::bluetoothScanEndsWithNoDevicesFound_data() {
    QTest::addColumn<bool>("permitted");
    QTest::newRow("permissions granted") << true;
    // Without the permissions nothing is discovered, but the scan row shows all the same.
    QTest::newRow("permissions refused") << false;
}

void TabModelsTest::bluetoothScanEndsWithNoDevicesFound() {
    QFETCH(bool, permitted);
    BluetoothRig rig;
    if (!permitted)
        rig.permissions->statuses.insert(Permission::bluetoothScan,
                                         PermissionStatus::permanentlyDenied);
    // Long enough against the 60 ms paired load that a loaded machine still sees the scan row.
    auto tab = bluetoothTab(rig, 1000);
    QSignalSpy scanning(tab.get(), &BluetoothTabModel::scanningChanged);

    QTRY_VERIFY(!tab->isLoading());
    QCOMPARE(describe(*tab), QStringList{"scanning:Scanning for devices..."});
    QVERIFY(tab->isScanning());
    // The scan's end is armed with the tab's duration; nothing here waits on the clock.
    QVERIFY(tab->isScanTimeRunning());
    QCOMPARE(tab->scanDuration(), 1000);

    QVERIFY(scanning.wait(5000));
    QVERIFY(!tab->isScanning());
    QVERIFY(!tab->isScanTimeRunning());
    QCOMPARE(describe(*tab), QStringList{"message:No devices found."});
    QCOMPARE(rig.classic->calls.contains(QStringLiteral("start")), permitted);
    QCOMPARE(rig.classic->calls.last(), QStringLiteral("stop"));
    QVERIFY(rig.classic->calls.count(QStringLiteral("list")) >= 2);

    // The scan does not come back by itself, and the polls have ended.
    const auto calls = rig.classic->calls.size();
    QTest::qWait(150);
    QCOMPARE(rig.classic->calls.size(), calls);
    QVERIFY(!tab->isScanning());
}

// A discovery that is slow to start still gets its full 12 s: the time counts from its start.
void TabModelsTest::bluetoothScanTimeCountsFromTheDiscoveryStart() {
    BluetoothRig rig;
    rig.classic->holdStart = true;
    auto tab = std::make_unique<BluetoothTabModel>();
    tab->setBluetoothService(rig.service.get());
    tab->start();
    QCOMPARE(tab->scanDuration(), 12000);

    QTRY_VERIFY(rig.classic->calls.contains(QStringLiteral("start")));
    QTRY_VERIFY(!tab->isLoading());
    QVERIFY(tab->isScanning());
    QVERIFY(!tab->isScanTimeRunning());

    rig.classic->holdStart = false;
    QTRY_VERIFY(rig.classic->running);
    QTRY_VERIFY(tab->isScanTimeRunning());
    QVERIFY(tab->isScanning());
}

void TabModelsTest::bluetoothDiscoveryThatCannotStartEndsTheScanAtOnce() {
    BluetoothRig rig;
    rig.central->initializeFailure = QStringLiteral("no adapter");  // no paired devices either
    rig.classic->startFailure = QStringLiteral("busy");
    auto tab = bluetoothTab(rig, 5000);

    QTRY_VERIFY(!tab->isLoading());
    QTRY_VERIFY(!tab->isScanning());
    QCOMPARE(describe(*tab), QStringList{"message:No devices found."});
    QCOMPARE(rig.classic->calls, (QStringList{"start", "stop"}));
    QTest::qWait(100);
    QVERIFY(!rig.classic->calls.contains(QStringLiteral("list")));
}

// Staff are told why the list is empty: Bluetooth switched off, or not there at all, is not a scan
// that found nothing.
void TabModelsTest::bluetoothTabTellsAdapterOffAndMissingFromAnEmptyScan_data() {
    QTest::addColumn<BluetoothAdapter>("adapter");
    QTest::addColumn<QString>("message");
    QTest::newRow("off") << BluetoothAdapter::off
                         << QStringLiteral("message:Bluetooth is off. Switch it on to find printers.");
    QTest::newRow("missing") << BluetoothAdapter::missing
                             << QStringLiteral("message:Bluetooth is not available on this terminal.");
}

void TabModelsTest::bluetoothTabTellsAdapterOffAndMissingFromAnEmptyScan() {
    QFETCH(BluetoothAdapter, adapter);
    QFETCH(QString, message);
    BluetoothRig rig;
    rig.central->initializeFailure = QStringLiteral("no adapter");
    rig.classic->startFailure = QStringLiteral("no adapter");
    rig.service->setAdapterProbe([adapter] { return adapter; });
    auto tab = bluetoothTab(rig, 5000);

    QTRY_VERIFY(!tab->isLoading());
    QTRY_VERIFY(!tab->isScanning());
    QCOMPARE(describe(*tab), QStringList{message});
}

void TabModelsTest::bluetoothConnectMarksOnlyTheLatestFailureAndIgnoresTapsMeanwhile() {
    BluetoothRig rig;
    rig.addPrinter(QStringLiteral("AA:01"), QStringLiteral("A"));
    rig.addPrinter(QStringLiteral("AA:02"), QStringLiteral("B"));
    rig.addPrinter(QStringLiteral("AA:03"), QStringLiteral("C"));
    rig.central->unreachable = {QStringLiteral("AA:01"), QStringLiteral("AA:02")};
    auto tab = bluetoothTab(rig, 60000);
    QSignalSpy connected(tab.get(), &BluetoothTabModel::connected);
    QTRY_VERIFY(!tab->isLoading());
    QCOMPARE(tab->rows().at(1).address, QStringLiteral("AA:01"));
    rig.central->latency = 30ms;

    auto marksOf = [&] {
        QStringList marks;
        for (const QString& row : describe(*tab)) {
            if (row.startsWith(u"device:"))
                marks << row.section(u'|', 1);
        }
        return marks;
    };

    // A's connect runs: its spinner shows, and a tap on B meanwhile does nothing.
    tab->connectRow(1);
    QVERIFY(tab->isConnecting());
    tab->connectRow(2);
    QCOMPARE(marksOf(), (QStringList{"AA:01|paired|connecting", "AA:02|paired", "AA:03|paired"}));
    QTRY_VERIFY(!tab->isConnecting());
    QCOMPARE(marksOf(), (QStringList{"AA:01|paired|failed", "AA:02|paired", "AA:03|paired"}));
    QVERIFY(!rig.central->calls.contains(QStringLiteral("connect AA02")));

    // Starting B's connect clears A's failure line at once; B's failure is then the only one.
    tab->connectRow(2);
    QCOMPARE(marksOf(), (QStringList{"AA:01|paired", "AA:02|paired|connecting", "AA:03|paired"}));
    QTRY_VERIFY(!tab->isConnecting());
    QCOMPARE(marksOf(), (QStringList{"AA:01|paired", "AA:02|paired|failed", "AA:03|paired"}));
    QVERIFY(tab->isScanning());  // the scan goes on through the connects

    // C connects: the sheet is told, and the spinner stays until the tab goes away.
    tab->connectRow(3);
    QTRY_COMPARE(connected.size(), 1);
    QVERIFY(tab->isConnecting());
    QCOMPARE(marksOf(), (QStringList{"AA:01|paired", "AA:02|paired", "AA:03|paired|connecting"}));
    QVERIFY(rig.service->printingLayer().isConnected());
}

void TabModelsTest::bluetoothRemovalStopsTimersAndDiscoveryAndDropsLateResults() {
    BluetoothRig rig;
    rig.addPrinter(QStringLiteral("AA:01"), QStringLiteral("A"));
    rig.classic->devices = {{QStringLiteral("Galaxy Tab"), QStringLiteral("BB:01"), false}};
    auto tab = bluetoothTab(rig, 60000, 20);
    QTRY_VERIFY(!tab->isLoading());
    QTRY_VERIFY(rig.classic->running);
    rig.central->latency = 40ms;
    tab->connectRow(1);
    QVERIFY(tab->isConnecting());

    tab.reset();
    QCOMPARE(rig.classic->calls.last(), QStringLiteral("stop"));
    QTRY_VERIFY(!rig.classic->running);

    // No poll after the removal; the connect still ends in the service, which keeps it.
    const auto calls = rig.classic->calls.size();
    QTRY_VERIFY(rig.service->printingLayer().isConnected());
    QTest::qWait(100);
    QCOMPARE(rig.classic->calls.size(), calls);
}

void TabModelsTest::bluetoothRemovalWhileTheDiscoveryStartsStillStopsIt() {
    BluetoothRig rig;
    auto tab = bluetoothTab(rig);
    QCOMPARE(rig.classic->calls, QStringList{});  // still asking for the permissions
    tab.reset();

    QTRY_VERIFY(rig.classic->calls.contains(QStringLiteral("start")));
    QTRY_COMPARE(rig.classic->calls.last(), QStringLiteral("stop"));
    QTRY_VERIFY(!rig.classic->running);
    QTest::qWait(100);
    QVERIFY(!rig.classic->running);
    QVERIFY(!rig.classic->calls.contains(QStringLiteral("list")));
}

void TabModelsTest::networkConnectPicksOnlyAPrinterThatTakesReceipts_data() {
    QTest::addColumn<NetworkScenario>("scenario");
    QTest::addColumn<bool>("picked");
    QTest::addColumn<QString>("words");  // the status after the printer's quoted address

    QTest::newRow("ready") << NetworkScenario::ready << true << QStringLiteral(" is ready.");
    QTest::newRow("paper near end") << NetworkScenario::paperNearEnd << true
                                    << QStringLiteral(" is ready, its paper is near its end.");
    QTest::newRow("state unknown") << NetworkScenario::silent << true
                                   << QStringLiteral(" does not report its state.");
    QTest::newRow("out of paper") << NetworkScenario::paperOut << false
                                  << QStringLiteral(" is out of paper.");
    QTest::newRow("cover open") << NetworkScenario::coverOpen << false
                                << QStringLiteral(" has its cover open.");
    QTest::newRow("offline") << NetworkScenario::offline << false << QStringLiteral(" is offline.");
    QTest::newRow("nothing listens") << NetworkScenario::refusesConnections << false
                                     << QStringLiteral(
                                            " cannot be reached: the connection was refused.");
}

void TabModelsTest::networkConnectPicksOnlyAPrinterThatTakesReceipts() {
    QFETCH(NetworkScenario, scenario);
    QFETCH(bool, picked);
    QFETCH(QString, words);

    StandInNetworkPrinter printer(scenario);
    const QString address = QStringLiteral("127.0.0.1:%1").arg(printer.port());
    NetworkTabModel tab;
    tab.start();
    QSignalSpy connected(&tab, &DeviceListModel::connected);

    // A refused connection may be answered before the call returns; that the call never waits
    // for the printer is the next test's.
    tab.connectAddress(QStringLiteral("  ") + address + QStringLiteral(" "));

    QTRY_VERIFY_WITH_TIMEOUT(!tab.status().isEmpty(), 15000);
    QCOMPARE(tab.status(), QStringLiteral("Printer \"") + address + QLatin1Char('"') + words);
    QCOMPARE(tab.statusIsProblem(), !picked);
    QCOMPARE(connected.count(), picked ? 1 : 0);
    if (picked)
        QCOMPARE(connected.first().first().toString(), address);
    // A printer that is not picked can be checked again.
    QCOMPARE(tab.isConnecting(), picked);
}

void TabModelsTest::networkConnectAsksOffTheUiLoopAndIgnoresTapsMeanwhile() {
    // A printer that never answers its state queries takes a second per query: any wait for it
    // inside the call would show.
    StandInNetworkPrinter printer(NetworkScenario::silent);
    const QString address = QStringLiteral("127.0.0.1:%1").arg(printer.port());
    NetworkTabModel tab;
    QSignalSpy connected(&tab, &DeviceListModel::connected);

    tab.connectAddress(address);
    QVERIFY(tab.isConnecting());
    QVERIFY(tab.status().isEmpty());
    tab.connectAddress(QStringLiteral("127.0.0.1:1"));  // ignored while the check runs

    QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, 15000);
    QCOMPARE(connected.first().first().toString(), address);
    QCOMPARE(tab.status(), QStringLiteral("Printer \"") + address +
                               QStringLiteral("\" does not report its state."));
}

void TabModelsTest::networkConnectRefusesWhatIsNoAddress() {
    struct Case {
        QString typed;
        QString status;
    };
    const QString form =
        QStringLiteral(" is no printer address: give a host name or IP address, and :PORT when it "
                       "is not 9100.");
    for (const Case& c :
         {Case{QStringLiteral("  "), QStringLiteral("Enter the printer's host name or IP address.")},
          Case{QStringLiteral("kitchen printer"), QStringLiteral("\"kitchen printer\"") + form},
          Case{QStringLiteral("10.0.0.5:0"), QStringLiteral("\"10.0.0.5:0\"") + form},
          Case{QStringLiteral("[fe80::1]9100"), QStringLiteral("\"[fe80::1]9100\"") + form},
          Case{QStringLiteral("10.0.0.5:65536"), QStringLiteral("\"10.0.0.5:65536\"") + form}}) {
        NetworkTabModel tab;
        QSignalSpy connected(&tab, &DeviceListModel::connected);
        tab.connectAddress(c.typed);
        QCOMPARE(tab.status(), c.status);
        QVERIFY(tab.statusIsProblem());
        QVERIFY(!tab.isConnecting());
        QCOMPARE(connected.count(), 0);
    }
}

void TabModelsTest::networkListsAnnouncedPrintersAndChecksTheOneTapped() {
    StandInNetworkPrinter printer(NetworkScenario::paperNearEnd);
    _avahi->announce(QStringLiteral("Kitchen\u202E"), QString::fromLatin1(rawPrinterServiceType),
                     QStringLiteral("127.0.0.1"), printer.port());
    const QString address = QStringLiteral("127.0.0.1:%1").arg(printer.port());

    NetworkTabModel tab;
    tab.start();
    QTRY_COMPARE(describe(tab), (QStringList{QStringLiteral("header:Printers on this network"),
                                             QStringLiteral("device:Kitchen⟨U+202E⟩|") + address}));
    QSignalSpy connected(&tab, &DeviceListModel::connected);
    tab.connectRow(0);  // the header takes no taps
    QVERIFY(!tab.isConnecting());
    tab.connectRow(1);
    QVERIFY(tab.isConnecting());
    QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, 10000);
    QCOMPARE(connected.first().first().toString(), address);
    QCOMPARE(tab.status(), QStringLiteral("Printer \"Kitchen⟨U+202E⟩ (%1)\" is ready, its paper is "
                                          "near its end.")
                               .arg(address));
    _avahi->withdraw(QStringLiteral("Kitchen\u202E"));
    QTRY_COMPARE(describe(tab), QStringList());
}

QTEST_GUILESS_MAIN(TabModelsTest)
#include "tab_models_test.moc"
