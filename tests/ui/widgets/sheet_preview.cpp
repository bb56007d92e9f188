// Shows the printer selection sheet over fake printers and Bluetooth devices and saves a
// screenshot of each tab, for the README and for checking the look without a printer:
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/main/tests/ui/widgets/sheet_preview docs/screenshots
//
// Writes sheet-usb.png, sheet-bluetooth.png and sheet-network.png into the given folder (default:
// the current one). The network tab lists printers of a stand-in avahi-daemon and checks a
// stand-in network printer that is out of paper.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMetaObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>
#include <cstdio>
#include <memory>

#include "sheet_rig.h"
#include "standin_avahi.h"
#include "standin_network_printer.h"
#include "ui/widgets/bluetooth_tab_model.h"
#include "ui/widgets/network_tab_model.h"
#include "ui/widgets/printer_sheet.h"
#include "ui/widgets/usb_tab_model.h"

Q_IMPORT_QML_PLUGIN(PrintChannelPlugin)

using namespace printchannel;
using namespace printchannel::testing;

namespace {

// A page like the one the sheet opens over, so that the dimmed background reads as an app.
constexpr char windowQml[] = R"(
import QtQuick
Window {
    width: 1280; height: 800; visible: true; color: "#F4F5F7"
    Rectangle { width: parent.width; height: 56; color: "#00796B"
        Text { x: 24; anchors.verticalCenter: parent.verticalCenter; text: "Demo POS"
               color: "white"; font.pixelSize: 22; font.bold: true } }
    Grid { x: 24; y: 80; columns: 3; spacing: 16
        Repeater { model: 5
            Rectangle { width: 400; height: 280; radius: 8; color: "white" } } }
    Item { objectName: "host"; anchors.fill: parent }
}
)";

QObject* findIn(QQuickItem* host, const char* name) {
    const auto sheets = host->findChildren<QObject*>(QString(), Qt::FindDirectChildrenOnly);
    for (auto it = sheets.crbegin(); it != sheets.crend(); ++it) {
        if (QObject* found = (*it)->findChild<QObject*>(QString::fromLatin1(name)))
            return found;
    }
    return nullptr;
}

QQuickItem* tabItem(QQuickItem* host, const char* page) {
    QObject* loader = findIn(host, page);
    return loader ? loader->property("item").value<QQuickItem*>() : nullptr;
}

bool save(QQuickWindow* window, const QDir& folder, const char* name) {
    const QString path = folder.filePath(QString::fromLatin1(name));
    if (!window->grabWindow().save(path)) {
        std::fprintf(stderr, "sheet_preview: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

int fail(const char* what) {
    std::fprintf(stderr, "sheet_preview: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());

    SpoolerRig spoolerService(
        std::vector<std::string>{"EPSON TM-T20III Receipt", "Star TSP143IIIU", "Kitchen XP-80C"});
    BluetoothRig bluetooth(BluetoothServiceTimings{std::chrono::milliseconds(800)});
    bluetooth.addPrinter(QStringLiteral("66:22:B8:41:0F:3C"), QStringLiteral("MTP-II"));
    bluetooth.addPrinter(QStringLiteral("DC:0D:30:9A:12:7E"), QStringLiteral("PT-210_7E"));
    bluetooth.central->unreachable = {QStringLiteral("DC:0D:30:9A:12:7E")};
    bluetooth.central->latency = std::chrono::milliseconds(300);
    bluetooth.classic->devices = {
        {QStringLiteral("RPP02N"), QStringLiteral("86:67:7A:03:5B:21"), false},
        {QStringLiteral("Galaxy Tab A8"), QStringLiteral("F0:5B:7B:C2:88:14"), false},
        {QString(), QStringLiteral("4C:24:98:11:E0:9D"), false},
    };

    test::StandInAvahi avahi;
    if (!avahi.isRunning())
        return fail(qPrintable(avahi.why()));
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", avahi.address().toUtf8());
    const QString raw = QString::fromLatin1(rawPrinterServiceType);
    avahi.announce(QStringLiteral("Kitchen TM-T20III"), raw, QStringLiteral("192.168.1.41"), 9100);
    avahi.announce(QStringLiteral("Bar XP-80C"), raw, QStringLiteral("192.168.1.57"), 9100);
    test::StandInNetworkPrinter outOfPaper(test::NetworkScenario::paperOut);

    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(windowQml, QUrl());
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
    if (!window)
        return fail(qPrintable(component.errorString()));
    auto* host = window->findChild<QQuickItem*>(QStringLiteral("host"));
    if (!QTest::qWaitForWindowExposed(window.get()))
        return fail("the window did not show");

    openPrinterSheet(host, spoolerService.service.get(), bluetooth.service.get(),
                     QStringLiteral("receipt"));

    // USB: the listing has come in.
    const bool listed = QTest::qWaitFor([&] {
        QQuickItem* tab = tabItem(host, "usbPage");
        auto* model = tab ? tab->property("tabModel").value<UsbTabModel*>() : nullptr;
        return model && !model->isLoading();
    });
    if (!listed)
        return fail("the USB tab did not list the printers");
    QTest::qWait(500);  // the sheet has slid in
    if (!save(window.get(), folder, "sheet-usb.png"))
        return 1;

    // Bluetooth: the paired devices, a first poll of the discovery, a failed connect.
    findIn(host, "tabBar")->setProperty("currentIndex", 1);
    BluetoothTabModel* devices = nullptr;
    const bool discovered = QTest::qWaitFor(
        [&] {
            QQuickItem* tab = tabItem(host, "bluetoothPage");
            devices = tab ? tab->property("tabModel").value<BluetoothTabModel*>() : nullptr;
            return devices && !devices->isLoading() && devices->rowCount() > 4;
        },
        8000);
    if (!discovered)
        return fail("the Bluetooth tab did not list the devices");
    devices->connectRow(2);
    QTest::qWait(700);
    if (!save(window.get(), folder, "sheet-bluetooth.png"))
        return 1;

    // Network: the announced printers, and an address whose printer is out of paper.
    findIn(host, "tabBar")->setProperty("currentIndex", 2);
    NetworkTabModel* printers = nullptr;
    const bool announced = QTest::qWaitFor([&] {
        QQuickItem* tab = tabItem(host, "networkPage");
        printers = tab ? tab->property("tabModel").value<NetworkTabModel*>() : nullptr;
        return printers && printers->rowCount() == 3;
    });
    if (!announced)
        return fail("the Network tab did not list the announced printers");
    const QString address = QStringLiteral("127.0.0.1:%1").arg(outOfPaper.port());
    findIn(host, "addressField")->setProperty("text", address);
    printers->connectAddress(address);
    if (!QTest::qWaitFor([&] { return !printers->status().isEmpty(); }, 8000))
        return fail("the Network tab did not check the printer");
    QTest::qWait(500);
    if (!save(window.get(), folder, "sheet-network.png"))
        return 1;
    return 0;
}
