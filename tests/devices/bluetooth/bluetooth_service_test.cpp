// BluetoothService and its printing layer over the fake BLE central, classic discovery and
// permission service, with a short real scan in place of the 5 s one.
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include "service_rigs.h"

using namespace printchannel;
using namespace printchannel::fakes;
using namespace std::chrono_literals;

// Lets PermissionStatus values sit in QList test columns that are read back with QFETCH.
Q_DECLARE_METATYPE(printchannel::PermissionStatus)

namespace {

// Advertisements come within the first few ms; the scan is long enough that a loaded machine
// still delivers them inside it.
constexpr BluetoothServiceTimings timings{400ms};
// The bound for each QTRY wait on a task, far above the 400 ms scan.
constexpr int waitMs = 10000;

using G = GattProperty;

// Addresses go to the service with colons; the fake central's calls and writes show them without
// (see bare).
const QString printerA = QStringLiteral("AA:BB:CC:DD:EE:01");
const QString printerB = QStringLiteral("AA:BB:CC:DD:EE:02");

// Removes every colon, so "AA:BB:CC:DD:EE:01" becomes "AABBCCDDEE01"; the change is made to the
// copy taken by value.
QString bare(QString address) {
    return address.remove(QLatin1Char(':'));
}

// A receipt printer's service (resources/ble_printer_services.json).
const QString printService = QStringLiteral("000018f0-0000-1000-8000-00805f9b34fb");

// A printer with one service whose one characteristic takes writes with response.
FakeBleCentral::Device writablePrinter(const QString& address) {
    // One service, printService, holding one characteristic "chr-print" that allows write only.
    return {address, {{printService, {characteristic("chr-print", {G::write})}}}};
}

}  // namespace

class BluetoothServiceTest : public QObject {
    Q_OBJECT

private slots:
    // Traces the rules: D1's blank name at 0 ms keeps it out until "Printer" at 4 ms, and its
    // later "Other" is ignored; D2 without a name goes in at 2 ms as "N/A" and stays so; D3's
    // empty name never lists it; " Spaced " is kept untrimmed; "d4" is a device apart from "D4".
    void scanListRules() {
        BluetoothRig rig(timings);
        rig.central->setAdvertisements({
            {0ms, "D1", QStringLiteral("  ")},       // blank: skipped for now
            {2ms, "D2", std::nullopt},               // no local name at all
            {4ms, "D1", QStringLiteral("Printer")},  // a later name is taken
            {6ms, "D3", QStringLiteral("")},         // empty: never listed
            {8ms, "D4", QStringLiteral(" Spaced ")},
            {10ms, "D1", QStringLiteral("Other")},  // first name wins
            {12ms, "D2", QStringLiteral("Named")},  // already listed as "N/A"
            {14ms, "d4", QStringLiteral("Case")},   // addresses compare exactly
        });
        // The order is when each device entered the list, not its first advertisement, so D2 (2
        // ms) comes before D1 (4 ms).
        const QList<PairedDevice> expected{
            {"N/A", "D2"}, {"Printer", "D1"}, {" Spaced ", "D4"}, {"Case", "d4"}};

        // Every advertisement of the scan's time is in: the listing waited for the scan's end.
        QCOMPARE(rig.run(rig.service->getPairedDevices()), expected);
        // One listing is one scan: started, then stopped after the scan time, with no scanning
        // left running.
        QCOMPARE(rig.central->calls, QStringList({"initialize", "startScan", "stopScan"}));
        QVERIFY(!rig.central->scanning());

        // A second listing starts from an empty list and does not initialise again.
        rig.central->setAdvertisements({{0ms, "D9", QStringLiteral("Late")}});
        QCOMPARE(rig.run(rig.service->getPairedDevices()), QList<PairedDevice>({{"Late", "D9"}}));
        QCOMPARE(rig.central->calls.count("initialize"), 1);
    }

    // The later listing empties the scan list and takes the one subscription over; the first to
    // end stops the scan and ends that subscription for both, and both answer the newest list.
    void aSecondListingTakesTheScanOver() {
        BluetoothRig rig(timings);
        rig.central->setAdvertisements({{0ms, "D1", QStringLiteral("First")}});
        auto first = startTask(rig.service->getPairedDevices());
        // Waits until the first listing has heard D1, so the second listing starts while the first
        // scan is still running.
        QTRY_COMPARE(rig.service->printingLayer().scanList(),
                     QList<PairedDevice>({{"First", "D1"}}));

        rig.central->setAdvertisements({{0ms, "D2", QStringLiteral("Second")}});
        auto second = startTask(rig.service->getPairedDevices());
        QTRY_VERIFY_WITH_TIMEOUT(first->done && second->done, waitMs);
        // The first listing answers with the second scan's list, because D1 was cleared when the
        // second listing began.
        QCOMPARE(*first->value, QList<PairedDevice>({{"Second", "D2"}}));
        QCOMPARE(*second->value, QList<PairedDevice>({{"Second", "D2"}}));
        // One initialisation, and each listing started and stopped the scan once.
        QCOMPARE(rig.central->calls,
                 QStringList({"initialize", "startScan", "startScan", "stopScan", "stopScan"}));

        // No listing runs: nothing listens to the radio any more.
        emit rig.central->scanResult(BleScanResult{"D3", QStringLiteral("Stray")});
        // The stray result after both listings is not added, so the list still holds only D2.
        QCOMPARE(rig.service->printingLayer().scanList(),
                 QList<PairedDevice>({{"Second", "D2"}}));
    }

    // A failed initialise is not remembered as done: the failed listing, the connect and the later
    // listing each call initialize, giving 3, and nothing scans while it fails.
    void failedInitialisationIsRetriedByTheNextListing() {
        BluetoothRig rig(timings);
        rig.central->initializeFailure = QStringLiteral("No Bluetooth adapter");
        auto failed = startTask(rig.service->getPairedDevices());
        QTRY_VERIFY_WITH_TIMEOUT(failed->done, waitMs);
        QCOMPARE(failed->errorText(), std::string("No Bluetooth adapter"));
        auto automatic = startTask(rig.service->connect());
        QTRY_VERIFY_WITH_TIMEOUT(automatic->done, waitMs);
        // The start-up connect needs the same initialisation and reports the central's text
        // unchanged.
        QCOMPARE(automatic->errorText(), std::string("No Bluetooth adapter"));
        QVERIFY(!rig.central->calls.contains("startScan"));

        rig.central->initializeFailure.reset();
        rig.central->setAdvertisements({{0ms, "D1", QStringLiteral("Printer")}});
        QCOMPARE(rig.run(rig.service->getPairedDevices()).size(), 1);
        QCOMPARE(rig.central->calls.count("initialize"), 3);
    }

    void overlappingFirstListingsInitialiseOnce() {
        BluetoothRig rig(timings);
        // The 30 ms latency keeps the first initialize pending while the second listing starts, so
        // the second must wait on it rather than start its own.
        rig.central->latency = 30ms;
        auto first = startTask(rig.service->getPairedDevices());
        auto second = startTask(rig.service->getPairedDevices());
        QTRY_VERIFY_WITH_TIMEOUT(first->done && second->done, waitMs);
        QVERIFY(!first->error && !second->error);
        QCOMPARE(rig.central->calls.count("initialize"), 1);
    }

    // Unattended, a receipt goes only to the one receipt printer around: every device heard (or
    // held linked by the system) is linked and its services read; the others are let go at once.
    void automaticConnect_data() {
        QTest::addColumn<QList<FakeBleCentral::Device>>("devices");
        QTest::addColumn<QStringList>("advertising");      // in this order, 5 ms apart
        QTest::addColumn<QList<BleKnownDevice>>("known");  // what the system holds
        QTest::addColumn<QStringList>("unreachable");
        QTest::addColumn<QString>("taken");           // "" when none is
        QTest::addColumn<QStringList>("contacted");   // connects the central saw
        QTest::addColumn<QStringList>("letGo");       // disconnects and releases, in order

        const QString uart = QStringLiteral("6e400001-b5a3-f393-e0a9-e50e24dcca9e");
        const FakeBleCentral::Device tabletA{printerA, {{uart, {characteristic("c", {G::write})}}}};
        const FakeBleCentral::Device noWriteA{
            printerA, {{printService, {characteristic("c", {G::read, G::writeWithoutResponse})}}}};
        const QString a = bare(printerA);
        const QString b = bare(printerB);

        // The tablet's writable characteristic is outside printService, so it is linked, walked
        // and then disconnected, and printerB is taken.
        QTest::newRow("one printer after a tablet: the tablet is let go, the printer taken")
            << QList{tabletA, writablePrinter(printerB)} << QStringList{printerA, printerB}
            << QList<BleKnownDevice>{} << QStringList{} << printerB << QStringList{a, b}
            << QStringList{"disconnect " + a};
        // printService is there but offers only read and write without response, which does not
        // count as writable.
        QTest::newRow("no writable characteristic: let go")
            << QList{noWriteA, writablePrinter(printerB)} << QStringList{printerA, printerB}
            << QList<BleKnownDevice>{} << QStringList{} << printerB << QStringList{a, b}
            << QStringList{"disconnect " + a};
        // Two candidates make the answer empty: both are linked and walked, then both are
        // disconnected in the order they were heard.
        QTest::newRow("two printers: neither is taken, both are let go")
            << QList{writablePrinter(printerA), writablePrinter(printerB)}
            << QStringList{printerA, printerB} << QList<BleKnownDevice>{} << QStringList{}
            << QString() << QStringList{a, b} << QStringList{"disconnect " + a, "disconnect " + b};
        // An unreachable device leaves no link to let go, so there is no disconnect call for it.
        QTest::newRow("a connect that fails moves on to the next device")
            << QList{writablePrinter(printerA), writablePrinter(printerB)}
            << QStringList{printerA, printerB} << QList<BleKnownDevice>{}
            << QStringList{printerA} << printerB << QStringList{a, b} << QStringList{};
        // The BleKnownDevice fields here are address, name, held linked and paired, as the listing
        // test below shows. A held device is contacted with no advertisement.
        QTest::newRow("a printer that the system holds linked is taken without advertising")
            << QList{writablePrinter(printerA)} << QStringList{}
            << QList<BleKnownDevice>{{printerA, QStringLiteral("Kitchen"), true, true}}
            << QStringList{} << printerA << QStringList{a} << QStringList{};
        // The heard printer is contacted first and the held tablet after it; a link that another
        // program holds is ended with release, not disconnect.
        QTest::newRow("another program's linked tablet is let go without closing its link")
            << QList{tabletA, writablePrinter(printerB)} << QStringList{printerB}
            << QList<BleKnownDevice>{{printerA, QStringLiteral("Tablet"), true, false}}
            << QStringList{} << printerB << QStringList{b, a} << QStringList{"release " + a};
        // Paired but neither heard nor linked, so no connect is tried.
        QTest::newRow("a device only paired, silent, is not contacted")
            << QList{writablePrinter(printerA), writablePrinter(printerB)} << QStringList{printerB}
            << QList<BleKnownDevice>{{printerA, QStringLiteral("Old"), false, true}}
            << QStringList{} << printerB << QStringList{b} << QStringList{};
    }

    void automaticConnect() {
        QFETCH(QList<FakeBleCentral::Device>, devices);
        QFETCH(QStringList, advertising);
        QFETCH(QList<BleKnownDevice>, known);
        QFETCH(QStringList, unreachable);
        QFETCH(QString, taken);
        QFETCH(QStringList, contacted);
        QFETCH(QStringList, letGo);

        BluetoothRig rig(timings);
        for (const auto& d : devices)
            rig.central->addDevice(d);
        QList<FakeBleCentral::Advertisement> ads;
        // Each advertisement's delay is 5 ms times its place in the list (0 ms, then 5 ms), and
        // its name is "Device " followed by the address.
        for (const QString& address : advertising)
            ads.append({std::chrono::milliseconds(5 * ads.size()), address, "Device " + address});
        rig.central->setAdvertisements(ads);
        rig.central->known = known;
        for (const QString& address : unreachable)
            rig.central->unreachable.insert(address);

        const QList<PairedDevice> answer = rig.run(rig.service->connect());
        QStringList connectCalls;
        QStringList letGoCalls;
        // "connect " is 8 characters, so mid(8) leaves the bare address; disconnect and release
        // calls are kept whole, in log order.
        for (const QString& call : rig.central->calls) {
            if (call.startsWith("connect "))
                connectCalls << call.mid(8);
            if (call.startsWith("disconnect ") || call.startsWith("release "))
                letGoCalls << call;
        }
        QCOMPARE(connectCalls, contacted);
        QCOMPARE(letGoCalls, letGo);
        QCOMPARE(rig.service->connectedAddress(), taken);
        QCOMPARE(answer.size(), taken.isEmpty() ? 0 : 1);
        if (taken.isEmpty())
            return;
        QCOMPARE(answer.front().macAddress, taken);
        // A print after taking goes in one write to the taken address, in its bare form.
        rig.run(rig.service->print({0x1B, 0x40}));
        QCOMPARE(rig.central->writes.size(), 1);
        QCOMPARE(rig.central->writes[0].address, bare(taken));
    }

    // The printers-only rule looks at every writable characteristic, not only the last one: a
    // printer whose receipt service comes before another writable service is still a printer.
    void automaticConnectWritesIntoTheReceiptPrinterService() {
        // printService comes first and a second writable service last. The printers-only choice
        // must still write into printService, whereas the plain walk in serviceWalk takes the last
        // writable service.
        BluetoothRig rig(timings);
        rig.central->addDevice(
            {printerA,
             {{printService, {characteristic("chr-print", {G::write})}},
              {"6e400001-b5a3-f393-e0a9-e50e24dcca9e", {characteristic("uart-tx", {G::write})}}}});
        rig.central->setAdvertisements({{0ms, printerA, QStringLiteral("Kitchen")}});
        QCOMPARE(rig.run(rig.service->connect()).size(), 1);
        QCOMPARE(rig.service->printingLayer().writeServiceUuid(), printService);
        QCOMPARE(rig.service->printingLayer().writeCharacteristicUuid(), QStringLiteral("chr-print"));
    }

    // A remembered printer is the only one the start-up connect contacts, heard or not; a
    // look-alike that advertises first is never linked.
    void automaticConnectToTheRememberedPrinter_data() {
        QTest::addColumn<bool>("rememberedAdvertises");
        QTest::newRow("heard") << true;
        QTest::newRow("silent") << false;
    }
    void automaticConnectToTheRememberedPrinter() {
        QFETCH(bool, rememberedAdvertises);
        BluetoothRig rig(timings);
        rig.central->addDevice(writablePrinter(printerA));
        rig.central->addDevice(writablePrinter(printerB));
        // The look-alike, printerA, advertises first, with printerB's address as its name.
        QList<FakeBleCentral::Advertisement> ads{{0ms, printerA, printerB}};
        // When heard, the remembered printer advertises 5 ms after the look-alike.
        if (rememberedAdvertises)
            ads.append({5ms, printerB, QStringLiteral("Kitchen")});
        rig.central->setAdvertisements(ads);
        QSignalSpy changes(rig.service.get(), &BluetoothService::connectedAddressChanged);

        const QList<PairedDevice> answer = rig.run(rig.service->connect(printerB));
        QCOMPARE(answer.size(), 1);
        QCOMPARE(answer.front().macAddress, printerB);
        // The look-alike is never linked, whatever its name.
        QVERIFY(!rig.central->calls.contains("connect " + bare(printerA)));
        QCOMPARE(rig.service->connectedAddress(), printerB);
        // Taking the printer emits connectedAddressChanged exactly once, carrying the new address.
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes[0], QVariantList{printerB});

        // A remembered printer that cannot be reached leaves nothing connected.
        BluetoothRig away(timings);
        away.central->addDevice(writablePrinter(printerA));
        away.central->addDevice(writablePrinter(printerB));
        away.central->unreachable.insert(printerB);
        away.central->setAdvertisements(ads);
        // With the remembered printer unreachable, no other device is tried in its place and the
        // answer is empty.
        QVERIFY(away.run(away.service->connect(printerB)).isEmpty());
        QVERIFY(!away.central->calls.contains("connect " + bare(printerA)));
        QVERIFY(!away.run(away.service->isConnected()));
    }

    // A linked LE device does not advertise: what the system holds linked or paired is listed
    // after the devices heard; what it only remembers stays out.
    void listingAddsTheDevicesTheSystemHolds() {
        // Traces the merge: D1 is both heard and held and appears once, under its heard name, as
        // advertising; D2 held gives connected; D3, paired with no name, gives "N/A" and paired;
        // D4, held and paired with a blank name, gives "N/A" and connected, so held wins over
        // paired; D5, neither, stays out.
        BluetoothRig rig(timings);
        rig.central->setAdvertisements({{0ms, "D1", QStringLiteral("Heard")}});
        rig.central->known = {{"D1", QStringLiteral("Heard too"), true, false},
                              {"D2", QStringLiteral("Held"), true, false},
                              {"D3", std::nullopt, false, true},
                              {"D4", QStringLiteral(" "), true, true},
                              {"D5", QStringLiteral("Cached"), false, false}};
        QCOMPARE(rig.run(rig.service->getPairedDevices()),
                 (QList<PairedDevice>{{"Heard", "D1", BlePresence::advertising},
                                      {"Held", "D2", BlePresence::connected},
                                      {"N/A", "D3", BlePresence::paired},
                                      {"N/A", "D4", BlePresence::connected}}));
    }

    void connectSequenceAndHeldConnection() {
        BluetoothRig rig(timings);
        rig.central->addDevice(writablePrinter(printerA));
        rig.central->addDevice(writablePrinter(printerB));
        QSignalSpy events(&rig.service->printingLayer(), &BluetoothPrintingLayer::connectionEvent);

        QVERIFY(!rig.run(rig.service->isConnected()));
        QVERIFY(rig.connectTo(printerA));
        const QString a = bare(printerA);
        // ":" removed for the central, a fresh discovery first, then the walk on what it found.
        QCOMPARE(rig.central->calls,
                 QStringList({"connect " + a, "services " + a + " refresh", "services " + a,
                              "characteristics " + a + " " + printService}));
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0], QVariantList({printerA, true}));
        QVERIFY(rig.run(rig.service->isConnected()));

        // A held connection answers any request at once and stays where it is.
        rig.central->calls.clear();
        // The held connection is answered before the address is looked at, so even a string that
        // is no address gets true.
        QVERIFY(rig.connectTo(printerB));
        QVERIFY(rig.connectTo("not an address"));
        QVERIFY(rig.central->calls.isEmpty());
        QCOMPARE(rig.service->printingLayer().connectedAddress(), printerA);
    }

    void serviceWalk_data() {
        QTest::addColumn<QList<FakeBleCentral::Service>>("services");
        QTest::addColumn<QString>("service");  // chosen write target, "" for none
        QTest::addColumn<QString>("characteristic");

        // s1 and s2 both have a writable characteristic and s2 comes later, so s2 is chosen.
        // Inside it s2-n and s2-wnr lack write, and s2-w1 is the first that has it, ahead of
        // s2-w2.
        QTest::newRow("last service with a writable one, its first writable")
            << QList<FakeBleCentral::Service>{{"s1", {characteristic("s1-w", {G::write})}},
                                              {"s2",
                                               {characteristic("s2-n", {G::notify}),
                                                characteristic("s2-wnr", {G::writeWithoutResponse}),
                                                characteristic("s2-w1", {G::write, G::read}),
                                                characteristic("s2-w2", {G::write})}},
                                              {"s3", {characteristic("s3-r", {G::read})}}}
            << "s2"
            << "s2-w1";
        // Write without response alone does not make a write target, so the connect answers false.
        QTest::newRow("write without response only: no connection")
            << QList<FakeBleCentral::Service>{{"s1",
                                               {characteristic("s1-wnr", {G::writeWithoutResponse,
                                                                          G::notify})}}}
            << ""
            << "";
        QTest::newRow("no services: no connection") << QList<FakeBleCentral::Service>{} << ""
                                                    << "";
    }

    // The connect result and isConnected must both equal whether a target was expected.
    void serviceWalk() {
        QFETCH(QList<FakeBleCentral::Service>, services);
        QFETCH(QString, service);
        QFETCH(QString, characteristic);

        BluetoothRig rig(timings);
        rig.central->addDevice({printerA, services});
        const bool held = !service.isEmpty();
        QCOMPARE(rig.connectTo(printerA), held);
        QCOMPARE(rig.run(rig.service->isConnected()), held);
        if (!held)
            return;
        QCOMPARE(rig.service->printingLayer().writeServiceUuid(), service);
        QCOMPARE(rig.service->printingLayer().writeCharacteristicUuid(), characteristic);
        // The one print write goes to exactly the service and characteristic the walk chose.
        rig.run(rig.service->print({0x0A}));
        QCOMPARE(rig.central->writes.size(), 1);
        QCOMPARE(rig.central->writes[0].service, service);
        QCOMPARE(rig.central->writes[0].characteristic, characteristic);
    }

    void failedConnectAnswersFalse_data() {
        QTest::addColumn<int>("fault");
        // Fault 0 leaves the connect unanswered, 1 makes service discovery fail, and 2 asks for
        // printerB, which the central was never given.
        QTest::newRow("device does not answer") << 0;
        QTest::newRow("service discovery fails") << 1;
        QTest::newRow("unknown address") << 2;
    }

    void failedConnectAnswersFalse() {
        QFETCH(int, fault);
        BluetoothRig rig(timings);
        rig.central->addDevice(writablePrinter(printerA));
        if (fault == 0)
            rig.central->unreachable.insert(printerA);
        if (fault == 1)
            rig.central->servicesFailing.insert(printerA);
        QCOMPARE(rig.connectTo(fault == 2 ? printerB : printerA), false);
        QVERIFY(!rig.run(rig.service->isConnected()));

        // The next attempt is not held up by what the failed one left.
        rig.central->unreachable.clear();
        rig.central->servicesFailing.clear();
        QVERIFY(rig.connectTo(printerA));
    }

    void laterConnectRequestTakesTheListenerOver() {
        BluetoothRig rig(timings);
        rig.central->addDevice(writablePrinter(printerA));
        rig.central->addDevice(writablePrinter(printerB));
        // The 20 ms latency keeps the first connect in flight when the second begins.
        rig.central->latency = 20ms;
        auto first = startTask(rig.service->connectToDevice(printerA));
        auto second = startTask(rig.service->connectToDevice(printerB));
        QTRY_VERIFY_WITH_TIMEOUT(first->done && second->done, waitMs);
        // Both complete; the one that left the connection answers true and holds it.
        QVERIFY(*second->value);
        QCOMPARE(*first->value, false);
        QCOMPARE(rig.service->printingLayer().connectedAddress(), printerB);
    }

    // The automatic connect and a user's connect overlap: the request whose walk ends first keeps
    // the connection; the later one finds it held and answers true without taking it.
    void firstHeldConnectionWins() {
        BluetoothRig rig(timings);
        rig.central->addDevice(writablePrinter(printerA));
        rig.central->addDevice(writablePrinter(printerB));
        rig.central->setAdvertisements({{0ms, printerA, QStringLiteral("First")}});
        // 60 ms per central answer keeps the automatic walk of printerA going long enough for the
        // user's connect to start inside it.
        rig.central->latency = 60ms;
        auto automatic = startTask(rig.service->connect());
        // The automatic connect is walking the first printer's services (watched closely: the
        // walk ends two answers later).
        QVERIFY(QTest::qWaitFor([&] { return rig.central->calls.contains("services AABBCCDDEE01"); },
                                waitMs));

        // Started once the automatic connect has asked for printerA's services, so the two walks
        // overlap.
        auto chosen = startTask(rig.service->connectToDevice(printerB));
        QTRY_VERIFY_WITH_TIMEOUT(automatic->done && chosen->done, waitMs);
        QVERIFY2(!automatic->error, automatic->errorText().c_str());
        QCOMPARE(*automatic->value, QList<PairedDevice>({{"First", printerA}}));
        QCOMPARE(*chosen->value, true);
        // printerB's walk ran as far as its characteristics, so the later request was not turned
        // away at the start; it found the connection held only when its walk ended.
        QVERIFY(rig.central->calls.contains("characteristics AABBCCDDEE02 " + printService));
        QCOMPARE(rig.service->printingLayer().connectedAddress(), printerA);

        rig.run(rig.service->print({0x1B, 0x40}));
        QCOMPARE(rig.central->writes.size(), 1);
        // The receipt goes to printerA, the connection that was kept.
        QCOMPARE(rig.central->writes[0].address, QStringLiteral("AABBCCDDEE01"));
    }

    void printWritesTheWholeReceiptOnce() {
        BluetoothRig rig(timings);
        rig.central->addDevice(writablePrinter(printerA));
        QVERIFY(rig.connectTo(printerA));
        // 3000 bytes of i * 7 cut to a byte, far longer than a single ATT piece.
        std::vector<std::uint8_t> receipt(3000);
        for (std::size_t i = 0; i < receipt.size(); ++i)
            receipt[i] = static_cast<std::uint8_t>(i * 7);
        rig.run(rig.service->print(receipt));
        // The service hands the whole receipt to the central in a single write call, byte for
        // byte.
        QCOMPARE(rig.central->writes.size(), 1);
        const QByteArray& value = rig.central->writes[0].value;
        QVERIFY(value == QByteArray(reinterpret_cast<const char*>(receipt.data()),
                                    qsizetype(receipt.size())));
    }

    void failedWriteThrowsAndDropsTheConnection_data() {
        QTest::addColumn<int>("disconnect");  // 0 ok, 1 central forgot the device, 2 fails
        QTest::addColumn<bool>("connectedAfterDrop");
        QTest::addColumn<QString>("failure");
        const QString linkLost = QStringLiteral(
            "Printer \"Kitchen BT (AA:BB:CC:DD:EE:01)\" did not take the receipt: "
            "the printer disconnected.");
        // A clean disconnect after the failed write leaves nothing connected and reports the
        // central's write failure.
        QTest::newRow("disconnected") << 0 << false << linkLost;
        // When the central no longer knows the device, that becomes the reported reason in place
        // of the write failure.
        QTest::newRow("device no longer known counts as disconnected")
            << 1 << false
            << QStringLiteral(
                   "Printer \"Kitchen BT (AA:BB:CC:DD:EE:01)\" did not take the receipt: "
                   "the Bluetooth device is not known.");
        // A failed disconnect keeps the connection, and the message still names the write failure.
        QTest::newRow("disconnect fails: the connection stays") << 2 << true << linkLost;
    }

    void failedWriteThrowsAndDropsTheConnection() {
        QFETCH(int, disconnect);
        QFETCH(bool, connectedAfterDrop);
        QFETCH(QString, failure);

        BluetoothRig rig(timings);
        rig.central->addDevice(writablePrinter(printerA));
        rig.central->setAdvertisements({{0ms, printerA, QStringLiteral("Kitchen BT")}});
        // Connecting through the scan gives the name "Kitchen BT" that the failure message carries
        // with the address.
        QCOMPARE(rig.run(rig.service->connect()).size(), 1);
        // The link goes in the middle of the write: part of the receipt may be on paper, so
        // the print fails rather than starting the receipt again.
        rig.central->writeFailure = QStringLiteral("the printer disconnected");
        auto& layer = rig.service->printingLayer();
        QSignalSpy events(&layer, &BluetoothPrintingLayer::connectionEvent);
        QSignalSpy dropped(&layer, &BluetoothPrintingLayer::dropFinished);
        if (disconnect == 1)
            rig.central->forgetDevice(printerA);
        if (disconnect == 2)
            rig.central->disconnectFailure = QStringLiteral("radio busy");

        // Cleared so that the check below sees any reconnect the print itself tried.
        rig.central->calls.clear();
        auto printed = startTask(rig.service->print({0x1B, 0x40}));
        QTRY_VERIFY_WITH_TIMEOUT(printed->done, waitMs);
        QCOMPARE(QString::fromStdString(printed->errorText()), failure);
        // The failing write leaves no recorded write.
        QVERIFY(rig.central->writes.isEmpty());
        QVERIFY(!rig.central->calls.contains("connect " + bare(printerA)));
        // The drop finishes after print has completed.
        QVERIFY(rig.run(rig.service->isConnected()) || dropped.size() == 1);

        // dropFinished comes exactly once, whatever the disconnect's outcome.
        QTRY_COMPARE_WITH_TIMEOUT(dropped.size(), 1, waitMs);
        QCOMPARE(rig.run(rig.service->isConnected()), connectedAfterDrop);
        // A (printerA, false) connection event is sent exactly when the drop took the connection
        // away.
        const bool dropEvent = std::any_of(events.cbegin(), events.cend(), [](const auto& e) {
            return e == QVariantList({printerA, false});
        });
        QCOMPARE(dropEvent, !connectedAfterDrop);
        if (!connectedAfterDrop) {
            // The dropped connection also empties the scan list.
            QVERIFY(rig.service->printingLayer().scanList().isEmpty());
            // Nothing is held any more: the next print says so and sends nothing.
            rig.central->writeFailure.reset();
            auto unsent = startTask(rig.service->print({0x0A}));
            QTRY_VERIFY(unsent->done);
            QCOMPARE(unsent->errorText(), std::string("No Bluetooth printer is connected."));
            QVERIFY(rig.central->writes.isEmpty());
        }
    }

    // Printers that sleep drop their link while idle. The next receipt links the printer again
    // (within the bound) and prints; only a printer that does not come back fails the print.
    void aLinkDroppedWhileIdleIsMadeAgainBeforeWriting_data() {
        QTest::addColumn<bool>("told");        // the central reported the drop
        QTest::addColumn<bool>("comesBack");   // the printer answers the new connect
        QTest::addColumn<int>("connectDelayMs");
        QTest::addColumn<QString>("failure");  // "" when the receipt prints
        // The failure messages of this test share this start; what follows names the reason.
        const QString prefix = QStringLiteral(
            "Printer \"Kitchen BT (AA:BB:CC:DD:EE:01)\" did not take the receipt: ");
        QTest::newRow("reported drop") << true << true << 0 << QString();
        QTest::newRow("unreported drop, found by the write") << false << true << 0 << QString();
        QTest::newRow("printer does not come back")
            << true << false << 0
            << prefix + "the link was lost and could not be made again (the printer did not "
                        "answer).";
        // 1500 ms is past the 300 ms bound passed to the rig below, which the message writes as
        // 0.3 s.
        QTest::newRow("printer comes back too late")
            << true << true << 1500 << prefix + "the printer did not come back within 0.3 s.";
    }

    void aLinkDroppedWhileIdleIsMadeAgainBeforeWriting() {
        QFETCH(bool, told);
        QFETCH(bool, comesBack);
        QFETCH(int, connectDelayMs);
        QFETCH(QString, failure);

        // The second timing bounds how long a print waits for a lost link to come back, 300 ms
        // here.
        BluetoothRig rig(BluetoothServiceTimings{timings.scan, 300ms});
        rig.central->addDevice(writablePrinter(printerA));
        rig.central->setAdvertisements({{0ms, printerA, QStringLiteral("Kitchen BT")}});
        QCOMPARE(rig.run(rig.service->connect()).size(), 1);
        // told decides whether the central reports the drop or only the next write finds it.
        rig.central->dropLink(printerA, told);
        if (!comesBack)
            rig.central->unreachable.insert(printerA);
        rig.central->connectDelay = std::chrono::milliseconds(connectDelayMs);
        rig.central->calls.clear();

        QElapsedTimer clock;
        clock.start();
        auto printed = startTask(rig.service->print({0x1B, 0x40}));
        QTRY_VERIFY_WITH_TIMEOUT(printed->done, waitMs);
        QCOMPARE(QString::fromStdString(printed->errorText()), failure);
        if (failure.isEmpty()) {
            QCOMPARE(rig.central->writes.size(), 1);
            QCOMPARE(rig.central->writes[0].value, QByteArray("\x1B\x40"));
            const QString a = bare(printerA);
            // Through the filter, the relink is a connect, a fresh service discovery and a
            // release; other calls, such as characteristics and writes, are left out.
            QStringList relink{"connect " + a, "services " + a + " refresh", "release " + a};
            QStringList seen = rig.central->calls.filter(QRegularExpression("^(connect|services|release)"));
            QCOMPARE(seen, relink);
            QVERIFY(rig.run(rig.service->isConnected()));
            return;
        }
        QVERIFY(rig.central->writes.isEmpty());
        if (connectDelayMs > 0) {
            // In the too-late row the print must fail before the 1500 ms connect finishes.
            QVERIFY2(clock.elapsed() < connectDelayMs, "the print waited past its bound");
            // The link that comes too late is closed again.
            QTRY_VERIFY_WITH_TIMEOUT(rig.central->calls.contains("disconnect " + bare(printerA)),
                                     waitMs);
        }
        // Either failure leaves nothing connected once the drop settles.
        QTRY_VERIFY_WITH_TIMEOUT(!rig.run(rig.service->isConnected()), waitMs);
    }

    // A printer that no scan named (picked from the discovered devices) is known by its address.
    void failedWriteNamesAnUnscannedPrinterByItsAddress() {
        BluetoothRig rig(timings);
        rig.central->addDevice(writablePrinter(printerA));
        // Connected directly, with no scan to name the printer.
        QVERIFY(rig.connectTo(printerA));
        rig.central->writeFailure = QStringLiteral("the printer refused the write (error 3)");
        auto printed = startTask(rig.service->print({0x1B, 0x40}));
        QTRY_VERIFY_WITH_TIMEOUT(printed->done, waitMs);
        // The message puts the address alone, colons kept, where a scanned name and address would
        // go, and ends the central's text with a period.
        QCOMPARE(printed->errorText(),
                 std::string("Printer \"AA:BB:CC:DD:EE:01\" did not take the receipt: the printer "
                             "refused the write (error 3)."));
    }

    // The service lives for the process, but whoever ends it early must not be hurt by the radio
    // answering afterwards.
    void endingTheServiceWhileTheRadioWorks() {
        // The test keeps its own shared_ptr to the central, so the fake outlives the service and
        // can answer after it is gone.
        auto central = std::make_shared<FakeBleCentral>();
        central->addDevice(writablePrinter(printerA));
        central->latency = 50ms;
        auto classic = std::make_shared<FakeClassicDiscovery::State>();
        auto service = std::make_unique<BluetoothService>(
            central, FakeClassicDiscovery::factory(classic),
            std::make_shared<FakePermissionService>(), BluetoothServiceTimings{100ms});
        auto listing = startTask(service->getPairedDevices());
        auto connecting = startTask(service->connectToDevice(printerA));
        // At 10 ms, the 100 ms scan and the 50 ms central answer are both still pending when the
        // service is destroyed.
        QTest::qWait(10);
        service.reset();

        QTRY_VERIFY_WITH_TIMEOUT(listing->done, waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(connecting->done, waitMs);
        // The unfinished listing ends with this error and the connect with false, instead of being
        // left waiting.
        QCOMPARE(listing->errorText(), std::string("The Bluetooth service has ended."));
        QCOMPARE(*connecting->value, false);
    }

    void permissions_data() {
        using S = PermissionStatus;
        QTest::addColumn<QList<S>>("statuses");  // scan, connect, location
        QTest::addColumn<QList<S>>("answers");   // their request answers; denied = none
        QTest::addColumn<QStringList>("requested");
        QTest::addColumn<bool>("started");

        QTest::newRow("all granted: nothing requested")
            << QList{S::granted, S::granted, S::granted} << QList{S::denied, S::denied, S::denied}
            << QStringList{} << true;
        // Scan is denied and location permanently denied, so both are requested, in column order;
        // both answer granted and discovery starts.
        QTest::newRow("denied and permanently denied are requested in order")
            << QList{S::denied, S::granted, S::permanentlyDenied}
            << QList{S::granted, S::denied, S::granted}
            << QStringList{"bluetoothScan", "locationWhenInUse"} << true;
        // Connect's request has no answer set, so it counts as denied and discovery does not
        // start.
        QTest::newRow("a request that answers nothing counts as denied")
            << QList{S::granted, S::denied, S::granted} << QList{S::denied, S::denied, S::denied}
            << QStringList{"bluetoothConnect"} << false;
        // A restricted status gets no request and blocks the start even though every answer would
        // be granted.
        QTest::newRow("restricted is neither requested nor accepted")
            << QList{S::granted, S::restricted, S::granted}
            << QList{S::granted, S::granted, S::granted} << QStringList{} << false;
        // Connect's request answers permanently denied, yet the location request still follows;
        // discovery does not start.
        QTest::newRow("a refused request")
            << QList{S::denied, S::denied, S::denied}
            << QList{S::granted, S::permanentlyDenied, S::granted}
            << QStringList{"bluetoothScan", "bluetoothConnect", "locationWhenInUse"} << false;
    }

    void permissions() {
        QFETCH(QList<PermissionStatus>, statuses);
        QFETCH(QList<PermissionStatus>, answers);
        QFETCH(QStringList, requested);
        QFETCH(bool, started);

        BluetoothRig rig(timings);
        const Permission all[] = {Permission::bluetoothScan, Permission::bluetoothConnect,
                                  Permission::locationWhenInUse};
        for (int i = 0; i < 3; ++i) {
            rig.permissions->statuses.insert(all[i], statuses[i]);
            // An answer of denied is left out of requestAnswers, which is how the rows give a
            // request no answer.
            if (answers[i] != PermissionStatus::denied)
                rig.permissions->requestAnswers.insert(all[i], answers[i]);
        }

        rig.run(rig.service->startDiscovery());
        // All three statuses are read first, in this fixed order, and only then are requests made.
        QStringList expectedCalls{"status bluetoothScan", "status bluetoothConnect",
                                  "status locationWhenInUse"};
        for (const QString& r : requested)
            expectedCalls << "request " + r;
        QCOMPARE(rig.permissions->calls, expectedCalls);
        // The classic discovery starts only in rows where every permission ends granted.
        QCOMPARE(rig.classic->calls, started ? QStringList{"start"} : QStringList{});
    }

    void discoveryOperations() {
        BluetoothRig rig(timings);
        for (Permission p : {Permission::bluetoothScan, Permission::bluetoothConnect,
                             Permission::locationWhenInUse})
            rig.permissions->statuses.insert(p, PermissionStatus::granted);
        // A missing name lists as "Unknown" while an empty one stays empty, as the comparison
        // below shows.
        rig.classic->devices = {{std::nullopt, "11:11", true},
                                {QStringLiteral(""), "22:22", false},
                                {QStringLiteral("Printer"), "33:33", true}};

        // No classic discovery exists until the first startDiscovery, and that one object then
        // serves the list and the stop.
        QCOMPARE(rig.classic->created, 0);
        rig.run(rig.service->startDiscovery());
        QCOMPARE(
            rig.run(rig.service->getDiscoveredDevices()),
            QList<DiscoveredDevice>({{"Unknown", "11:11"}, {"", "22:22"}, {"Printer", "33:33"}}));
        rig.run(rig.service->stopDiscovery());
        QCOMPARE(rig.classic->calls, QStringList({"start", "list", "stop"}));
        QCOMPARE(rig.classic->created, 1);

        // Failures of the discovery service reach the caller.
        rig.classic->startFailure = QStringLiteral("inquiry failed");
        rig.classic->stopFailure = QStringLiteral("stop failed");
        rig.classic->listFailure = QStringLiteral("list failed");
        // The three are started without waiting on each other, and each reports its own failure
        // text unchanged.
        auto start = startTask(rig.service->startDiscovery());
        auto stop = startTask(rig.service->stopDiscovery());
        auto list = startTask(rig.service->getDiscoveredDevices());
        QTRY_VERIFY(start->done && stop->done && list->done);
        QCOMPARE(start->errorText(), std::string("inquiry failed"));
        QCOMPARE(stop->errorText(), std::string("stop failed"));
        QCOMPARE(list->errorText(), std::string("list failed"));
    }
};

// The scan timers, fake latencies and coroutine tasks need the event loop that this main runs
// without a GUI.
QTEST_GUILESS_MAIN(BluetoothServiceTest)
#include "bluetooth_service_test.moc"
