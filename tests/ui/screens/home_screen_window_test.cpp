// The whole application window under Xvfb: a page served on 127.0.0.1 posts print messages through
// the real web view; a good order opens the printer sheet and, once a queue of the private CUPS
// daemon is picked there, ends as the receipt's bytes in that queue; a bad one shows the
// "Print Error" dialog, which OK or a tap outside closes. A printer that never takes its job
// gives a "Print Error" within the print bound while the window goes on answering, and is
// dropped, so that the next receipt asks for a printer again.
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>
#include <QtWebEngineQuick/QtWebEngineQuick>

#include "receipt/order_parser.h"
#include "fake_ble_central.h"
#include "fake_classic_discovery.h"
#include "fake_permission_service.h"
#include "app/main_app.h"
#include "test_pages.h"
#include "local_page_server.h"
#include "private_cups.h"
#include "receipt/receipt_builder.h"
#include "task_outcome.h"

Q_IMPORT_QML_PLUGIN(PrintChannelPlugin)

using namespace printchannel;
using namespace printchannel::fakes;
using printchannel::test::browserTimeoutMs;
using printchannel::test::LocalPageServer;
using printchannel::test::PrivateCupsDevice;
using printchannel::test::PrivateCupsQueue;
using printchannel::test::testPage;
using namespace std::chrono_literals;

namespace {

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

}  // namespace

class HomeScreenWindowTest : public QObject {
    Q_OBJECT

private slots:
    void postedOrdersPrintOrShowTheDialog();
};

void HomeScreenWindowTest::postedOrdersPrintOrShowTheDialog() {
    PrivateCupsQueue queue(test::privateCupsQueueApp());
    const QString cupsQueue = QString::fromStdString(queue.name());
    const std::size_t jobsBefore = queue.jobs().size();

    // The system spooler (the private daemon, through CUPS_SERVER) with a short print bound.
    constexpr auto printBound = 8s;
    UsbService usb(createSystemSpooler, UsbServiceTimings{2000ms, 3000ms, printBound});
    BluetoothService bluetooth(
        std::make_shared<FakeBleCentral>(),
        FakeClassicDiscovery::factory(std::make_shared<FakeClassicDiscovery::State>()),
        std::make_shared<FakePermissionService>());

    LocalPageServer server;
    QVERIFY(server.isListening());
    server.addPage(QStringLiteral("/pos"), testPage("pos.html"));
    server.addPage(QStringLiteral("/delivery_order.json"), testPage("delivery_order.json"));
    const QString order = testPage("delivery_order.json");
    const auto [customer, parsedOrder] = parseOrderFromJsMessage(order.toStdString());
    QVERIFY(customer && parsedOrder);
    const QByteArray receipt = bytesOf(buildReceipt(customer, parsedOrder));

    // The application's own wiring over these services.
    MainApp app({server.url(QStringLiteral("/pos"))}, usb, bluetooth);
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
    QCOMPARE(dialog->property("message").toString(), failures.front().at(0).toString());
    QVERIFY(dialog->property("modal").toBool());
    QQuickItem* ok = buttonLabelled(dialog, QStringLiteral("OK"));
    QVERIFY(ok);
    tap(window, ok->mapToScene(QPointF(ok->width() / 2, ok->height() / 2)));
    QTRY_VERIFY(!dialog);

    // In the sheet's USB tab the user taps the queue; the waiting order prints there.
    QObject* list = nullptr;
    QTRY_VERIFY((list = window->findChild<QObject*>(QStringLiteral("usbList"))));
    QQuickItem* row = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(row = rowTitled(list, cupsQueue), 10000);
    tap(window, row->mapToScene(QPointF(row->width() / 2, row->height() / 2)));
    QTRY_COMPARE_WITH_TIMEOUT(queue.jobs().size(), jobsBefore + 1, 10000);
    QCOMPARE(bytesOf(queue.nextJob()), receipt);
    QTRY_VERIFY(!window->findChild<QObject*>(QStringLiteral("usbList")));

    // The choice serves later messages without the sheet.
    state.handleWebMessage(order);
    QTRY_COMPARE_WITH_TIMEOUT(queue.jobs().size(), jobsBefore + 2, 10000);
    QCOMPARE(bytesOf(queue.nextJob()), receipt);
    QVERIFY(!window->findChild<QObject*>(QStringLiteral("usbList")));

    // Another failure; a tap outside the dialog closes it, and nothing is retried.
    state.handleWebMessage(QStringLiteral(R"({"receiptData":{"header":[]}})"));
    QTRY_COMPARE(printErrorDialogs(window).size(), 1);
    dialog = printErrorDialogs(window).front();
    tap(window, QPointF(5, 5));
    QTRY_VERIFY(!dialog);
    QCOMPARE(failures.size(), 2);
    QCOMPARE(queue.jobs().size(), jobsBefore + 2);

    // The printer's device refuses every connection: CUPS retries for days, the job is followed
    // on a worker until the bound.
    const PrivateCupsQueue dead =
        PrivateCupsQueue::add("PrintChannel_App_Dead", PrivateCupsDevice::refuse);
    const QString deadName = QString::fromStdString(dead.name());
    auto selected = startTask(usb.connect(UsbPrinter{deadName, deadName}));
    QTRY_VERIFY(selected->done);
    state.handleWebMessage(order);
    QTRY_COMPARE_WITH_TIMEOUT(dead.jobs().size(), std::size_t(1), 10000);

    // Meanwhile the window answers: a malformed message shows its dialog before the printer's.
    state.handleWebMessage(QStringLiteral(R"({"receiptData":{"header":[]}})"));
    QTRY_COMPARE(printErrorDialogs(window).size(), 1);
    QCOMPARE(failures.size(), 3);
    QVERIFY(!failures.back().at(0).toString().contains(deadName));
    dialog = printErrorDialogs(window).front();
    tap(window, QPointF(5, 5));
    QTRY_VERIFY(!dialog);

    QTRY_COMPARE_WITH_TIMEOUT(failures.size(), 4,
                              int(std::chrono::milliseconds(printBound * 3).count()));
    const QString text = failures.back().at(0).toString();
    QVERIFY2(text.contains(
                 QStringLiteral("Printer \"%1\" has not printed the receipt yet").arg(deadName)),
             qPrintable(text));
    QVERIFY2(text.contains(QLatin1String(receiptWaitingNote)), qPrintable(text));
    QTRY_COMPARE(printErrorDialogs(window).size(), 1);
    dialog = printErrorDialogs(window).front();
    QCOMPARE(dialog->property("message").toString(), text);
    tap(window, QPointF(5, 5));
    QTRY_VERIFY(!dialog);
    QCOMPARE(dead.jobs().size(), std::size_t(1));  // waiting, not canceled

    // The other ways a queue holds the receipt end the same way, each with its own reason.
    struct Case {
        const char* queue;
        PrivateCupsDevice device;
        bool stopped;
        const char* text;
    };
    for (const Case& c :
         {Case{"PrintChannel_App_Silent", PrivateCupsDevice::silent, false,
               "has not printed the receipt yet"},
          Case{"PrintChannel_App_Stopped", PrivateCupsDevice::listener, true, "is stopped"}}) {
        const PrivateCupsQueue held = PrivateCupsQueue::add(c.queue, c.device);
        if (c.stopped)
            held.disable();
        const QString name = QString::fromLatin1(c.queue);
        auto chosen = startTask(usb.connect(UsbPrinter{name, name}));
        QTRY_VERIFY(chosen->done);
        const qsizetype failed = failures.size();
        state.handleWebMessage(order);
        QTRY_COMPARE_WITH_TIMEOUT(printErrorDialogs(window).size(), 1,
                                  int(std::chrono::milliseconds(printBound * 3).count()));
        QCOMPARE(failures.size(), failed + 1);
        const QString message = printErrorDialogs(window).front()->property("message").toString();
        QVERIFY2(message.contains(QStringLiteral("Printer \"%1\" %2").arg(name, c.text)),
                 qPrintable(message));
        QVERIFY2(message.contains(QLatin1String(receiptWaitingNote)), qPrintable(message));
        dialog = printErrorDialogs(window).front();
        tap(window, QPointF(5, 5));
        QTRY_VERIFY(!dialog);
        QVERIFY(!usb.hasSelectedPrinter());
        held.remove();
    }

    // The failed printer was dropped: the next receipt opens the sheet, and prints where the
    // user now points.
    QVERIFY(!usb.hasSelectedPrinter());
    state.handleWebMessage(order);
    QTRY_VERIFY((list = window->findChild<QObject*>(QStringLiteral("usbList"))));
    QTRY_VERIFY_WITH_TIMEOUT(row = rowTitled(list, cupsQueue), 10000);
    tap(window, row->mapToScene(QPointF(row->width() / 2, row->height() / 2)));
    QTRY_COMPARE_WITH_TIMEOUT(queue.jobs().size(), jobsBefore + 3, 10000);
    QCOMPARE(bytesOf(queue.nextJob()), receipt);
    dead.remove();
}

int main(int argc, char** argv) {
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    HomeScreenWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "home_screen_window_test.moc"
