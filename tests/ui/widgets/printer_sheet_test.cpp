// The printer selection sheet in a window on the offscreen platform: opened and awaited as the
// home screen does, driven with taps.

#include <QGuiApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>
#include <memory>

#include "sheet_rig.h"
#include "standin_network_printer.h"
#include "ui/widgets/bluetooth_tab_model.h"
#include "ui/widgets/printer_sheet.h"
#include "ui/widgets/usb_tab_model.h"

Q_IMPORT_QML_PLUGIN(PrintChannelPlugin)

using namespace printchannel;
using namespace printchannel::testing;
using printchannel::test::NetworkScenario;
using printchannel::test::StandInNetworkPrinter;

namespace {

// One awaited sheet over the two services: `done` once it has completed, with the printer picked.
struct SheetRun {
    SheetRun(SpoolerService& spoolerService, BluetoothService& bluetooth)
        : spoolerService(&spoolerService), bluetooth(&bluetooth) {}

    SpoolerService* spoolerService;
    BluetoothService* bluetooth;
    bool done = false;
    std::optional<PrinterReference> result;
    QString error;  // what openPrinterSheet threw
};

QCoro::Task<> awaitSheet(QQuickItem* host, std::shared_ptr<SheetRun> run) {
    try {
        const QCoro::Task<std::optional<PrinterReference>> sheet =
            openPrinterSheet(host, run->spoolerService, run->bluetooth, QStringLiteral("kitchen"));
        run->result = co_await sheet;
    } catch (const std::exception& e) {
        run->error = QString::fromUtf8(e.what());
    }
    run->done = true;
}

// The text items among `root`'s visual descendants (list delegates have no QObject parent).
QList<QQuickItem*> textItems(QQuickItem* root, const QString& text) {
    QList<QQuickItem*> found;
    if (!root)
        return found;
    for (QQuickItem* child : root->childItems()) {
        if (child->inherits("QQuickText") && child->property("text").toString() == text)
            found << child;
        found << textItems(child, text);
    }
    return found;
}

// The first text item under `root` that shows `text`, or nullptr.
QQuickItem* textItem(QObject* root, const QString& text) {
    const QList<QQuickItem*> found = textItems(qobject_cast<QQuickItem*>(root), text);
    return found.isEmpty() ? nullptr : found.first();
}

}  // namespace

class PrinterSheetTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void tabsAreSetUpWhenShownAndATapPicksUsb();
    void dismissingYieldsNothing_data();
    void dismissingYieldsNothing();
    void overlappingCallsStackTwoSheets();
    void closingTheWindowCompletesTheSheetWithNothing();
    void namesWithMarkupShowAsPlainText();
    void networkTabPicksAPrinterOnlyOnceItTakesReceipts();

private:
    std::shared_ptr<SheetRun> open();
    QObject* find(const char* name) const;
    QQuickItem* tabItem(const char* page) const;
    void tap(QQuickItem* item);

    std::unique_ptr<QQmlEngine> _engine;
    std::unique_ptr<QQuickWindow> _window;
    QQuickItem* _host = nullptr;
    std::unique_ptr<SpoolerRig> _spoolerService;
    std::unique_ptr<BluetoothRig> _bluetooth;
};

void PrinterSheetTest::init() {
    _engine = std::make_unique<QQmlEngine>();
    QQmlComponent component(_engine.get());
    component.setData(
        "import QtQuick\n"
        "Window { width: 420; height: 760; visible: true\n"
        "  Item { objectName: 'host'; anchors.fill: parent } }",
        QUrl());
    _window.reset(qobject_cast<QQuickWindow*>(component.create()));
    QVERIFY2(_window, qPrintable(component.errorString()));
    _host = _window->findChild<QQuickItem*>(QStringLiteral("host"));
    QVERIFY(_host);
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));

    _spoolerService = std::make_unique<SpoolerRig>(std::vector<std::string>{"Kitchen", "Bar"});
    _bluetooth = std::make_unique<BluetoothRig>();
    _bluetooth->addPrinter(QStringLiteral("AA:01"), QStringLiteral("MTP-II"));
}

void PrinterSheetTest::cleanup() {
    _window.reset();
    _engine.reset();
    _bluetooth.reset();
    _spoolerService.reset();
}

std::shared_ptr<SheetRun> PrinterSheetTest::open() {
    auto run = std::make_shared<SheetRun>(*_spoolerService->service, *_bluetooth->service);
    awaitSheet(_host, run);
    // Taps count once the sheet has slid in.
    const bool opened = QTest::qWaitFor([this] {
        const auto sheets = _host->findChildren<QObject*>(QString(), Qt::FindDirectChildrenOnly);
        return !sheets.isEmpty() && sheets.last()->inherits("QQuickPopup") &&
               sheets.last()->property("opened").toBool();
    });
    if (!opened)
        run->error = run->error.isEmpty() ? QStringLiteral("the sheet did not open") : run->error;
    return run;
}

QObject* PrinterSheetTest::find(const char* name) const {
    // The newest sheet is the host's last child.
    const auto sheets = _host->findChildren<QObject*>(QString(), Qt::FindDirectChildrenOnly);
    for (auto it = sheets.crbegin(); it != sheets.crend(); ++it) {
        if (QObject* found = (*it)->findChild<QObject*>(QString::fromLatin1(name)))
            return found;
    }
    return nullptr;
}

QQuickItem* PrinterSheetTest::tabItem(const char* page) const {
    QObject* loader = find(page);
    return loader ? loader->property("item").value<QQuickItem*>() : nullptr;
}

void PrinterSheetTest::tap(QQuickItem* item) {
    QVERIFY(item);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(_window.get(), Qt::LeftButton, {}, centre.toPoint());
}

void PrinterSheetTest::tabsAreSetUpWhenShownAndATapPicksUsb() {
    const auto run = open();
    QVERIFY2(run->error.isEmpty(), qPrintable(run->error));

    // The sheet says which role it asks a printer for.
    QVERIFY(find("roleLabel"));
    QCOMPARE(find("roleLabel")->property("text").toString(), QStringLiteral("kitchen"));

    // Only the USB tab lives; the Bluetooth tab has not asked its service for anything.
    QTRY_VERIFY(tabItem("usbPage"));
    QVERIFY(!tabItem("bluetoothPage"));
    QVERIFY(_bluetooth->classic->calls.isEmpty());
    QVERIFY(_bluetooth->central->calls.isEmpty());
    QPointer<UsbTabModel> firstUsb = tabItem("usbPage")->property("tabModel").value<UsbTabModel*>();
    QVERIFY(firstUsb);
    QTRY_VERIFY(!firstUsb->isLoading());

    // Switching to Bluetooth sets that tab up (scan and discovery) and removes the USB tab.
    tap(qobject_cast<QQuickItem*>(find("bluetoothTabButton")));
    QTRY_VERIFY(tabItem("bluetoothPage"));
    QTRY_VERIFY(!firstUsb);
    QTRY_VERIFY(_bluetooth->classic->calls.contains(QStringLiteral("start")));
    QVERIFY(_bluetooth->central->calls.contains(QStringLiteral("startScan")));

    // Switching back stops the discovery and lists the USB printers afresh.
    tap(qobject_cast<QQuickItem*>(find("usbTabButton")));
    QTRY_VERIFY(tabItem("usbPage"));
    QTRY_VERIFY(!tabItem("bluetoothPage"));
    QTRY_COMPARE(_bluetooth->classic->calls.last(), QStringLiteral("stop"));
    auto* usbTab = tabItem("usbPage")->property("tabModel").value<UsbTabModel*>();
    QVERIFY(usbTab);
    QVERIFY(usbTab->isLoading());
    QTRY_COMPARE(describe(*usbTab), (QStringList{"device:Kitchen|Kitchen", "device:Bar|Bar"}));

    // A tap on "Bar" selects it and the sheet completes with spoolerService, then goes away.
    auto* list = find("usbList");
    QVERIFY(list);
    QQuickItem* bar = nullptr;
    QTRY_VERIFY(QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, bar),
                                          Q_ARG(int, 1)) &&
                bar);
    QVERIFY(!run->done);
    tap(bar);
    QTRY_VERIFY(run->done);
    QCOMPARE(run->result->text(), "spooler:Bar");
    QTRY_VERIFY(!find("usbPage"));
}

void PrinterSheetTest::dismissingYieldsNothing_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("close button") << QStringLiteral("close");
    QTest::newRow("tap outside") << QStringLiteral("outside");
    // The connect goes on in its service, which keeps the connection for the next print.
    QTest::newRow("close while a connect runs") << QStringLiteral("connecting");
}

void PrinterSheetTest::dismissingYieldsNothing() {
    QFETCH(QString, how);
    const auto run = open();
    QVERIFY2(run->error.isEmpty(), qPrintable(run->error));
    QTRY_VERIFY(tabItem("usbPage"));
    QTRY_VERIFY(!tabItem("usbPage")->property("tabModel").value<UsbTabModel*>()->isLoading());

    if (how == u"outside") {
        QTest::mouseClick(_window.get(), Qt::LeftButton, {}, QPoint(_window->width() / 2, 20));
    } else {
        if (how == u"connecting") {
            tap(qobject_cast<QQuickItem*>(find("bluetoothTabButton")));
            QTRY_VERIFY(tabItem("bluetoothPage"));
            auto* tab = tabItem("bluetoothPage")->property("tabModel").value<BluetoothTabModel*>();
            QTRY_VERIFY(!tab->isLoading());
            _bluetooth->central->latency = std::chrono::milliseconds(100);
            tab->connectRow(1);
            QVERIFY(tab->isConnecting());
        }
        tap(qobject_cast<QQuickItem*>(find("closeButton")));
    }

    QTRY_VERIFY(run->done);
    QVERIFY(!run->result);
    QTRY_VERIFY(!find("usbPage"));
    if (how == u"connecting") {
        QTRY_VERIFY(_bluetooth->service->printingLayer().isConnected());
        QTRY_COMPARE(_bluetooth->classic->calls.last(), QStringLiteral("stop"));
    }
}

void PrinterSheetTest::overlappingCallsStackTwoSheets() {
    const auto first = open();
    const auto second = open();
    QVERIFY2(first->error.isEmpty() && second->error.isEmpty(), qPrintable(first->error));
    QTRY_COMPARE(_host->findChildren<QObject*>(QStringLiteral("usbPage")).size(), 2);

    // The top sheet takes the tap; the one below stays open and then completes on its own.
    tap(qobject_cast<QQuickItem*>(find("closeButton")));
    QTRY_VERIFY(second->done);
    QVERIFY(!first->done);
    QCOMPARE(_host->findChildren<QObject*>(QStringLiteral("usbPage")).size(), 1);

    QTRY_VERIFY(tabItem("usbPage"));
    auto* usbTab = tabItem("usbPage")->property("tabModel").value<UsbTabModel*>();
    QTRY_VERIFY(!usbTab->isLoading());
    usbTab->connectRow(0);
    QTRY_VERIFY(first->done);
    QCOMPARE(first->result->text(), "spooler:Kitchen");
    QVERIFY(!second->result);
}

void PrinterSheetTest::closingTheWindowCompletesTheSheetWithNothing() {
    const auto run = open();
    QVERIFY2(run->error.isEmpty(), qPrintable(run->error));
    QTRY_VERIFY(tabItem("usbPage"));

    _window.reset();
    QTRY_VERIFY(run->done);
    QVERIFY(!run->result);
}

void PrinterSheetTest::namesWithMarkupShowAsPlainText() {
    // Queue and device names are chosen by whoever set the queue up or owns the device nearby; as
    // rich text this one would show as a large "KITCHEN" heading that passes for another printer.
    const QString usbName = QStringLiteral("<h1>KITCHEN<br><br>");
    const QString bluetoothName = QStringLiteral("<h1>BAR</h1><i>x</i>");
    _spoolerService =
        std::make_unique<SpoolerRig>(std::vector<std::string>{usbName.toStdString(), "Bar"});
    _bluetooth->addPrinter(QStringLiteral("AA:02"), bluetoothName);

    // Shown as plain text, a name with markup takes one line of the size of any other name.
    const auto expectPlain = [](QQuickItem* marked, QQuickItem* plain) {
        QVERIFY(marked && plain);
        QCOMPARE(marked->property("lineCount").toInt(), 1);
        QCOMPARE(marked->implicitHeight(), plain->implicitHeight());
        QVERIFY(marked->property("contentWidth").toReal() >
                plain->property("contentWidth").toReal());
    };

    const auto run = open();
    QVERIFY2(run->error.isEmpty(), qPrintable(run->error));
    QTRY_VERIFY(tabItem("usbPage"));
    QTRY_VERIFY(textItem(find("usbList"), usbName) && textItem(find("usbList"), "Bar"));
    // The queue's name shows once: as the title, with no address line repeating it.
    QCOMPARE(textItems(qobject_cast<QQuickItem*>(find("usbList")), usbName).size(), 1);
    expectPlain(textItem(find("usbList"), usbName), textItem(find("usbList"), "Bar"));

    tap(qobject_cast<QQuickItem*>(find("bluetoothTabButton")));
    QTRY_VERIFY(tabItem("bluetoothPage"));
    QTRY_VERIFY(textItem(find("bluetoothList"), bluetoothName) &&
                textItem(find("bluetoothList"), "MTP-II"));
    expectPlain(textItem(find("bluetoothList"), bluetoothName),
                textItem(find("bluetoothList"), "MTP-II"));
}

void PrinterSheetTest::networkTabPicksAPrinterOnlyOnceItTakesReceipts() {
    StandInNetworkPrinter outOfPaper(NetworkScenario::paperOut);
    StandInNetworkPrinter ready(NetworkScenario::ready);
    const auto run = open();
    QVERIFY2(run->error.isEmpty(), qPrintable(run->error));

    tap(qobject_cast<QQuickItem*>(find("networkTabButton")));
    QTRY_VERIFY(tabItem("networkPage"));
    QTRY_VERIFY(!tabItem("usbPage"));
    QObject* field = find("addressField");
    auto* connect = qobject_cast<QQuickItem*>(find("connectButton"));
    QVERIFY(field && connect);
    // Taps count once the page has slid into place.
    auto* pages = qobject_cast<QQuickItem*>(find("pages"));
    QVERIFY(pages);
    QTRY_COMPARE(tabItem("networkPage")->mapToScene(QPointF(0, 0)).x(),
                 pages->mapToScene(QPointF(0, 0)).x());

    // A printer out of paper says so and is not picked; the sheet stays.
    const QString first = QStringLiteral("127.0.0.1:%1").arg(outOfPaper.port());
    field->setProperty("text", first);
    tap(connect);
    QTRY_COMPARE_WITH_TIMEOUT(find("statusLabel")->property("text").toString(),
                              QStringLiteral("Printer \"%1\" is out of paper.").arg(first), 10000);
    QVERIFY(find("statusLabel")->property("visible").toBool());
    QVERIFY(!run->done);

    // A ready one is picked for the role as a network printer, and the sheet goes.
    field->setProperty("text", QStringLiteral("127.0.0.1:%1").arg(ready.port()));
    tap(connect);
    QTRY_VERIFY_WITH_TIMEOUT(run->done, 10000);
    QVERIFY(run->result);
    QCOMPARE(run->result->text(), QStringLiteral("network:127.0.0.1:%1").arg(ready.port()).toStdString());
    QTRY_VERIFY(!find("networkPage"));
    QVERIFY(ready.waitForJobs(1, 5s));
    QCOMPARE(ready.jobs(), std::vector<std::string>{""});  // a check prints nothing
}

QTEST_MAIN(PrinterSheetTest)
#include "printer_sheet_test.moc"
