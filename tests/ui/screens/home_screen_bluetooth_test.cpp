// The whole application window under Xvfb with Bluetooth over the real Qt layers and the stand-in
// BlueZ of tests/support: the start-up auto-connect finds the printer among other devices, and an
// order that the page posts arrives there byte for byte, without the printer sheet.
#include <QGuiApplication>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>
#include <QtWebEngineQuick/QtWebEngineQuick>

#include "receipt/order_parser.h"
#include "fake_spooler.h"
#include "app/main_app.h"
#include "test_pages.h"
#include "local_page_server.h"
#include "devices/bluetooth/desktop_permission_service.h"
#include "devices/bluetooth/qt_ble_central.h"
#include "devices/bluetooth/qt_classic_discovery.h"
#include "private_bluez.h"
#include "receipt/receipt_builder.h"

Q_IMPORT_QML_PLUGIN(PrintChannelPlugin)

using namespace printchannel;
using namespace printchannel::fakes;
using namespace std::chrono_literals;
using printchannel::test::browserTimeoutMs;
using printchannel::test::LocalPageServer;
using printchannel::test::standInPrinter;
using printchannel::test::StandInBluez;
using printchannel::test::testPage;

class HomeScreenBluetoothTest : public QObject {
    Q_OBJECT

private slots:
    void postedOrderPrintsOnTheAutoConnectedPrinter_data();
    void postedOrderPrintsOnTheAutoConnectedPrinter();
    void twoPrintersAroundAndNoneRememberedOpenTheSheet();
};

void HomeScreenBluetoothTest::postedOrderPrintsOnTheAutoConnectedPrinter_data() {
    QTest::addColumn<bool>("held");
    QTest::newRow("advertising printer") << false;
    // What an application killed while connected leaves behind: BlueZ holds the link and the
    // printer is silent.
    QTest::newRow("printer held by BlueZ from an earlier run") << true;
}

void HomeScreenBluetoothTest::postedOrderPrintsOnTheAutoConnectedPrinter() {
    QFETCH(bool, held);
    const QString tablet = QStringLiteral("AA:BB:CC:DD:EE:11");
    const QString printer = QStringLiteral("AA:BB:CC:DD:EE:12");
    StandInBluez bluez;
    // A tablet with a writable characteristic advertises first, then the printer.
    bluez.addDevice(standInPrinter(tablet, QStringLiteral("Tablet"),
                                   QStringLiteral("6e400001-b5a3-f393-e0a9-e50e24dcca9e"),
                                   QStringLiteral("6e400002-b5a3-f393-e0a9-e50e24dcca9e")));
    QJsonObject kitchen = standInPrinter(printer, QStringLiteral("Kitchen"));
    kitchen["mtu"] = 185;
    kitchen["held"] = held;
    bluez.addDevice(kitchen);

    auto spooler = std::make_shared<FakeSpooler::State>();
    SpoolerService spoolerService{FakeSpooler::factory(spooler)};
    BluetoothService bluetooth(
        std::make_shared<QtBleCentral>(),
        [] { return std::unique_ptr<ClassicDiscovery>(std::make_unique<QtClassicDiscovery>()); },
        std::make_shared<DesktopPermissionService>(), BluetoothServiceTimings{1500ms});

    LocalPageServer server;
    QVERIFY(server.isListening());
    server.addPage(QStringLiteral("/pos"), testPage("ble_pos.html"));
    const QString order = testPage("delivery_order.json");
    const auto [customer, parsedOrder] = parseOrderFromJsMessage(order.toStdString());
    QVERIFY(customer && parsedOrder);
    const std::vector<std::uint8_t> receipt = buildReceipt(customer, parsedOrder);

    // The application's own wiring over these services.
    AppOptions options;
    options.address = server.url(QStringLiteral("/pos"));
    MainApp app(options, spoolerService, bluetooth);
    HomeScreenState& state = app.homeScreen();
    QSignalSpy failures(&state, &HomeScreenState::printFailed);
    QVERIFY(app.show());
    QQuickWindow* window = app.window();
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));

    // Showing the home screen starts the auto-connect; once it holds the printer, the page posts.
    QTRY_VERIFY_WITH_TIMEOUT(bluetooth.printingLayer().isConnected(), browserTimeoutMs);
    QCOMPARE(bluetooth.printingLayer().connectedAddress(), printer);
    server.addPage(QStringLiteral("/order"), order);

    QTRY_COMPARE_WITH_TIMEOUT(bluez.written(printer).size(), qsizetype(receipt.size()),
                              browserTimeoutMs);
    QCOMPARE(bluez.written(printer),
             QByteArray(reinterpret_cast<const char*>(receipt.data()), qsizetype(receipt.size())));
    QCOMPARE(bluez.written(tablet), QByteArray());
    QVERIFY(!window->findChild<QObject*>(QStringLiteral("usbList")));
    // The printer has every byte; its acknowledgement of the last write still has to come back
    // before the application and its Bluetooth service go away.
    QTest::qWait(500);
    QCOMPARE(failures.size(), 0);
}

// Receipts carry customers' details: with two receipt printers around and none remembered, the
// start-up connect writes to neither and the first receipt asks the user.
void HomeScreenBluetoothTest::twoPrintersAroundAndNoneRememberedOpenTheSheet() {
    const QString kitchen = QStringLiteral("AA:BB:CC:DD:EE:21");
    const QString bar = QStringLiteral("AA:BB:CC:DD:EE:22");
    StandInBluez bluez;
    bluez.addDevice(standInPrinter(kitchen, QStringLiteral("Kitchen")));
    bluez.addDevice(standInPrinter(bar, QStringLiteral("Bar")));

    auto spooler = std::make_shared<FakeSpooler::State>();
    SpoolerService spoolerService{FakeSpooler::factory(spooler)};
    BluetoothService bluetooth(
        std::make_shared<QtBleCentral>(),
        [] { return std::unique_ptr<ClassicDiscovery>(std::make_unique<QtClassicDiscovery>()); },
        std::make_shared<DesktopPermissionService>(), BluetoothServiceTimings{1500ms});
    QSignalSpy links(&bluetooth.printingLayer(), &BluetoothPrintingLayer::connectionEvent);

    LocalPageServer server;
    QVERIFY(server.isListening());
    server.addPage(QStringLiteral("/pos"), testPage("ble_pos.html"));
    MainApp app({server.url(QStringLiteral("/pos"))}, spoolerService, bluetooth);
    QSignalSpy failures(&app.homeScreen(), &HomeScreenState::printFailed);
    QVERIFY(app.show());
    QQuickWindow* window = app.window();
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));

    // The auto-connect has linked both to read their services, and let both go.
    QTRY_VERIFY_WITH_TIMEOUT(links.contains(QVariantList({kitchen, true})) &&
                                 links.contains(QVariantList({bar, true})) &&
                                 !bluez.isConnected(kitchen) && !bluez.isConnected(bar),
                             browserTimeoutMs);
    QVERIFY(!bluetooth.printingLayer().isConnected());

    server.addPage(QStringLiteral("/order"), testPage("delivery_order.json"));
    QTRY_VERIFY_WITH_TIMEOUT(window->findChild<QObject*>(QStringLiteral("usbList")),
                             browserTimeoutMs);
    QCOMPARE(bluez.written(kitchen), QByteArray());
    QCOMPARE(bluez.written(bar), QByteArray());
    QCOMPARE(failures.size(), 0);
}

int main(int argc, char** argv) {
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    HomeScreenBluetoothTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "home_screen_bluetooth_test.moc"
