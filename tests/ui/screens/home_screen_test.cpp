// The print handler of the home screen and the print service beneath it, over the services with
// fake devices: a fake spooler, a fake BLE central, and a printer sheet that the test answers.
#include <QByteArray>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <memory>

#include <QCoro/QCoroTimer>

#include "receipt/order_parser.h"
#include "print/bluetooth_printer.h"
#include "print/print_service.h"
#include "print/spooler_printer.h"
#include "receipt/receipt_builder.h"
#include "service_rigs.h"
#include "ui/screens/home_screen.h"

using namespace printchannel;
using namespace printchannel::fakes;
using namespace std::chrono_literals;

namespace {

constexpr int waitMs = 10000;
const QString bluetoothPrinter = QStringLiteral("AA:BB:CC:DD:EE:01");
const UsbPrinter kitchen{QStringLiteral("Kitchen"), QStringLiteral("Kitchen")};

QString order(const QString& businessName) {
    return QStringLiteral(R"({"receiptData":{"header":{"businessName":"%1","receiptTitle":"Qəbz"},
        "items":[{"name":"Plov","quantity":"1","singlePrice":"9,00 ₼","totalPrice":"9,00 ₼"}],
        "footer":{"totalTitle":"Cəmi","totalValue":"9,00 ₼"}}})")
        .arg(businessName);
}

using Jobs = QList<QByteArray>;

QByteArray bytesOf(const std::vector<std::uint8_t>& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// The bytes that the receipt core makes of a message: what must reach the printer unchanged.
QByteArray receiptOf(const QString& message) {
    const auto [customer, parsedOrder] = parseOrderFromJsMessage(message.toStdString());
    return bytesOf(buildReceipt(customer, parsedOrder));
}

// The receipt core, except that a business named `unprintable` cannot be composed, as when the
// printer profile cannot serve.
const QString unprintable = QStringLiteral("Unprintable Grill");

ReceiptBytes composeOrFail(const std::optional<Customer>& customer,
                           const std::optional<Order>& parsedOrder) {
    if (parsedOrder && parsedOrder->header.businessName == unprintable.toStdString())
        throw std::runtime_error("Code Page 'CP866' isn't defined for this profile");
    return buildReceipt(customer, parsedOrder);
}

// Printer sheets that stay open until the test closes them, as a user would.
struct Sheets {
    struct Sheet {
        bool open = true;
        PrinterSink* choice = nullptr;
    };
    QList<std::shared_ptr<Sheet>> opened;

    QCoro::Task<PrinterSink*> show() {
        auto sheet = std::make_shared<Sheet>();
        opened << sheet;
        QTimer poll;
        poll.setInterval(5ms);
        while (sheet->open) {
            poll.start();
            co_await poll;
        }
        co_return sheet->choice;
    }
    int openCount() const {
        return int(std::count_if(opened.begin(), opened.end(), [](auto& s) { return s->open; }));
    }
};

enum class Choice { none, usb, bluetooth };

// Where the preview sends receipts: kept for the test to read.
struct ShownReceipts : PrinterSink {
    QList<QByteArray> shown;
    QString transport() const override { return QStringLiteral("preview"); }
    QString name() const override { return QStringLiteral("preview"); }
    QCoro::Task<bool> isReady() override { co_return true; }
    QCoro::Task<void> send(ReceiptBytes bytes) override {
        shown << bytesOf(bytes);
        co_return;
    }
};

// A printer that takes its time to say whether it is ready (until `answer`), then says no.
struct SlowToAnswerPrinter : PrinterSink {
    bool answer = false;
    QString transport() const override { return QStringLiteral("usb"); }
    QString name() const override { return QString(); }
    QCoro::Task<bool> isReady() override {
        QTimer poll;
        poll.setInterval(5ms);
        while (!answer) {
            poll.start();
            co_await poll;
        }
        co_return false;
    }
    QCoro::Task<void> send(ReceiptBytes) override { co_return; }
};

// The services over fake devices (the rigs of tests/fakes), the sheets, and the home screen's
// state over all of them.
struct Rig {
    UsbRig usbRig{std::vector<std::string>{"Kitchen", "Bar"}, UsbServiceTimings{}};
    BluetoothRig bluetoothRig{BluetoothServiceTimings{50ms}};
    std::shared_ptr<FakeSpooler::State> spooler = usbRig.spooler;
    std::shared_ptr<FakeBleCentral> central = bluetoothRig.central;
    UsbService& usb = *usbRig.service;
    BluetoothService& bluetooth = *bluetoothRig.service;
    SpoolerPrinter usbSink{usb};
    BluetoothPrinter bluetoothSink{bluetooth};
    PrintService printService{{&usbSink, &bluetoothSink}, composeOrFail};
    Sheets sheets;
    std::unique_ptr<HomeScreenState> screen = std::make_unique<HomeScreenState>(
        QUrl(QStringLiteral("https://pos.example.com")), printService, bluetooth,
        [this](QQuickItem*) { return sheets.show(); });
    QSignalSpy failures{screen.get(), &HomeScreenState::printFailed};

    Rig() {
        central->addDevice({bluetoothPrinter,
                            {{"000018f0-0000-1000-8000-00805f9b34fb",
                              {characteristic("chr-print", {GattProperty::write})}}}});
    }

    template <typename T>
    T run(QCoro::Task<T> task) {
        return runToEnd(std::move(task), waitMs);
    }

    void selectUsb() { QVERIFY(run(usb.connect(kitchen))); }
    void connectBluetooth() { QVERIFY(run(bluetooth.connectToDevice(bluetoothPrinter))); }

    // What a sheet does when the user picks a printer in it: the tab connects, then it closes.
    void choose(int sheet, Choice choice) {
        PrinterSink* printer = nullptr;
        if (choice == Choice::usb) {
            selectUsb();
            printer = &usbSink;
        }
        if (choice == Choice::bluetooth) {
            connectBluetooth();
            printer = &bluetoothSink;
        }
        sheets.opened.at(sheet)->choice = printer;
        sheets.opened.at(sheet)->open = false;
    }

    auto post(const QString& message) { return startTask(screen->_onPrintMessage(message)); }

    Jobs usbJobs() const {
        Jobs jobs;
        for (const auto& job : spooler->jobs())
            jobs << bytesOf(job.bytes);
        return jobs;
    }
    Jobs bluetoothWrites() const {
        Jobs writes;
        for (const auto& write : central->writes)
            writes << write.value;
        return writes;
    }
    QStringList failureTexts() const {
        QStringList texts;
        for (const auto& arguments : failures)
            texts << arguments.at(0).toString();
        return texts;
    }
};

}  // namespace

Q_DECLARE_METATYPE(Choice)

class HomeScreenTest : public QObject {
    Q_OBJECT

private slots:
    void routing_data();
    void routing();
    void dismissedSheetPrintsNothing();
    void malformedOrderFailsBeforeAnyPrinterIsAsked_data();
    void malformedOrderFailsBeforeAnyPrinterIsAsked();
    void failureAfterTheSheet_data();
    void failureAfterTheSheet();
    void messageWithoutOrderPrintsBlankStrip_data();
    void messageWithoutOrderPrintsBlankStrip();
    void overlappingRunsEachOpenTheirOwnSheet();
    void webMessagesEachStartARunAndReturnAtOnce();
    void screenRemovedWhileTheSheetIsOpen();
    void noSheetOnceTheScreenIsGone_data();
    void noSheetOnceTheScreenIsGone();
    void emptyReceiptStopsSilently();
    void autoConnectStartsOnceWhenFirstShown();
    void printLogHasALinePerPrintAndNoReceiptText();
    void receiptSinkTakesReceiptsInPlaceOfPrinters();
    void failedMessageHasItsDialogAndLogLine();
    void printerNamesShowVisiblyInTheLog();
};

void HomeScreenTest::routing_data() {
    QTest::addColumn<bool>("usbSelected");
    QTest::addColumn<bool>("bluetoothConnected");
    QTest::addColumn<Choice>("sheetChoice");  // what the user picks when a sheet opens
    QTest::addColumn<int>("sheets");
    QTest::addColumn<bool>("toUsb");

    QTest::newRow("usb wins over a connected bluetooth printer")
        << true << true << Choice::none << 0 << true;
    QTest::newRow("bluetooth without the sheet") << false << true << Choice::none << 0 << false;
    // One choice in the sheet serves this message and every later one.
    QTest::newRow("sheet, usb chosen") << false << false << Choice::usb << 1 << true;
    QTest::newRow("sheet, bluetooth chosen") << false << false << Choice::bluetooth << 1 << false;
}

void HomeScreenTest::routing() {
    QFETCH(bool, usbSelected);
    QFETCH(bool, bluetoothConnected);
    QFETCH(Choice, sheetChoice);
    QFETCH(int, sheets);
    QFETCH(bool, toUsb);

    Rig rig;
    if (usbSelected)
        rig.selectUsb();
    if (bluetoothConnected)
        rig.connectBluetooth();

    const QStringList messages = {order(QStringLiteral("Caspian Grill")),
                                  order(QStringLiteral("Café Nizami"))};
    Jobs expected;
    for (const QString& message : messages) {
        auto run = rig.post(message);
        if (sheets > 0 && message == messages.front()) {
            QTRY_COMPARE(rig.sheets.openCount(), 1);
            rig.choose(0, sheetChoice);
        }
        QTRY_VERIFY_WITH_TIMEOUT(run->done, waitMs);
        expected << receiptOf(message);
    }

    QCOMPARE(rig.sheets.opened.size(), sheets);
    QCOMPARE(rig.usbJobs(), toUsb ? expected : Jobs{});
    QCOMPARE(rig.bluetoothWrites(), toUsb ? Jobs{} : expected);
    for (const auto& job : rig.spooler->jobs()) {
        QCOMPARE(QString::fromStdString(job.printer), kitchen.name);
        QCOMPARE(QString::fromStdString(job.document), QStringLiteral("ESC/POS Print Job"));
    }
    QVERIFY(rig.failures.isEmpty());
}

void HomeScreenTest::dismissedSheetPrintsNothing() {
    Rig rig;
    auto first = rig.post(order(QStringLiteral("Caspian Grill")));
    QTRY_COMPARE(rig.sheets.openCount(), 1);
    rig.choose(0, Choice::none);
    QTRY_VERIFY(first->done);
    QVERIFY(rig.usbJobs().isEmpty() && rig.bluetoothWrites().isEmpty());
    QVERIFY(rig.failures.isEmpty());

    // The message is not kept; the next one asks again.
    auto second = rig.post(order(QStringLiteral("Caspian Grill")));
    QTRY_COMPARE(rig.sheets.openCount(), 1);
    QCOMPARE(rig.sheets.opened.size(), 2);
    rig.choose(1, Choice::none);
    QTRY_VERIFY(second->done);
    QVERIFY(rig.usbJobs().isEmpty());
}

void HomeScreenTest::malformedOrderFailsBeforeAnyPrinterIsAsked_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("text");  // the dialog's text
    const QString noHeader =
        QStringLiteral(R"({"receiptData":{"footer":{}},"customerData":{"fullName":"Aygün"}})");
    QTest::newRow("no header") << noHeader
                               << QStringLiteral("header: expected an object, but it is missing");
    // A message that would print, but is refused for its size before it is decoded.
    QTest::newRow("too long")
        << QStringLiteral(R"({"customerData":{"fullName":"Aygün"}})") +
               QString(qsizetype(maxMessageSize), QLatin1Char(' '))
        << QStringLiteral(
               "The print message is too long: 4194342 bytes, at most 4194304 are accepted.");
}

void HomeScreenTest::malformedOrderFailsBeforeAnyPrinterIsAsked() {
    QFETCH(QString, message);
    QFETCH(QString, text);
    Rig rig;
    auto run = rig.post(message);
    QTRY_VERIFY(run->done);
    QVERIFY(!run->error);  // the handler never throws
    QCOMPARE(rig.failureTexts(), QStringList{text});
    QCOMPARE(rig.sheets.opened.size(), 0);
    QCOMPARE(rig.spooler->enumerations, 0);
    QVERIFY(rig.central->calls.isEmpty());
}

void HomeScreenTest::failureAfterTheSheet_data() {
    QTest::addColumn<Choice>("choice");
    QTest::addColumn<QString>("businessName");
    QTest::addColumn<bool>("refuse");
    QTest::addColumn<QString>("text");  // a part of the dialog's text

    QTest::newRow("uncomposable") << Choice::usb << unprintable << false
                                  << QStringLiteral("Code Page 'CP866' isn't defined");
    QTest::newRow("spooler refuses")
        << Choice::usb << QStringLiteral("Caspian Grill") << true
        << QStringLiteral("Printer \"Kitchen\" did not take the receipt: paper jam.");
    QTest::newRow("bluetooth write fails")
        << Choice::bluetooth << QStringLiteral("Caspian Grill") << true
        << QStringLiteral("Printer \"AA:BB:CC:DD:EE:01\" did not take the receipt: link lost.");
}

void HomeScreenTest::failureAfterTheSheet() {
    QFETCH(Choice, choice);
    QFETCH(QString, businessName);
    QFETCH(bool, refuse);
    QFETCH(QString, text);

    Rig rig;
    if (refuse) {
        rig.spooler->refusal = "paper jam";
        rig.central->writeFailure = QStringLiteral("link lost");
    }
    auto run = rig.post(order(businessName));
    QTRY_COMPARE(rig.sheets.openCount(), 1);
    rig.choose(0, choice);
    QTRY_VERIFY(run->done);
    QCOMPARE(rig.failures.size(), 1);
    QVERIFY2(rig.failureTexts().front().contains(text), qPrintable(rig.failureTexts().front()));

    // A spooler printer that failed is dropped: the next message asks for a printer again.
    if (choice == Choice::usb && refuse) {
        rig.spooler->refusal.reset();
        auto next = rig.post(order(QStringLiteral("Caspian Grill")));
        QTRY_COMPARE(rig.sheets.openCount(), 1);
        QCOMPARE(rig.sheets.opened.size(), 2);
        rig.choose(1, Choice::usb);
        QTRY_VERIFY(next->done);
        QCOMPARE(rig.usbJobs(), Jobs{receiptOf(order(QStringLiteral("Caspian Grill")))});
    }

    // The choice made in the sheet stays in force for the next message.
    if (choice == Choice::usb && !refuse) {
        auto next = rig.post(order(QStringLiteral("Caspian Grill")));
        QTRY_VERIFY(next->done);
        QCOMPARE(rig.sheets.opened.size(), 1);
        QCOMPARE(rig.usbJobs(), Jobs{receiptOf(order(QStringLiteral("Caspian Grill")))});
    }
}

void HomeScreenTest::messageWithoutOrderPrintsBlankStrip_data() {
    QTest::addColumn<QString>("message");
    QTest::newRow("not json") << QStringLiteral("print please");
    QTest::newRow("empty") << QString();
    QTest::newRow("object as the web view renders it") << QStringLiteral("{table: T4, guests: 2}");
    QTest::newRow("array") << QStringLiteral("[1, 2]");
    QTest::newRow("no known keys") << QStringLiteral(R"({"receipt":{"header":{}}})");
}

void HomeScreenTest::messageWithoutOrderPrintsBlankStrip() {
    QFETCH(QString, message);
    Rig rig;
    rig.selectUsb();
    auto run = rig.post(message);
    QTRY_VERIFY(run->done);
    const QByteArray blank = bytesOf(buildReceipt(std::nullopt, std::nullopt));
    QVERIFY(!blank.isEmpty());
    QCOMPARE(rig.usbJobs(), Jobs{blank});
    QVERIFY(rig.failures.isEmpty());
}

void HomeScreenTest::overlappingRunsEachOpenTheirOwnSheet() {
    Rig rig;
    const QString first = order(QStringLiteral("First Table"));
    const QString second = order(QStringLiteral("Second Table"));
    auto firstRun = rig.post(first);
    auto secondRun = rig.post(second);
    QTRY_COMPARE(rig.sheets.openCount(), 2);

    // Each sheet's answer serves the run that opened it.
    rig.choose(1, Choice::usb);
    QTRY_VERIFY(secondRun->done);
    QVERIFY(!firstRun->done);
    QCOMPARE(rig.usbJobs(), Jobs{receiptOf(second)});
    rig.choose(0, Choice::none);
    QTRY_VERIFY(firstRun->done);
    QCOMPARE(rig.usbJobs(), Jobs{receiptOf(second)});
    QVERIFY(rig.failures.isEmpty());
}

// What the web view calls: each message starts its own run and the call returns while that run
// still waits for its sheet, so the next message is handled meanwhile.
void HomeScreenTest::webMessagesEachStartARunAndReturnAtOnce() {
    Rig rig;
    WebMessageHandler& handler = *rig.screen;
    const QString first = order(QStringLiteral("First Table"));
    const QString second = order(QStringLiteral("Second Table"));
    handler.handleWebMessage(first);
    handler.handleWebMessage(second);
    QTRY_COMPARE(rig.sheets.openCount(), 2);

    rig.choose(0, Choice::usb);
    QTRY_COMPARE(rig.usbJobs(), Jobs{receiptOf(first)});
    rig.sheets.opened.at(1)->choice = &rig.usbSink;
    rig.sheets.opened.at(1)->open = false;
    QTRY_COMPARE(rig.usbJobs(), (Jobs{receiptOf(first), receiptOf(second)}));
    QVERIFY(rig.failures.isEmpty());
}

void HomeScreenTest::screenRemovedWhileTheSheetIsOpen() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    PrintLog log(dir.path());
    Rig rig;
    rig.printService.setPrintLog(&log);
    auto printing = rig.post(order(QStringLiteral("Caspian Grill")));
    auto failing = rig.post(order(unprintable));
    QTRY_COMPARE(rig.sheets.openCount(), 2);
    QPointer<HomeScreenState> screen = rig.screen.get();
    rig.screen.reset();
    QVERIFY(!screen);

    // After the sheet the run goes on: the receipt still prints, but a failure shows nothing.
    rig.choose(0, Choice::usb);
    rig.sheets.opened.at(1)->choice = &rig.usbSink;
    rig.sheets.opened.at(1)->open = false;
    QTRY_VERIFY(printing->done && failing->done);
    QVERIFY(!printing->error && !failing->error);
    QCOMPARE(rig.usbJobs(), Jobs{receiptOf(order(QStringLiteral("Caspian Grill")))});
    // The failing run did fail, with no screen left to tell: only its log line says so.
    QFile file(log.filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY2(text.contains(QStringLiteral(
                 " usb \"Kitchen\" 0 bytes failed: Code Page 'CP866' isn't defined for this profile")),
             qPrintable(text));
}

// The sheet opens only while the screen is still shown: a run that needs a printer after its
// screen has gone drops the message without a word.
void HomeScreenTest::noSheetOnceTheScreenIsGone_data() {
    QTest::addColumn<bool>("screenRemoved");
    QTest::newRow("screen shown") << false;
    QTest::newRow("screen gone") << true;
}

void HomeScreenTest::noSheetOnceTheScreenIsGone() {
    QFETCH(bool, screenRemoved);
    Rig rig;
    SlowToAnswerPrinter slow;
    PrintService printService({&slow});
    auto screen = std::make_unique<HomeScreenState>(
        QUrl(QStringLiteral("https://pos.example.com")), printService, rig.bluetooth,
        [&rig](QQuickItem*) { return rig.sheets.show(); });
    auto run = startTask(screen->_onPrintMessage(order(QStringLiteral("Caspian Grill"))));
    QVERIFY(!run->done);  // still asking the printer
    if (screenRemoved)
        screen.reset();
    slow.answer = true;

    if (screenRemoved) {
        QTRY_VERIFY(run->done);
        QVERIFY(!run->error);
        QCOMPARE(rig.sheets.opened.size(), 0);
    } else {
        QTRY_COMPARE(rig.sheets.openCount(), 1);
        rig.choose(0, Choice::none);
        QTRY_VERIFY(run->done);
    }
    QVERIFY(rig.usbJobs().isEmpty() && rig.bluetoothWrites().isEmpty());
}

// A receipt that comes out empty ends the print quietly: nothing sent, no dialog, no log line.
void HomeScreenTest::emptyReceiptStopsSilently() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    PrintLog log(dir.path());
    Rig rig;
    rig.selectUsb();
    PrintService printService({&rig.usbSink, &rig.bluetoothSink},
                              [](const std::optional<Customer>&, const std::optional<Order>&) {
                                  return ReceiptBytes{};
                              });
    printService.setPrintLog(&log);
    HomeScreenState screen(QUrl(QStringLiteral("https://pos.example.com")), printService,
                           rig.bluetooth, [&rig](QQuickItem*) { return rig.sheets.show(); });
    QSignalSpy failures(&screen, &HomeScreenState::printFailed);

    auto run = startTask(screen._onPrintMessage(order(QStringLiteral("Caspian Grill"))));
    QTRY_VERIFY(run->done);
    QVERIFY(!run->error);
    QVERIFY(rig.usbJobs().isEmpty());
    QVERIFY(failures.isEmpty());
    QVERIFY(!QFile::exists(log.filePath()));
}

void HomeScreenTest::autoConnectStartsOnceWhenFirstShown() {
    Rig rig;
    rig.central->setAdvertisements({{0ms, bluetoothPrinter, QStringLiteral("Kitchen BLE")}});
    rig.screen->shown();
    rig.screen->shown();
    // The scan and the connect run on without anyone waiting; the printer ends up connected.
    QTRY_VERIFY_WITH_TIMEOUT(rig.run(rig.bluetooth.isConnected()), waitMs);
    QCOMPARE(rig.central->calls.count(QStringLiteral("startScan")), 1);
}

// The print log of the application, hooked into the handler: a line for each print, sent or
// failed, naming the transport and the printer, and nothing of the receipt's texts.
void HomeScreenTest::printLogHasALinePerPrintAndNoReceiptText() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    PrintLog log(dir.path());
    Rig rig;
    rig.printService.setPrintLog(&log);
    const QString delivery = QStringLiteral(
        R"({"receiptData":{"header":{"businessName":"Caspian Grill","receiptTitle":"Qəbz"},
        "items":[{"name":"Plov","quantity":"1","singlePrice":"9,00 ₼","totalPrice":"9,00 ₼"}],
        "footer":{"totalTitle":"Cəmi","totalValue":"9,00 ₼"}},
        "customerData":{"fullName":"Aygün Məmmədova","phoneNumber":"+994 50 555 12 34",
        "email":"aygun@example.az","fullAddress":"Nizami küçəsi 12","instructions":"Ring twice"}})");

    const auto print = [&rig](const QString& message) {
        auto run = rig.post(message);
        QTRY_VERIFY_WITH_TIMEOUT(run->done, waitMs);
    };
    rig.connectBluetooth();
    print(delivery);
    rig.central->writeFailure = QStringLiteral("link lost");
    print(delivery);
    rig.selectUsb();
    print(delivery);
    print(order(unprintable));
    print(QStringLiteral(R"({"receiptData":{"header":[]}})"));
    QCOMPARE(rig.usbJobs().size(), 1);
    QCOMPARE(rig.failures.size(), 3);

    QFile file(log.filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 5);
    const QString size = QString::number(receiptOf(delivery).size());
    const QStringList endings = {
        QStringLiteral(" bluetooth \"%1\" %2 bytes sent").arg(bluetoothPrinter, size),
        QStringLiteral(" bluetooth \"%1\" %2 bytes failed: ").arg(bluetoothPrinter, size),
        QStringLiteral(" usb \"Kitchen\" %1 bytes sent").arg(size),
        QStringLiteral(" usb \"Kitchen\" 0 bytes failed: ") + rig.failureTexts().at(1),
        QStringLiteral(" - - 0 bytes failed: ") + rig.failureTexts().at(2),
    };
    for (int i = 0; i < lines.size(); ++i) {
        QVERIFY2(lines[i].contains(endings[i]), qPrintable(lines[i]));
        QVERIFY2(QDateTime::fromString(lines[i].section(QLatin1Char(' '), 0, 0), Qt::ISODate)
                     .isValid(),
                 qPrintable(lines[i]));
    }
    QVERIFY2(lines[1].contains(rig.failureTexts().at(0)), qPrintable(lines[1]));
    for (const char* secret : {"Aygün", "Məmmədova", "555 12 34", "aygun@", "Nizami küçəsi",
                               "Ring twice", "Caspian", "Plov", "9,00"})
        QVERIFY2(!text.contains(QString::fromUtf8(secret)), secret);
}

void HomeScreenTest::receiptSinkTakesReceiptsInPlaceOfPrinters() {
    Rig rig;
    rig.selectUsb();
    ShownReceipts preview;
    rig.printService.setPreview(&preview);

    auto printing = rig.post(order(QStringLiteral("Caspian Grill")));
    QTRY_VERIFY(printing->done);
    QCOMPARE(preview.shown, Jobs{receiptOf(order(QStringLiteral("Caspian Grill")))});
    QVERIFY(rig.usbJobs().isEmpty());

    // No printer is needed: with none ready, no sheet opens either.
    Rig unready;
    unready.printService.setPreview(&preview);
    auto second = unready.post(order(QStringLiteral("Caspian Grill")));
    QTRY_VERIFY(second->done);
    QCOMPARE(preview.shown.size(), 2);
    QCOMPARE(unready.sheets.opened.size(), 0);

    // A receipt that cannot be composed still ends in the dialog.
    auto failing = unready.post(order(unprintable));
    QTRY_VERIFY(failing->done);
    QCOMPARE(preview.shown.size(), 2);
    QCOMPARE(unready.failures.size(), 1);
}

QTEST_GUILESS_MAIN(HomeScreenTest)
#include "home_screen_test.moc"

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
    QCOMPARE(rig.failureTexts(), QStringList{failure});
    QCOMPARE(rig.sheets.opened.size(), 0);
    QVERIFY(rig.usbJobs().isEmpty());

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
    Rig rig;
    rig.printService.setPrintLog(&log);
    const QString posing = QStringLiteral("Bar\u202EnehctiK");
    QVERIFY(rig.run(rig.usb.connect(UsbPrinter{posing, posing})));
    auto run = rig.post(order(QStringLiteral("Caspian Grill")));
    QTRY_VERIFY_WITH_TIMEOUT(run->done, waitMs);

    QCOMPARE(rig.spooler->jobs().size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(rig.spooler->jobs().front().printer), posing);
    QFile file(log.filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString line = QString::fromUtf8(file.readAll());
    QVERIFY2(line.contains(QStringLiteral(" usb \"Bar\u27E8U+202E\u27E9nehctiK\" ")),
             qPrintable(line));
}
