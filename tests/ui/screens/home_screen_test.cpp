// The home screen's print handler over the print service: each web message starts its own run,
// failures reach the "Print Error" dialog (numbered for "Choose another printer"), the sheet opens
// only while the screen is shown, and the Bluetooth auto-connect starts once; a page that waits for
// a print learns its outcome. The routing itself is
// the print service's (tests/print).
#include <QByteArray>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include <QCoro/QCoroTimer>

#include "fake_printers.h"
#include "scripted_sheets.h"
#include "print/device_printers.h"
#include "print/print_service.h"
#include "print/printer_roles.h"
#include "receipt/order_parser.h"
#include "receipt/receipt_builder.h"
#include "service_rigs.h"
#include "ui/screens/home_screen.h"

using namespace printchannel;
using namespace printchannel::fakes;
using namespace std::chrono_literals;

namespace {

constexpr int waitMs = 10000;
const QString bluetoothPrinter = QStringLiteral("AA:BB:CC:DD:EE:01");

QString order(const QString& businessName) {
    return QStringLiteral(R"({"receiptData":{"header":{"businessName":"%1","receiptTitle":"Qəbz"},
        "items":[{"name":"Plov","quantity":"1","singlePrice":"9,00 ₼","totalPrice":"9,00 ₼"}],
        "footer":{"totalTitle":"Cəmi","totalValue":"9,00 ₼"}}})")
        .arg(businessName);
}

QByteArray receiptOf(const QString& message) {
    const auto [customer, parsedOrder] = parseOrderFromJsMessage(message.toStdString());
    const ReceiptBytes bytes = buildReceipt(customer, parsedOrder);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// The home screen's state over a print service with fake printers and a Bluetooth service over a
// fake BLE central (for the auto-connect).
struct Rig {
    BluetoothRig bluetoothRig{BluetoothServiceTimings{50ms}};
    std::shared_ptr<FakeBleCentral> central = bluetoothRig.central;
    BluetoothService& bluetooth = *bluetoothRig.service;
    FakePrinters printers;
    PrinterRoles roles;
    PrintService printService{roles, printers};
    ScriptedSheets sheets;
    std::unique_ptr<HomeScreenState> screen = std::make_unique<HomeScreenState>(
        QUrl(QStringLiteral("https://pos.example.com")), printService, bluetooth,
        [this](QQuickItem*, QString role) { return sheets.show(role); });
    QSignalSpy failures{screen.get(), &HomeScreenState::printFailed};

    Rig() {
        central->addDevice({bluetoothPrinter,
                            {{"000018f0-0000-1000-8000-00805f9b34fb",
                              {characteristic("chr-print", {GattProperty::write})}}}});
    }

    auto post(const QString& message) { return startTask(screen->_onPrintMessage(message)); }
    QStringList failureTexts() const {
        QStringList texts;
        for (const auto& arguments : failures)
            texts << arguments.at(0).toString();
        return texts;
    }
};

}  // namespace

class HomeScreenTest : public QObject {
    Q_OBJECT

private slots:
    void pageLearnsEachPrintsOutcome_data();
    void pageLearnsEachPrintsOutcome();
    void malformedOrderFailsBeforeAnyPrinterIsAsked_data();
    void malformedOrderFailsBeforeAnyPrinterIsAsked();
    void failuresAreNumberedForChoosingAnotherPrinter();
    void messageWithoutOrderPrintsBlankStrip_data();
    void messageWithoutOrderPrintsBlankStrip();
    void webMessagesEachStartARunAndReturnAtOnce();
    void screenRemovedWhileTheSheetIsOpen();
    void autoConnectStartsOnceWhenFirstShown();
    void printerStatesReachThePageAndAQuietNote();
    void setupFormTakesOnlyWebAddresses();
    void failedMessageHasItsDialogAndLogLine();
    void printerNamesShowVisiblyInTheLog();
};

// What a page that waits for a print learns: the printer, role, order and copies of a receipt
// that printed; else the code and the dialog's text. With dialog false no dialog shows; a print
// that outlasts the bound is answered "timeout" once, and the page hears nothing more of it.
void HomeScreenTest::pageLearnsEachPrintsOutcome_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>(
        "setup");  // "", "fails", "canceled", "holds", "sheet closed", "preview"
    QTest::addColumn<bool>("dialog");
    QTest::addColumn<QString>("code");  // empty: resolves
    QTest::addColumn<QString>("text");  // the value's printer, or the failure's text (part of it)

    const QString kitchen = QStringLiteral(
        R"({"printer":{"role":"kitchen","copies":2},"receiptData":{"header":{"orderNoValue":"2317"},"footer":{}}})");
    QTest::newRow("printed") << kitchen << "" << true << "" << "spooler:Kitchen";
    QTest::newRow("previewed") << kitchen << "preview" << true << "" << "";
    QTest::newRow("printer fails") << kitchen << "fails" << true << "printer-failed"
                                   << "Order 2317: paper jam";
    QTest::newRow("printer fails, no dialog")
        << kitchen << "fails" << false << "printer-failed" << "Order 2317: paper jam";
    QTest::newRow("job canceled") << kitchen << "canceled" << true << "canceled"
                                  << "Order 2317: the job was canceled";
    QTest::newRow("unreadable") << QStringLiteral(R"({"receiptData":{"header":[]}})") << ""
                                << true << "invalid-message" << "header";
    QTest::newRow("unreadable, no dialog") << QStringLiteral(R"({"receiptData":{"header":[]}})") << "" << false
                                           << "invalid-message" << "";
    QTest::newRow("sheet closed")
        << QStringLiteral(R"({"printer":{"role":"bar"},"receiptData":{"header":{},"footer":{}}})")
        << "sheet closed" << true << "no-printer" << "No printer was chosen.";
    // Nothing to print: refused, where postMessage prints a blank strip.
    for (const char* nothing : {"{", "hello", "{}", "[]", "5", R"({"recieptData":{"header":{}}})"})
        QTest::addRow("nothing to print: %s", nothing)
            << QString::fromLatin1(nothing) << "" << false << "invalid-message"
            << "The message holds no receipt or customer to print.";
    QTest::newRow("bound runs out") << kitchen << "holds" << true << "timeout"
                                    << "within 1 seconds; it may still print";
}

void HomeScreenTest::pageLearnsEachPrintsOutcome() {
    QFETCH(QString, message);
    QFETCH(QString, setup);
    QFETCH(bool, dialog);
    QFETCH(QString, code);
    QFETCH(QString, text);

    Rig rig;
    rig.roles.remember(QStringLiteral("kitchen"), parsePrinterReference("spooler:Kitchen"));
    FakePrinterSink& kitchen = rig.printers.sink("spooler:Kitchen");
    if (setup == QLatin1String("fails"))
        kitchen.failure = "paper jam";
    if (setup == QLatin1String("canceled")) {
        kitchen.failure = "the job was canceled";
        kitchen.canceled = true;
    }
    kitchen.hold = setup == QLatin1String("holds");
    int previewed = 0;
    if (setup == QLatin1String("preview"))
        rig.printService.setPreview([&previewed](const ReceiptBytes&, const PrinterProfile&) {
            ++previewed;
        });
    rig.screen->setPrintAnswerBound(300ms);

    QList<QJsonObject> answers;
    rig.screen->handlePrintRequest(message, dialog, {},
                                   [&answers](const QJsonObject& answer) { answers << answer; });
    if (setup == QLatin1String("sheet closed")) {
        QTRY_COMPARE(rig.sheets.openCount(), 1);
        rig.sheets.answer(0, std::nullopt);
    }
    QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 1, waitMs);
    const QJsonObject answer = answers.front();
    if (code.isEmpty()) {
        QCOMPARE(answer.value("ok").toBool(), true);
        const QJsonObject value = answer.value("value").toObject();
        QJsonObject expected{{"status", text.isEmpty() ? "previewed" : "printed"},
                             {"role", "kitchen"},
                             {"order", "2317"},
                             {"copies", 2}};
        if (!text.isEmpty())
            expected.insert("printer", text);
        QCOMPARE(value, expected);
        QCOMPARE(kitchen.received.size(), text.isEmpty() ? 0 : 1);
        QCOMPARE(previewed, text.isEmpty() ? 1 : 0);
    } else {
        QCOMPARE(answer.value("ok").toBool(), false);
        QCOMPARE(answer.value("code").toString(), code);
        QVERIFY2(answer.value("message").toString().contains(text),
                 qPrintable(answer.value("message").toString()));
        if (code == QLatin1String("invalid-message")) {  // nothing asked for, nothing printed
            QVERIFY(rig.printers.received().empty());
            QVERIFY(rig.sheets.opened.isEmpty());
        }
    }

    // A held print ends after its bound: the dialog tells of it, the page is not told again.
    kitchen.hold = false;
    QTest::qWait(50);
    const bool failed = !code.isEmpty() && code != QLatin1String("no-printer") &&
                        code != QLatin1String("timeout");
    QTRY_COMPARE(rig.failures.size(), failed && dialog ? 1 : 0);
    // The page's reason is the dialog's: as its text, or under staff's words for a message that
    // cannot be printed.
    if (!rig.failures.isEmpty()) {
        const QVariantList& shown = rig.failures.front();
        QCOMPARE(shown.at(2).toString().isEmpty() ? shown.at(0).toString() : shown.at(2).toString(),
                 answer.value("message").toString());
    }
    QCOMPARE(answers.size(), 1);
}

void HomeScreenTest::malformedOrderFailsBeforeAnyPrinterIsAsked_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("text");    // the dialog's words for staff
    QTest::addColumn<QString>("detail");  // the reason, in smaller type under them
    const QString unprintable = QStringLiteral("The POS sent an order that cannot be printed.");
    const QString noHeader =
        QStringLiteral(R"({"receiptData":{"footer":{}},"customerData":{"fullName":"Aygün"}})");
    QTest::newRow("no header") << noHeader << unprintable
                               << QStringLiteral("header: expected an object, but it is missing");
    // The order number is read where it can be, so that staff know which order to redo.
    QTest::newRow("order number readable")
        << QStringLiteral(R"({"receiptData":{"header":{"orderNoValue":"2317"},"items":[{"quantity":2}]}})")
        << QStringLiteral("The POS sent an order that cannot be printed (order 2317).")
        << QStringLiteral("items[0].quantity: expected a string, got a number");
    // A message that would print, but is refused for its size before it is decoded.
    QTest::newRow("too long")
        << QStringLiteral(R"({"customerData":{"fullName":"Aygün"}})") +
               QString(qsizetype(maxMessageSize), QLatin1Char(' '))
        << unprintable
        << QStringLiteral(
               "The print message is too long: 4194342 bytes, at most 4194304 are accepted.");
}

void HomeScreenTest::malformedOrderFailsBeforeAnyPrinterIsAsked() {
    QFETCH(QString, message);
    QFETCH(QString, text);
    QFETCH(QString, detail);
    Rig rig;
    auto run = rig.post(message);
    QTRY_VERIFY(run->done);
    QVERIFY(!run->error);  // the handler never throws
    QCOMPARE(rig.failureTexts(), QStringList{text});
    QCOMPARE(rig.failures.front().at(2).toString(), detail);
    QCOMPARE(rig.failures.front().at(1).toInt(), -1);  // another printer cannot help
    QCOMPARE(rig.sheets.opened.size(), 0);
    QVERIFY(rig.printers.received().empty());
}

// A failed print is offered to another printer: the sheet for its role opens and the receipt
// prints on the pick. Failures that the dialog has forgotten cannot be sent again.
void HomeScreenTest::failuresAreNumberedForChoosingAnotherPrinter() {
    Rig rig;
    rig.roles.remember(QStringLiteral("receipt"), parsePrinterReference("spooler:Counter"));
    rig.printers.sink("spooler:Counter").failure = "Printer \"Counter\" is stopped: paused.";
    const QString message = order(QStringLiteral("Caspian Grill"));
    auto run = rig.post(message);
    QTRY_COMPARE(rig.failures.size(), 1);
    QCOMPARE(rig.failureTexts().front(), QStringLiteral("Printer \"Counter\" is stopped: paused."));
    const int failure = rig.failures.front().at(1).toInt();
    QVERIFY(failure >= 0);

    rig.screen->chooseAnotherPrinter(failure);
    QTRY_COMPARE(rig.sheets.openCount(), 1);
    QCOMPARE(rig.sheets.opened.front()->role, QStringLiteral("receipt"));
    rig.sheets.answer(0, "spooler:Bar");
    QTRY_COMPARE(rig.printers.sink("spooler:Bar").received, QList<QByteArray>{receiptOf(message)});
    QCOMPARE(rig.failures.size(), 1);

    // Once used (or forgotten with the dialog), a number does nothing.
    rig.screen->chooseAnotherPrinter(failure);
    auto second = rig.post(message);  // the pick was for that receipt: Counter is the printer
    QTRY_VERIFY(second->done);
    rig.screen->forgetFailures();
    QTest::qWait(20);
    QCOMPARE(rig.sheets.opened.size(), 1);
    QCOMPARE(rig.printers.sink("spooler:Bar").received.size(), 1);
    QCOMPARE(rig.printers.sink("spooler:Counter").received.size(), 2);
}

void HomeScreenTest::messageWithoutOrderPrintsBlankStrip_data() {
    QTest::addColumn<QString>("message");
    QTest::newRow("not json") << QStringLiteral("print please");
    QTest::newRow("empty") << QString();
    QTest::newRow("array") << QStringLiteral("[1, 2]");
    QTest::newRow("no known keys") << QStringLiteral(R"({"receipt":{"header":{}}})");
}

void HomeScreenTest::messageWithoutOrderPrintsBlankStrip() {
    QFETCH(QString, message);
    Rig rig;
    rig.roles.remember(QStringLiteral("receipt"), parsePrinterReference("spooler:Counter"));
    auto run = rig.post(message);
    QTRY_VERIFY(run->done);
    const ReceiptBytes blank = buildReceipt(std::nullopt, std::nullopt);
    QVERIFY(!blank.empty());
    QCOMPARE(rig.printers.sink("spooler:Counter").received,
             QList<QByteArray>{QByteArray(reinterpret_cast<const char*>(blank.data()),
                                          qsizetype(blank.size()))});
    QVERIFY(rig.failures.isEmpty());
}

// What the web view calls: each message starts its own run and the call returns while that run
// still waits for the sheet, so the next message is handled meanwhile.
void HomeScreenTest::webMessagesEachStartARunAndReturnAtOnce() {
    Rig rig;
    WebMessageHandler& handler = *rig.screen;
    const QString first = order(QStringLiteral("First Table"));
    const QString second = order(QStringLiteral("Second Table"));
    handler.handleWebMessage(first);
    handler.handleWebMessage(second);
    QTRY_COMPARE(rig.sheets.openCount(), 1);  // both wait for the one sheet

    rig.sheets.answer(0, "spooler:Counter");
    QTRY_COMPARE(rig.printers.sink("spooler:Counter").received,
                 (QList<QByteArray>{receiptOf(first), receiptOf(second)}));
    QVERIFY(rig.failures.isEmpty());
}

// The sheet opens only while the screen is shown, and a run whose screen has gone shows nothing;
// its failure is still in the log.
void HomeScreenTest::screenRemovedWhileTheSheetIsOpen() {
    Rig rig;
    rig.printers.sink("spooler:Counter").failure = "Printer \"Counter\" is stopped: paused.";
    auto printing = rig.post(order(QStringLiteral("Caspian Grill")));
    QTRY_COMPARE(rig.sheets.openCount(), 1);
    QPointer<HomeScreenState> screen = rig.screen.get();
    rig.screen.reset();
    QVERIFY(!screen);

    rig.sheets.answer(0, "spooler:Counter");
    QTRY_VERIFY(printing->done);
    QVERIFY(!printing->error);
    QCOMPARE(rig.printers.sink("spooler:Counter").received.size(), 1);

    // With the screen gone, a message that needs a sheet picks none.
    auto unrouted = startTask(rig.printService.print(
        QStringLiteral(R"({"customerData":{},"printer":{"role":"bar"}})")));
    QTRY_VERIFY(unrouted->done);
    QVERIFY(unrouted->value->status == PrintOutcome::Status::noPrinter);
    QCOMPARE(rig.sheets.opened.size(), 1);
}

void HomeScreenTest::autoConnectStartsOnceWhenFirstShown() {
    Rig rig;
    rig.central->setAdvertisements({{0ms, bluetoothPrinter, QStringLiteral("Kitchen BLE")}});
    rig.screen->shown();
    rig.screen->shown();
    // The scan and the connect run on without anyone waiting; the printer ends up connected.
    QTRY_VERIFY_WITH_TIMEOUT(runToEnd(rig.bluetooth.isConnected()), waitMs);
    QCOMPARE(rig.central->calls.count(QStringLiteral("startScan")), 1);
}

// Once shown, the screen follows the roles' printers: every change goes to the page as a
// printerstate event, and a printer that needs staff has a note until it is ready again.
void HomeScreenTest::printerStatesReachThePageAndAQuietNote() {
    Rig rig;
    rig.roles.remember(QStringLiteral("kitchen"), parsePrinterReference("network:10.0.0.5"));
    rig.printers.statuses = {{"network:10.0.0.5", PrinterStatus::ready}};
    QSignalSpy events(rig.screen.get(), &HomeScreenState::pageEvent);
    QSignalSpy notes(rig.screen.get(), &HomeScreenState::printerNotesChanged);
    rig.screen->setFollowIntervals({.device = 30ms, .spooler = 30ms});
    rig.screen->shown();
    QTRY_COMPARE(events.size(), 1);
    QCOMPARE(events[0][0].toString(), QStringLiteral("printerstate"));
    QCOMPARE(events[0][1].toJsonObject(),
             (QJsonObject{{QStringLiteral("role"), QStringLiteral("kitchen")},
                          {QStringLiteral("printer"), QStringLiteral("network:10.0.0.5")},
                          {QStringLiteral("state"), QStringLiteral("ready")},
                          {QStringLiteral("drawer"), QJsonValue()}}));
    QVERIFY(rig.screen->printerNotes().isEmpty());

    rig.printers.statuses["network:10.0.0.5"] = PrinterStatus::paperOut;
    QTRY_COMPARE(events.size(), 2);
    QCOMPARE(events[1][1].toJsonObject()[QStringLiteral("state")].toString(),
             QStringLiteral("paper-out"));
    QCOMPARE(rig.screen->printerNotes(),
             QStringList{"The kitchen printer \"10.0.0.5\" is out of paper."});
    rig.printers.statuses["network:10.0.0.5"] = PrinterStatus::ready;
    QTRY_COMPARE(events.size(), 3);
    QVERIFY(rig.screen->printerNotes().isEmpty());
    QCOMPARE(notes.size(), 2);
}

void HomeScreenTest::setupFormTakesOnlyWebAddresses() {
    Rig rig;
    HomeScreenState screen(QUrl(), rig.printService, rig.bluetooth,
                           [&rig](QQuickItem*, QString role) { return rig.sheets.show(role); });
    QList<QUrl> saved;
    screen.setAddressSaver([&saved](const QUrl& url) -> std::optional<QString> {
        saved << url;
        return std::nullopt;
    });
    QSignalSpy changed(&screen, &HomeScreenState::addressChanged);
    for (const char* wrong : {"", "   ", "ftp://pos.example.com/", "file:///etc/passwd",
                              "javascript:alert(1)", "https://", "http://[::1",
                              "http://pos example.com/"}) {
        QVERIFY2(!screen.useAddress(QString::fromUtf8(wrong)).isEmpty(), wrong);
    }
    QVERIFY(saved.isEmpty() && changed.isEmpty() && screen.address().isEmpty());

    QCOMPARE(screen.useAddress(QStringLiteral(" https://pos.example.com/till ")), QString());
    QCOMPARE(saved, QList<QUrl>{QUrl(QStringLiteral("https://pos.example.com/till"))});
    QCOMPARE(screen.address(), QUrl(QStringLiteral("https://pos.example.com/till")));
    QCOMPARE(changed.size(), 1);

    // Kept as typed, encoded as typed; an address without a scheme is an http one.
    for (const auto& [typed, kept] :
         {std::pair{"http://host/?t=Front%20Desk", "http://host/?t=Front%20Desk"},
          std::pair{"192.168.1.20:18431", "http://192.168.1.20:18431"}}) {
        QCOMPARE(screen.useAddress(QString::fromUtf8(typed)), QString());
        QCOMPARE(saved.back().toString(QUrl::FullyEncoded), QString::fromUtf8(kept));
        // What was saved is an address the next start takes.
        QVERIFY(QUrl(saved.back().toString(QUrl::FullyEncoded), QUrl::StrictMode).isValid());
    }

    // An address that cannot be kept is not used either: the user is told.
    screen.setAddressSaver([](const QUrl&) -> std::optional<QString> {
        return QStringLiteral("cannot write /x/printchannel.conf");
    });
    QVERIFY(screen.useAddress(QStringLiteral("https://other.example.com/"))
                .contains(QStringLiteral("cannot write")));
    QCOMPARE(screen.address(), QUrl(QStringLiteral("http://192.168.1.20:18431")));
}

// A message that the web view could not hand over as a text fails like a print: the dialog with
// its text and a line in the log, and no printer is asked for.
void HomeScreenTest::failedMessageHasItsDialogAndLogLine() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    PrintLog log(dir.path());
    Rig rig;
    rig.printService.setPrintLog(&log);
    const QString failure =
        QStringLiteral("The print message must be a JSON text; the page posted an object.");
    rig.screen->handleFailedMessage(failure);
    QCOMPARE(rig.failureTexts(),
             QStringList{QStringLiteral("The POS sent an order that cannot be printed.")});
    QCOMPARE(rig.failures.front().at(2).toString(), failure);
    QCOMPARE(rig.sheets.opened.size(), 0);
    QVERIFY(rig.printers.received().empty());

    QFile file(log.filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines =
        QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].endsWith(QStringLiteral(" - - 0 bytes failed: ") + failure),
             qPrintable(lines[0]));
}

// A queue whose name holds a bidi control cannot pass for another printer in the log.
void HomeScreenTest::printerNamesShowVisiblyInTheLog() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    PrintLog log(dir.path());
    SpoolerRig usbRig{std::vector<std::string>{}};
    BluetoothRig bluetoothRig;
    DevicePrinters printers(*usbRig.service, *bluetoothRig.service);
    const QString posing = QStringLiteral("Bar\u202EnehctiK");
    PrinterRoles roles(settingsFromValues("test.conf", {{"printers", "receipt",
                                                          "spooler:" + posing.toStdString()}}),
                       QString());
    PrintService service(roles, printers);
    service.setPrintLog(&log);
    auto run = startTask(service.print(order(QStringLiteral("Caspian Grill"))));
    QTRY_VERIFY_WITH_TIMEOUT(run->done, waitMs);

    QCOMPARE(usbRig.spooler->jobs().size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(usbRig.spooler->jobs().front().printer), posing);
    QFile file(log.filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString line = QString::fromUtf8(file.readAll());
    QVERIFY2(line.contains(QStringLiteral(" spooler \"Bar\u27E8U+202E\u27E9nehctiK\" ")),
             qPrintable(line));
}

QTEST_GUILESS_MAIN(HomeScreenTest)
#include "home_screen_test.moc"
