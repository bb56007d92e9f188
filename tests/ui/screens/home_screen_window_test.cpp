// The whole application window under Xvfb: a page served on 127.0.0.1 posts print messages through
// the real web view; a good order opens the printer sheet and, once a queue of the private CUPS
// daemon is picked there, ends as the receipt's bytes in that queue; a bad one shows the
// "Print Error" dialog, which OK or a tap outside closes. A printer that never takes its job
// gives a "Print Error" within the print bound while the window goes on answering; it stays the
// role's printer, and "Choose another printer" sends the receipt elsewhere. Roles come from the
// settings file and picks outlast a restart; a network printer given in the sheet's "Network" tab
// prints and is kept; without an address the set-up form asks for one. A page that asks with
// PrintChannel.print and .printers learns each print's outcome and the printers' states.
#include <QGuiApplication>
#include <QJSValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QFile>
#include <QtQml/QQmlExtensionPlugin>
#include <QtWebEngineQuick/QtWebEngineQuick>

#include "receipt/order_parser.h"
#include "fake_ble_central.h"
#include "fake_classic_discovery.h"
#include "fake_permission_service.h"
#include "app/main_app.h"
#include "settings/settings_file.h"
#include "test_pages.h"
#include "local_page_server.h"
#include "private_cups.h"
#include "receipt/receipt_builder.h"
#include "standin_network_printer.h"
#include "task_outcome.h"

Q_IMPORT_QML_PLUGIN(PrintChannelPlugin)

using namespace printchannel;
using namespace printchannel::fakes;
using printchannel::test::browserTimeoutMs;
using printchannel::test::LocalPageServer;
using printchannel::test::PrivateCupsDevice;
using printchannel::test::PrivateCupsQueue;
using printchannel::test::NetworkScenario;
using printchannel::test::StandInNetworkPrinter;
using printchannel::test::testPage;
using namespace std::chrono_literals;

namespace {

// A Bluetooth service over fakes with no device around and no permission given: these tests print
// on the spooler, and the window's Bluetooth side only has to stand idle.
struct IdleBluetoothService : BluetoothService {
    IdleBluetoothService()
        : BluetoothService(
              std::make_shared<FakeBleCentral>(),
              FakeClassicDiscovery::factory(std::make_shared<FakeClassicDiscovery::State>()),
              std::make_shared<FakePermissionService>()) {}
};

QByteArray bytesOf(const std::vector<std::uint8_t>& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// The open "Print Error" dialogs of the window.
QList<QObject*> printErrorDialogs(QObject* root) {
    QList<QObject*> dialogs;
    for (QObject* object : root->findChildren<QObject*>()) {
        if (object->property("title").toString() == QLatin1String("Print Error") &&
            object->property("opened").toBool())
            dialogs << object;
    }
    return dialogs;
}

// The open dialog of the window titled `title`, if any.
QObject* openDialogTitled(QObject* root, const char* title) {
    for (QObject* object : root->findChildren<QObject*>()) {
        if (object->property("title").toString() == QLatin1String(title) &&
            object->property("opened").toBool())
            return object;
    }
    return nullptr;
}

// The texts of the list `listName` of a dialog, in its order.
QStringList listTexts(QObject* dialog, const char* listName) {
    QStringList texts;
    auto* list = dialog ? dialog->findChild<QObject*>(QLatin1String(listName)) : nullptr;
    auto* model = list ? list->property("model").value<QObject*>() : nullptr;
    const int count = model ? model->property("count").toInt() : 0;
    for (int i = 0; i < count; ++i) {
        QJSValue entry;
        QMetaObject::invokeMethod(model, "get", Q_RETURN_ARG(QJSValue, entry), Q_ARG(int, i));
        texts << entry.property(QStringLiteral("text")).toString();
    }
    return texts;
}

// The texts that the open dialog lists, newest last.
QStringList dialogTexts(QObject* dialog) {
    return listTexts(dialog, "failureList");
}

// The visible items named `name` among `root`'s visual descendants (list delegates have no QObject
// parent).
void visibleItemsNamed(QQuickItem* root, const QString& name, QList<QQuickItem*>& found) {
    if (!root)
        return;
    for (QQuickItem* child : root->childItems()) {
        if (child->objectName() == name && child->isVisible())
            found << child;
        visibleItemsNamed(child, name, found);
    }
}

// The visible "Choose another printer" button of the dialog's entry `index`.
// The first visible item named `name` in a dialog's content.
QQuickItem* itemNamed(QObject* dialog, const char* name) {
    QList<QQuickItem*> found;
    visibleItemsNamed(dialog->property("contentItem").value<QQuickItem*>(), QLatin1String(name),
                      found);
    return found.isEmpty() ? nullptr : found.front();
}

QQuickItem* chooseAnotherButton(QObject* dialog, int index) {
    QList<QQuickItem*> buttons;
    visibleItemsNamed(dialog->property("contentItem").value<QQuickItem*>(),
                      QStringLiteral("chooseAnotherPrinter"), buttons);
    return index < buttons.size() ? buttons.at(index) : nullptr;
}

// Application options over a settings file of the test's own.
AppOptions optionsWith(const QUrl& address, const QString& settingsFile) {
    AppOptions options;
    options.address = address;
    options.settingsFile = settingsFile;
    options.settings = readSettingsFile(settingsFile.toStdString());
    return options;
}

void writeFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(text), text.size());
}

QQuickItem* buttonLabelled(QObject* dialog, const QString& text) {
    auto* footer = dialog->property("footer").value<QQuickItem*>();
    if (!footer)
        return nullptr;
    for (QQuickItem* item : footer->findChildren<QQuickItem*>()) {
        if (item->property("text").toString() == text && item->isVisible())
            return item;
    }
    return nullptr;
}

// The row of the printer sheet's list whose title is `title`, once the list shows it.
QQuickItem* rowTitled(QObject* list, const QString& title) {
    const int count = list->property("count").toInt();
    for (int index = 0; index < count; ++index) {
        QQuickItem* row = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row),
                                  Q_ARG(int, index));
        if (row && row->property("title").toString() == title && list->property("visible").toBool()) {
            // Scrolled into view, so that a tap reaches it however many queues the daemon has.
            constexpr int contain = 4;  // ListView.Contain
            QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, index),
                                      Q_ARG(int, contain));
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row),
                                      Q_ARG(int, index));
            return row;
        }
    }
    return nullptr;
}

void tap(QQuickWindow* window, QPointF at) {
    QTest::mouseClick(window, Qt::LeftButton, {}, at.toPoint());
}

// The window's browser.
QObject* browserOf(QObject* window) {
    for (QObject* object : window->findChildren<QObject*>()) {
        if (object->inherits("QQuickWebEngineView"))
            return object;
    }
    return nullptr;
}

// `text` as a JavaScript string literal.
QString scriptString(const QString& text) {
    QString array = QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
    return array.mid(1, array.size() - 2);
}

}  // namespace

class HomeScreenWindowTest : public QObject {
    Q_OBJECT

private slots:
    void postedOrdersPrintOrShowTheDialog();
    void rolesOfTheSettingsFileAndPicksOutlastARestart();
    void aNetworkPrinterGivenInTheSheetPrintsAndIsKept();
    void withoutAnAddressTheSetupFormAsksForOne();
    void pagesLearnEachPrintsOutcome();
};

void HomeScreenWindowTest::postedOrdersPrintOrShowTheDialog() {
    PrivateCupsQueue queue(test::privateCupsQueueApp());
    const QString cupsQueue = QString::fromStdString(queue.name());
    const std::size_t jobsBefore = queue.jobs().size();

    // The system spooler (the private daemon, through CUPS_SERVER) with a short print bound.
    constexpr auto printBound = 8s;
    SpoolerService spoolerService(createSystemSpooler,
                                  SpoolerServiceTimings{2000ms, 3000ms, printBound});
    IdleBluetoothService bluetooth;

    LocalPageServer server;
    QVERIFY(server.isListening());
    server.addPage(QStringLiteral("/pos"), testPage("pos.html"));
    server.addPage(QStringLiteral("/delivery_order.json"), testPage("delivery_order.json"));
    const QString order = testPage("delivery_order.json");
    const auto [customer, parsedOrder] = parseOrderFromJsMessage(order.toStdString());
    QVERIFY(customer && parsedOrder);
    const QByteArray receipt = bytesOf(buildReceipt(customer, parsedOrder));

    // The application's own wiring over these services, with a settings file of its own.
    QTemporaryDir settingsDir;
    QVERIFY(settingsDir.isValid());
    const QString settingsFile = settingsDir.filePath(QStringLiteral("printchannel.conf"));
    MainApp app(optionsWith(server.url(QStringLiteral("/pos")), settingsFile), spoolerService,
                bluetooth);
    HomeScreenState& state = app.homeScreen();
    QSignalSpy failures(&state, &HomeScreenState::printFailed);
    QVERIFY(app.show());
    QQuickWindow* window = app.window();
    QVERIFY(window);
    QCOMPARE(window->title(), QString());
    QVERIFY(QTest::qWaitForWindowExposed(window));

    // The page posts a delivery order, then an order without its header. No printer is ready, so
    // the order opens the sheet; the bad one shows the dialog at once, above the sheet.
    QTRY_COMPARE_WITH_TIMEOUT(printErrorDialogs(window).size(), 1, browserTimeoutMs);
    QPointer<QObject> dialog = printErrorDialogs(window).front();
    QCOMPARE(failures.size(), 1);
    QCOMPARE(dialogTexts(dialog), QStringList{failures.front().at(0).toString()});
    QVERIFY(!chooseAnotherButton(dialog, 0));  // a message that cannot be read has no printer
    QVERIFY(dialog->property("modal").toBool());
    QQuickItem* ok = buttonLabelled(dialog, QStringLiteral("OK"));
    QVERIFY(ok);
    tap(window, ok->mapToScene(QPointF(ok->width() / 2, ok->height() / 2)));
    QTRY_VERIFY(printErrorDialogs(window).isEmpty());

    // In the sheet's USB tab the user taps the queue; the waiting order prints there.
    QObject* list = nullptr;
    QTRY_VERIFY((list = window->findChild<QObject*>(QStringLiteral("usbList"))));
    QQuickItem* row = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(row = rowTitled(list, cupsQueue), 10000);
    tap(window, row->mapToScene(QPointF(row->width() / 2, row->height() / 2)));
    QTRY_COMPARE_WITH_TIMEOUT(queue.jobs().size(), jobsBefore + 1, 10000);
    QCOMPARE(bytesOf(queue.nextJob()), receipt);
    QTRY_VERIFY(!window->findChild<QObject*>(QStringLiteral("usbList")));

    // The choice serves later messages without the sheet, and is kept in the settings file.
    QCOMPARE(readSettingsFile(settingsFile.toStdString()).printers.at("receipt").text(),
             "spooler:" + cupsQueue.toStdString());
    state.handleWebMessage(order);
    QTRY_COMPARE_WITH_TIMEOUT(queue.jobs().size(), jobsBefore + 2, 10000);
    QCOMPARE(bytesOf(queue.nextJob()), receipt);
    QVERIFY(!window->findChild<QObject*>(QStringLiteral("usbList")));

    // Another failure; a tap outside the dialog closes it, and nothing is retried.
    state.handleWebMessage(QStringLiteral(R"({"receiptData":{"header":[]}})"));
    QTRY_COMPARE(printErrorDialogs(window).size(), 1);
    dialog = printErrorDialogs(window).front();
    tap(window, QPointF(5, 5));
    QTRY_VERIFY(printErrorDialogs(window).isEmpty());
    QCOMPARE(failures.size(), 2);
    QCOMPARE(queue.jobs().size(), jobsBefore + 2);

    // The printer's device refuses every connection: CUPS retries for days, the job is followed
    // on a worker until the bound.
    const PrivateCupsQueue dead =
        PrivateCupsQueue::add("PrintChannel_App_Dead", PrivateCupsDevice::refuse);
    const QString deadName = QString::fromStdString(dead.name());
    app.printerRoles().remember(QStringLiteral("receipt"),
                                {PrinterReference::Kind::spooler, dead.name()});
    state.handleWebMessage(order);
    QTRY_COMPARE_WITH_TIMEOUT(dead.jobs().size(), std::size_t(1), 10000);

    // Meanwhile the window answers: a malformed message shows its dialog before the printer's.
    state.handleWebMessage(QStringLiteral(R"({"receiptData":{"header":[]}})"));
    QTRY_COMPARE(printErrorDialogs(window).size(), 1);
    QCOMPARE(failures.size(), 3);
    QVERIFY(!failures.back().at(0).toString().contains(deadName));
    dialog = printErrorDialogs(window).front();
    tap(window, QPointF(5, 5));
    QTRY_VERIFY(printErrorDialogs(window).isEmpty());

    QTRY_COMPARE_WITH_TIMEOUT(failures.size(), 4,
                              int(std::chrono::milliseconds(printBound * 3).count()));
    const QString text = failures.back().at(0).toString();
    QVERIFY2(text.contains(
                 QStringLiteral("Printer \"%1\" has not printed the receipt yet").arg(deadName)),
             qPrintable(text));
    QVERIFY2(text.contains(QLatin1String(receiptWaitingNote)), qPrintable(text));
    QTRY_COMPARE(printErrorDialogs(window).size(), 1);
    dialog = printErrorDialogs(window).front();
    QCOMPARE(dialogTexts(dialog), QStringList{text});
    QCOMPARE(dead.jobs().size(), std::size_t(1));  // waiting, not canceled

    // "Choose another printer": the sheet for the receipt's role, and the receipt on the pick.
    QQuickItem* another = chooseAnotherButton(dialog, 0);
    QVERIFY(another);
    tap(window, another->mapToScene(QPointF(another->width() / 2, another->height() / 2)));
    QTRY_VERIFY(printErrorDialogs(window).isEmpty());
    QTRY_VERIFY((list = window->findChild<QObject*>(QStringLiteral("usbList"))));
    QTRY_VERIFY_WITH_TIMEOUT(row = rowTitled(list, cupsQueue), 10000);
    tap(window, row->mapToScene(QPointF(row->width() / 2, row->height() / 2)));
    QTRY_COMPARE_WITH_TIMEOUT(queue.jobs().size(), jobsBefore + 3, 10000);
    QCOMPARE(bytesOf(queue.nextJob()), receipt);
    // Taken back from the queue where it waited first, so it never prints twice.
    QCOMPARE(dead.jobs().size(), std::size_t(1));
    QCOMPARE(dead.jobs().front().state, 7);  // IPP_JSTATE_CANCELED
    // The pick was for this receipt: the role keeps its printer unless staff tick "Use this
    // printer from now on".
    QCOMPARE(app.printerRoles().printerFor(QStringLiteral("receipt"))->target, dead.name());

    // A device that takes the job and never prints it ends the same way, with its own reason.
    struct Case {
        const char* queue;
        PrivateCupsDevice device;
        const char* text;
    };
    for (const Case& c : {Case{"PrintChannel_App_Silent", PrivateCupsDevice::silent,
                               "has not printed the receipt yet"}}) {
        const PrivateCupsQueue held = PrivateCupsQueue::add(c.queue, c.device);
        const QString name = QString::fromLatin1(c.queue);
        app.printerRoles().remember(QStringLiteral("receipt"),
                                    {PrinterReference::Kind::spooler, c.queue});
        const qsizetype failed = failures.size();
        state.handleWebMessage(order);
        QTRY_COMPARE_WITH_TIMEOUT(printErrorDialogs(window).size(), 1,
                                  int(std::chrono::milliseconds(printBound * 3).count()));
        QCOMPARE(failures.size(), failed + 1);
        const QString message = dialogTexts(printErrorDialogs(window).front()).value(0);
        QVERIFY2(message.contains(QStringLiteral("Printer \"%1\" %2").arg(name, c.text)),
                 qPrintable(message));
        QVERIFY2(message.contains(QLatin1String(receiptWaitingNote)), qPrintable(message));
        dialog = printErrorDialogs(window).front();
        tap(window, QPointF(5, 5));
        QTRY_VERIFY(printErrorDialogs(window).isEmpty());
        // A failed printer stays the role's printer: it may be back for the next receipt.
        QCOMPARE(app.printerRoles().printerFor(QStringLiteral("receipt"))->target,
                 std::string(c.queue));
        held.remove();
    }

    // A stopped queue is sent nothing: the receipt waits with us, and staff see one quiet note
    // with what they can do, not a "Print Error".
    const PrivateCupsQueue stopped = PrivateCupsQueue::add("PrintChannel_App_Stopped");
    stopped.disable();
    app.printerRoles().remember(QStringLiteral("receipt"),
                                {PrinterReference::Kind::spooler, stopped.name()});
    const qsizetype failedBefore = failures.size();
    state.handleWebMessage(order);
    QObject* note = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((note = openDialogTitled(window, "Printer Not Ready")), 10000);
    const QString noteText = listTexts(note, "outageList").value(0);
    QVERIFY2(noteText.contains(QStringLiteral("is stopped. 1 ticket is waiting and prints when it "
                                              "is back.")),
             qPrintable(noteText));
    QVERIFY(stopped.jobs().empty());
    QQuickItem* cancel = itemNamed(note, "cancelWaiting");
    QVERIFY(cancel);
    tap(window, cancel->mapToScene(QPointF(cancel->width() / 2, cancel->height() / 2)));
    QTRY_VERIFY(!openDialogTitled(window, "Printer Not Ready"));
    QTest::qWait(200);
    QCOMPARE(failures.size(), failedBefore);  // canceled by staff: no "Print Error" about it
    QVERIFY(stopped.jobs().empty());
    stopped.remove();
    dead.remove();
}

// Roles from the settings file: a kitchen ticket and a plain receipt each on their queue, byte
// for byte, with no sheet; an unmapped role asks once, and its pick serves it after a restart; a
// broken reference names the file and the key.
void HomeScreenWindowTest::rolesOfTheSettingsFileAndPicksOutlastARestart() {
    PrivateCupsQueue kitchen = PrivateCupsQueue::add("PrintChannel_Roles_Kitchen");
    PrivateCupsQueue counter = PrivateCupsQueue::add("PrintChannel_Roles_Counter");
    QTemporaryDir settingsDir;
    QVERIFY(settingsDir.isValid());
    const QString settingsFile = settingsDir.filePath(QStringLiteral("printchannel.conf"));
    writeFile(settingsFile, "[General]\nurl=https://pos.example.com/\n[printers]\n"
                            "receipt=spooler:PrintChannel_Roles_Counter\n"
                            "kitchen=spooler:PrintChannel_Roles_Kitchen\n");

    SpoolerService spoolerService(createSystemSpooler, SpoolerServiceTimings{2000ms, 3000ms, 8s});
    IdleBluetoothService bluetooth;
    LocalPageServer server;
    QVERIFY(server.isListening());
    server.addPage(QStringLiteral("/quiet"), QStringLiteral("<!doctype html><p>POS</p>"));
    const QString order = testPage("delivery_order.json");
    const auto [customer, parsedOrder] = parseOrderFromJsMessage(order.toStdString());
    const QByteArray receipt = bytesOf(buildReceipt(customer, parsedOrder));
    const auto withRole = [&order](const char* role) {
        QString message = order.trimmed();
        message.chop(1);  // the closing brace
        return message + QStringLiteral(R"(,"printer":{"role":"%1"}})").arg(QLatin1String(role));
    };

    {
        MainApp app(optionsWith(server.url(QStringLiteral("/quiet")), settingsFile), spoolerService,
                    bluetooth);
        QVERIFY(app.show());
        QQuickWindow* window = app.window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        HomeScreenState& state = app.homeScreen();
        QSignalSpy failures(&state, &HomeScreenState::printFailed);

        state.handleWebMessage(withRole("kitchen"));
        state.handleWebMessage(order);
        QTRY_COMPARE_WITH_TIMEOUT(kitchen.jobs().size() + counter.jobs().size(), std::size_t(2),
                                  20000);  // queues made afresh: no jobs before
        QVERIFY2(failures.isEmpty(), qPrintable(failures.value(0).value(0).toString()));
        QCOMPARE(bytesOf(kitchen.nextJob()), receipt);
        QCOMPARE(bytesOf(counter.nextJob()), receipt);
        QVERIFY(!window->findChild<QObject*>(QStringLiteral("usbList")));

        // "bar" has no printer: the sheet asks for one, naming the role.
        state.handleWebMessage(withRole("bar"));
        QObject* list = nullptr;
        QTRY_VERIFY((list = window->findChild<QObject*>(QStringLiteral("usbList"))));
        QObject* roleLabel = window->findChild<QObject*>(QStringLiteral("roleLabel"));
        QVERIFY(roleLabel);
        QCOMPARE(roleLabel->property("text").toString(), QStringLiteral("bar"));
        QQuickItem* row = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(row = rowTitled(list, QString::fromStdString(counter.name())),
                                 10000);
        tap(window, row->mapToScene(QPointF(row->width() / 2, row->height() / 2)));
        // The loop must turn for the pick to reach the print: wait for the job with QTRY.
        QTRY_COMPARE_WITH_TIMEOUT(counter.jobs().size(), std::size_t(2), 20000);
        QCOMPARE(bytesOf(counter.nextJob()), receipt);
        QVERIFY(failures.isEmpty());
    }

    // After a restart the pick serves "bar" without asking.
    {
        MainApp app(optionsWith(server.url(QStringLiteral("/quiet")), settingsFile), spoolerService,
                    bluetooth);
        QVERIFY(app.show());
        QVERIFY(QTest::qWaitForWindowExposed(app.window()));
        app.homeScreen().handleWebMessage(withRole("bar"));
        QTRY_COMPARE_WITH_TIMEOUT(counter.jobs().size(), std::size_t(3), 20000);
        QCOMPARE(bytesOf(counter.nextJob()), receipt);
        QVERIFY(!app.window()->findChild<QObject*>(QStringLiteral("usbList")));
    }

    // A broken reference fails the prints of its role, naming the file and the key.
    writeFile(settingsFile, "[printers]\nreceipt=spooler:PrintChannel_Roles_Counter\n"
                            "kitchen=fax:1\n");
    {
        MainApp app(optionsWith(server.url(QStringLiteral("/quiet")), settingsFile), spoolerService,
                    bluetooth);
        QVERIFY(app.show());
        QVERIFY(QTest::qWaitForWindowExposed(app.window()));
        QSignalSpy failures(&app.homeScreen(), &HomeScreenState::printFailed);
        app.homeScreen().handleWebMessage(withRole("kitchen"));
        QTRY_COMPARE(failures.size(), 1);
        const QString text = failures.front().at(0).toString();
        QVERIFY2(text.contains(QStringLiteral("printchannel.conf\" has an error: printers/kitchen: "
                                              "unknown printer kind \"fax\"")),
                 qPrintable(text));
        QTRY_COMPARE(printErrorDialogs(app.window()).size(), 1);
    }
    kitchen.remove();
    counter.remove();
}

void HomeScreenWindowTest::aNetworkPrinterGivenInTheSheetPrintsAndIsKept() {
    StandInNetworkPrinter printer(NetworkScenario::ready);
    const QString address = QStringLiteral("127.0.0.1:%1").arg(printer.port());
    QTemporaryDir settingsDir;
    QVERIFY(settingsDir.isValid());
    const QString settingsFile = settingsDir.filePath(QStringLiteral("printchannel.conf"));
    writeFile(settingsFile, "[General]\nurl=https://pos.example.com/\n");

    SpoolerService spoolerService(createSystemSpooler, SpoolerServiceTimings{2000ms, 3000ms, 8s});
    IdleBluetoothService bluetooth;
    LocalPageServer server;
    QVERIFY(server.isListening());
    server.addPage(QStringLiteral("/quiet"), QStringLiteral("<!doctype html><p>POS</p>"));
    QString order = testPage("delivery_order.json").trimmed();
    const auto [customer, parsedOrder] = parseOrderFromJsMessage(order.toStdString());
    const QByteArray receipt = bytesOf(buildReceipt(customer, parsedOrder));
    order.chop(1);  // the closing brace
    order += QStringLiteral(R"(,"printer":{"role":"kitchen"}})");

    MainApp app(optionsWith(server.url(QStringLiteral("/quiet")), settingsFile), spoolerService,
                bluetooth);
    QVERIFY(app.show());
    QQuickWindow* window = app.window();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QSignalSpy failures(&app.homeScreen(), &HomeScreenState::printFailed);
    app.homeScreen().handleWebMessage(order);

    QQuickItem* networkTab = nullptr;
    QTRY_VERIFY((networkTab = window->findChild<QQuickItem*>(QStringLiteral("networkTabButton"))));
    // Taps count once the sheet has slid in.
    QTRY_VERIFY([window] {
        for (QObject* object : window->findChildren<QObject*>()) {
            if (object->inherits("QQuickDrawer") && object->property("opened").toBool())
                return true;
        }
        return false;
    }());
    tap(window, networkTab->mapToScene(QPointF(networkTab->width() / 2, networkTab->height() / 2)));
    QObject* page = nullptr;
    QTRY_VERIFY((page = window->findChild<QObject*>(QStringLiteral("networkPage"))) &&
                page->property("item").value<QQuickItem*>());
    auto* tab = page->property("item").value<QQuickItem*>();
    auto* field = tab->findChild<QObject*>(QStringLiteral("addressField"));
    auto* connect = tab->findChild<QQuickItem*>(QStringLiteral("connectButton"));
    QVERIFY(field && connect);
    // Taps count once the page has slid into place.
    auto* pages = window->findChild<QQuickItem*>(QStringLiteral("pages"));
    QVERIFY(pages);
    QTRY_COMPARE(tab->mapToScene(QPointF(0, 0)).x(), pages->mapToScene(QPointF(0, 0)).x());
    field->setProperty("text", address);
    tap(window, connect->mapToScene(QPointF(connect->width() / 2, connect->height() / 2)));

    // The check's connection carries nothing; the receipt comes on the next one, whole.
    QTRY_COMPARE_WITH_TIMEOUT(printer.jobs().size(), std::size_t(2), 20000);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.value(0).value(0).toString()));
    QCOMPARE(printer.jobs().at(0), std::string());
    QCOMPARE(QByteArray::fromStdString(printer.jobs().at(1)), receipt);
    QCOMPARE(app.printerRoles().printerFor(QStringLiteral("kitchen"))->text(),
             "network:" + address.toStdString());
    QCOMPARE(readSettingsFile(settingsFile.toStdString()).printers.at("kitchen").text(),
             "network:" + address.toStdString());
}

// With no address anywhere, the window shows the set-up form and no browser at all; the address
// given there is checked, saved and opened.
void HomeScreenWindowTest::withoutAnAddressTheSetupFormAsksForOne() {
    SpoolerService spoolerService(createSystemSpooler);
    IdleBluetoothService bluetooth;
    LocalPageServer server;
    QVERIFY(server.isListening());
    server.addPage(QStringLiteral("/till"), QStringLiteral("<!doctype html><p>POS</p>"));
    QTemporaryDir settingsDir;
    const QString settingsFile = settingsDir.filePath(QStringLiteral("printchannel.conf"));

    MainApp app(optionsWith(QUrl(), settingsFile), spoolerService, bluetooth);
    QVERIFY(app.show());
    QQuickWindow* window = app.window();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QObject* form = nullptr;
    QTRY_VERIFY((form = window->findChild<QObject*>(QStringLiteral("setupPage"))));
    const auto browsers = [window] {
        int count = 0;
        for (QObject* object : window->findChildren<QObject*>())
            count += object->inherits("QQuickWebEngineView") ? 1 : 0;
        return count;
    };
    QCOMPARE(browsers(), 0);
    QCOMPARE(app.homeScreen().address(), QUrl());

    auto* field = form->findChild<QObject*>(QStringLiteral("addressField"));
    auto* open = form->findChild<QQuickItem*>(QStringLiteral("openButton"));
    QVERIFY(field && open);
    field->setProperty("text", QStringLiteral("ftp://example.com/"));
    tap(window, open->mapToScene(QPointF(open->width() / 2, open->height() / 2)));
    QTRY_VERIFY(form->findChild<QObject*>(QStringLiteral("problem"))->property("visible").toBool());
    QVERIFY(!QFile::exists(settingsFile));

    const QUrl till = server.url(QStringLiteral("/till"));
    field->setProperty("text", till.toString());
    tap(window, open->mapToScene(QPointF(open->width() / 2, open->height() / 2)));
    QTRY_COMPARE(app.homeScreen().address(), till);
    QTRY_VERIFY_WITH_TIMEOUT(!server.userAgents().isEmpty(), browserTimeoutMs);
    QCOMPARE(browsers(), 1);
    QCOMPARE(readSettingsFile(settingsFile.toStdString()).url.value_or(""),
             till.toString().toStdString());
}

// A page of the POS asks with PrintChannel.print and .printers and learns what became of each
// print, from the real spooler: the printer and order of a receipt that printed, a stopped queue
// that the role does not wait for (with the dialog, or without it for dialog:false), the roles and their
// states. A page that replaced its built-ins still gets its answers; a page of another site gets
// nothing. Each page writes what it learnt into its title.
void HomeScreenWindowTest::pagesLearnEachPrintsOutcome() {
    PrivateCupsQueue counter = PrivateCupsQueue::add("PrintChannel_Answer_Counter");
    const PrivateCupsQueue stopped = PrivateCupsQueue::add("PrintChannel_Answer_Stopped");
    stopped.disable();
    QTemporaryDir settingsDir;
    QVERIFY(settingsDir.isValid());
    const QString settingsFile = settingsDir.filePath(QStringLiteral("printchannel.conf"));
    // Port 9 of the loopback (discard) takes no connection: that network printer is offline.
    writeFile(settingsFile, "[printers]\nreceipt=spooler:PrintChannel_Answer_Counter\n"
                            "kitchen=spooler:PrintChannel_Answer_Stopped\n"
                            "bar=network:127.0.0.1:9\n"
                            // The kitchen's tickets do not wait for its stopped queue.
                            "[hold]\nkitchen=0\n");

    SpoolerService spoolerService(createSystemSpooler, SpoolerServiceTimings{2000ms, 3000ms, 8s});
    IdleBluetoothService bluetooth;
    LocalPageServer server;
    LocalPageServer elsewhere;
    QVERIFY(server.isListening() && elsewhere.isListening());
    const QString order = testPage("delivery_order.json");
    const auto [customer, parsedOrder] = parseOrderFromJsMessage(order.toStdString());
    const QByteArray receipt = bytesOf(buildReceipt(customer, parsedOrder));
    QString kitchenOrder = order.trimmed();
    kitchenOrder.chop(1);  // the closing brace
    kitchenOrder += QStringLiteral(R"(,"printer":{"role":"kitchen"}})");

    // Each page does one thing at load and shows the outcome in its title.
    const QString page = QStringLiteral(R"(<!doctype html><html><head><meta charset="utf-8"><script>
var stringify = JSON.stringify;
function show(text) { document.title = location.pathname + ' ' + text; }
function report(asking) {
  show('waiting');
  asking.then(function (value) { show('resolved ' + stringify(value)); },
              function (error) { show('rejected ' + error.code + ' ' + error.message); });
}
%BREAK%
report(%ASK%);
</script></head><body>till</body></html>)");
    const QString breakBuiltIns = QStringLiteral(
        "window.Promise = function () { throw new Error('no'); };"
        "JSON.parse = function () { return {}; }; JSON.stringify = function () { return ''; };"
        "window.setTimeout = function () {}; window.clearTimeout = function () {};"
        "Function.prototype.call = function () { throw new Error('no'); };"
        "Function.prototype.apply = function () { throw new Error('no'); };"
        "Reflect.apply = function () { throw new Error('no'); };"
        "EventTarget.prototype.dispatchEvent = function () { return true; };"
        "EventTarget.prototype.addEventListener = function () {};"
        "window.CustomEvent = function () {};"
        "Object.defineProperty(Object.prototype, 'detail', {get: function () { return 'x'; },"
        " configurable: true});");
    const auto pageAsking = [&](const QString& ask, const QString& breaking = {}) {
        return QString(page).replace(QStringLiteral("%BREAK%"), breaking)
            .replace(QStringLiteral("%ASK%"), ask);
    };
    const QString printOrder =
        QStringLiteral("window.PrintChannel.print(%1)").arg(scriptString(order));
    const QString printKitchen =
        QStringLiteral("window.PrintChannel.print(%1%2)").arg(scriptString(kitchenOrder));

    struct Case {
        const char* name;
        QString page;
        const PrivateCupsQueue* printsOn;  // the queue that gets the receipt, if any
        bool dialog;                       // a "Print Error" dialog shows
        QString title;                     // what the page learnt: its title
    };
    const QString printed =
        QStringLiteral(R"(resolved {"copies":1,"order":"2317","printer":"spooler:PrintChannel_Answer_Counter",)"
                       R"("role":"receipt","status":"printed"})");
    // Sent nothing: the queue would keep it and print it whenever it starts again.
    const QString stoppedText = QStringLiteral(
        "rejected printer-failed Order 2317: Printer \"PrintChannel_Answer_Stopped\" is stopped.");
    const Case cases[] = {
        {"printed", pageAsking(printOrder), &counter, false, printed},
        {"stopped queue", pageAsking(printKitchen.arg(QString())), nullptr, true, stoppedText},
        {"stopped queue, no dialog",
         pageAsking(printKitchen.arg(QStringLiteral(", {dialog: false}"))), nullptr, false,
         stoppedText},
        {"a value that is no text",
         pageAsking(QStringLiteral("window.PrintChannel.print({table: 4}, {dialog: false})")),
         nullptr, false,
         QStringLiteral("rejected invalid-message The print message must be a JSON text; the page "
                        "posted an object.")},
        {"printers",
         pageAsking(QStringLiteral("window.PrintChannel.printers()")), nullptr, false,
         QStringLiteral(R"(resolved [{"drawer":null,"printer":"network:127.0.0.1:9","role":"bar","state":"offline"},)"
                        R"({"drawer":null,"printer":"spooler:PrintChannel_Answer_Stopped","role":"kitchen","state":"stopped"},)"
                        R"({"drawer":null,"printer":"spooler:PrintChannel_Answer_Counter","role":"receipt","state":"ready"}])")},
        {"replaced built-ins", pageAsking(printOrder, breakBuiltIns), &counter, false, printed},
        // Asked again with its id (a POS that lost the first answer): one receipt, two answers.
        {"asked twice with one id",
         pageAsking(QStringLiteral("window.PrintChannel.print(%1, {id: 'till-7'}).then(function () {"
                                   " return window.PrintChannel.print(%1, {id: 'till-7'}); })")
                        .arg(scriptString(order))),
         &counter, false, printed},
        {"the journal", pageAsking(QStringLiteral("window.PrintChannel.jobs().then(function (jobs) {"
                                                  " return [jobs.length, jobs[0].id, jobs[0].state,"
                                                  " jobs[0].message === undefined]; })")),
         nullptr, false, QStringLiteral(R"(resolved [5,"till-7","printed",true])")},
    };

    server.addPage(QStringLiteral("/quiet"), QStringLiteral("<!doctype html><p>POS</p>"));
    QTemporaryDir journalDir;
    AppOptions options = optionsWith(server.url(QStringLiteral("/quiet")), settingsFile);
    options.journalFile = journalDir.filePath(QStringLiteral("journal.db"));
    MainApp app(options, spoolerService, bluetooth);
    QVERIFY(app.show());
    QQuickWindow* window = app.window();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QSignalSpy failures(&app.homeScreen(), &HomeScreenState::printFailed);
    QObject* browser = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((browser = browserOf(window)), browserTimeoutMs);

    int pageNumber = 0;
    for (const Case& c : cases) {
        const QString path = QStringLiteral("/till%1").arg(pageNumber++);
        server.addPage(path, c.page);
        const std::size_t counterJobs = counter.jobs().size();
        const std::size_t stoppedJobs = stopped.jobs().size();
        const qsizetype failed = failures.size();
        browser->setProperty("url", server.url(path));
        QTRY_VERIFY2_WITH_TIMEOUT(
            browser->property("title").toString().startsWith(path + QStringLiteral(" re")),
            qPrintable(QLatin1String(c.name) + QStringLiteral(": ") +
                       browser->property("title").toString()),
            browserTimeoutMs);
        const QString title = browser->property("title").toString().section(QLatin1Char(' '), 1);
        QVERIFY2(title.startsWith(c.title), qPrintable(QLatin1String(c.name) + QStringLiteral(": ") + title));
        if (c.printsOn == &stopped)  // the spooler's words, and the receipt waits in the queue
            QVERIFY2(title.contains(QLatin1String(receiptWaitingNote)), qPrintable(title));
        QCOMPARE(counter.jobs().size(), counterJobs + (c.printsOn == &counter ? 1 : 0));
        QCOMPARE(stopped.jobs().size(), stoppedJobs + (c.printsOn == &stopped ? 1 : 0));
        if (c.printsOn == &counter)
            QCOMPARE(bytesOf(counter.nextJob()), receipt);
        if (c.dialog) {
            QTRY_COMPARE(printErrorDialogs(window).size(), 1);
            QCOMPARE(dialogTexts(printErrorDialogs(window).front()),
                     QStringList{title.section(QLatin1Char(' '), 2)});
            tap(window, QPointF(5, 5));
            QTRY_VERIFY(printErrorDialogs(window).isEmpty());
        } else {
            QTest::qWait(200);  // a dialog would be up by now
            QVERIFY2(printErrorDialogs(window).isEmpty(), c.name);
            QCOMPARE(failures.size(), failed);
        }
    }

    // The drawer opens on the receipt role's queue: the pulse alone, as a job of its own, and the
    // page learns it was sent.
    server.addPage(QStringLiteral("/drawer"),
                   pageAsking(QStringLiteral("window.PrintChannel.openDrawer({role: 'receipt'})")));
    const std::size_t beforeDrawer = counter.jobs().size();
    browser->setProperty("url", server.url(QStringLiteral("/drawer")));
    QTRY_VERIFY2_WITH_TIMEOUT(
        browser->property("title").toString().startsWith(QStringLiteral("/drawer re")),
        qPrintable(browser->property("title").toString()), browserTimeoutMs);
    QCOMPARE(browser->property("title").toString(),
             QStringLiteral(R"(/drawer resolved {"printer":"spooler:PrintChannel_Answer_Counter",)"
                            R"("role":"receipt","status":"sent"})"));
    QCOMPARE(counter.jobs().size(), beforeDrawer + 1);
    QCOMPARE(bytesOf(counter.nextJob()), QByteArray("\x1Bp\x00\x32\x32", 5));
    QVERIFY(printErrorDialogs(window).isEmpty());

    // A page of another site asks too: nothing prints and no answer comes, while the same ask of
    // the POS's own page was answered above within a second.
    elsewhere.addPage(QStringLiteral("/elsewhere"), pageAsking(printOrder));
    const std::size_t counterJobs = counter.jobs().size();
    browser->setProperty("url", elsewhere.url(QStringLiteral("/elsewhere")));
    const QString waiting = QStringLiteral("/elsewhere waiting");
    QTRY_COMPARE_WITH_TIMEOUT(browser->property("title").toString(), waiting, browserTimeoutMs);
    QTest::qWait(3000);
    QCOMPARE(browser->property("title").toString(), waiting);
    QCOMPARE(counter.jobs().size(), counterJobs);
    QVERIFY(printErrorDialogs(window).isEmpty());

    stopped.enable();
    stopped.cancelJobs(true);
    stopped.remove();
    counter.remove();
}

int main(int argc, char** argv) {
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    HomeScreenWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "home_screen_window_test.moc"
