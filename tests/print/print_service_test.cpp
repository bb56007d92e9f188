// The print path: routing by role over the settings and the sheet's picks, copies, the preview,
// the failure texts, and receipts that wait for one sheet. Printers and the sheet are fakes.
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QElapsedTimer>
#include <QTimer>
#include <memory>

#include <QCoro/QCoroTimer>

#include "fake_printers.h"
#include "journal/journal.h"
#include "print/print_answer.h"
#include "print/print_error.h"
#include "print/print_service.h"
#include "print/printer_roles.h"
#include "receipt/order_parser.h"
#include "receipt/receipt_builder.h"
#include "settings/settings_file.h"
#include "scripted_sheets.h"
#include "task_outcome.h"

using namespace printchannel;
using namespace printchannel::fakes;
using namespace std::chrono_literals;

namespace {

// An order; `printer` is spliced in as the message's "printer" value when given.
QString order(const QString& number, const QString& printer = {}) {
    // The raw string leaves the outer object open: the number goes in as orderNoValue through %1,
    // and the closing brace is added below after any printer value.
    QString message = QStringLiteral(R"({"receiptData":{"header":{"businessName":"Caspian Grill",
        "orderNoTitle":"Order","orderNoValue":"%1"},"items":[{"name":"Plov","quantity":"1"}],
        "footer":{"totalValue":"9,00 ₼"}})")
                          .arg(number);
    // The printer value is spliced in raw, so it must itself be JSON, such as {"role":"kitchen"};
    // an empty one leaves the key out.
    if (!printer.isEmpty())
        message += QStringLiteral(R"(,"printer":)") + printer;
    return message + QLatin1Char('}');
}

// Copies the composed bytes into a QByteArray so they compare with what the fake printers
// received.
QByteArray bytesOf(const ReceiptBytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// Composes the receipt the service is expected to send by parsing the same message and building on
// the named built-in profile; the tests compare the printers' bytes with this.
QByteArray receiptOf(const QString& message, const char* profile = "default") {
    const auto [customer, parsed] = parseOrderFromJsMessage(message.toStdString());
    return bytesOf(buildReceipt(customer, parsed, PrinterProfiles::builtIn().find(profile)));
}

// "role=printer" lines of [printers], or "profiles/role=profile" lines of another section.
Settings settingsOf(const QStringList& lines) {
    // Trace: "profiles/kitchen=58mm-auto" gives section "profiles", key "kitchen", value
    // "58mm-auto"; "receipt=spooler:Counter" gives section "printers". The value is everything
    // after the first '=', so colons in it stay.
    std::vector<SettingsValue> values;
    for (const QString& line : lines) {
        const QString key = line.section(QLatin1Char('='), 0, 0);
        const QString section =
            key.contains(QLatin1Char('/')) ? key.section(QLatin1Char('/'), 0, 0)
                                           : QStringLiteral("printers");
        values.push_back({section.toStdString(), key.section(QLatin1Char('/'), -1).toStdString(),
                          line.section(QLatin1Char('='), 1).toStdString()});
    }
    // "test.conf" is the file name the settings give in their error texts, as the routing rows
    // expect.
    return settingsFromValues("test.conf", values);
}

// Fake printers, the roles over the settings, the service over both, the scripted sheets and an
// optional journal. Members are built in declaration order, so printers and roles exist when the
// service is given references to them.
struct Rig {
    FakePrinters printers;
    PrinterRoles roles;
    PrintService service;
    ScriptedSheets sheets;
    std::unique_ptr<Journal> journal;
    QList<PrinterOutage> outages;         // what staff were told, in order
    QList<InterruptedPrint> interrupted;  // what staff were asked

    explicit Rig(Settings settings = {}, QString file = {})
        : roles(std::move(settings), std::move(file)), service(roles, printers) {
        // Every sheet the service asks for goes to the scripted sheets, which record it and wait
        // for the test to answer.
        service.setChooser([this](QString role) { return sheets.show(role); });
        // A short retry interval keeps the tests whose receipts wait for a printer to come back
        // quick.
        service.setRetryInterval(20ms);
        service.setOutageObserver([this](const PrinterOutage& outage) { outages << outage; });
        service.setInterruptedObserver(
            [this](const InterruptedPrint& print) { interrupted << print; });
    }
    // Every print written down in the journal at `path` from now on.
    void keepJournal(const QString& path) {
        // Only the journal of the open result is kept; the Rig owns it and the service gets a raw
        // pointer.
        journal = Journal::open(path.toStdString()).journal;
        service.setJournal(journal.get());
    }
    auto post(const QString& message, const QString& pageId = {}) {
        // Starts the print coroutine and returns its outcome, which the tests poll through done,
        // error and value.
        return startTask(service.print(message, pageId));
    }
    // The journal's jobs, oldest first, as "ORDER STATE PRINTER".
    QStringList jobs() const {
        QStringList lines;
        // The prepend turns the journal's order into oldest first, as the tests' expected lists
        // are written.
        for (const PrintJob& job : journal->recent(100))
            lines.prepend(QString::fromStdString(job.order + " " +
                                                 std::string(jobStateName(job.state)) + " " +
                                                 job.printer));
        return lines;
    }
};

// Waiting counts of the outages that staff were told of, in order.
QList<int> waitingCounts(const QList<PrinterOutage>& outages) {
    // One count per observer call, so a note brought up to date shows as a growing list such as 1,
    // 2, 3.
    QList<int> counts;
    for (const PrinterOutage& outage : outages)
        counts << outage.waiting;
    return counts;
}

}  // namespace

class PrintServiceTest : public QObject {
    Q_OBJECT

private slots:
    void routing_data();
    void routing();
    void theConnectedBluetoothPrinterIsKeptOnceItPrinted();
    void copiesPrintTheReceiptThatManyTimes();
    void previewTakesEveryReceiptWithoutAPrinter();
    void eachRoleComposesOnItsProfile();
    void aFailedPrintKeepsItsPrinterAndCanBeSentToAnother();
    void messagesWaitForTheOneOpenSheetAndPrintInPostedOrder();
    void closingTheSheetFailsEveryWaitingMessageWithALogLine();
    void picksOutlastARestart();
    void aPrintThatOutlivesItsServiceTouchesNothing();
    void whatTheReceiptLeavesOutIsSaidInTheLog();
    void theDrawerPulseFollowsTheLastCopyAndAMissingBuzzerIsLogged();
    void theDrawerOpensAsAJobOfItsOwnWhileReceiptsAreHeld();
    void followingTellsEachRoleOfEveryChangeAndAnswersPrintersFromIt();
    void aPrinterIsReadAtMostOnceAtATime();
    void followingLeavesAPrinterAloneWhileItTakesAReceipt();
    void printerStatesOfEveryRoleWithinTheBound();
    void heldReceiptsPrintOnceInPostedOrderWhenThePrinterIsBack();
    void aHeldReceiptFailsWhenItsHoldTimeRunsOut();
    void staffCancelOrMoveTheWaitingReceipts();
    void onePageIdPrintsOnceAndAnswersEveryAsk();
    void aReceiptWaitingAtItsPrinterIsTakenBackBeforeItGoesElsewhere();
    void unfinishedJobsGoOnAfterARestartAndInterruptedOnesAreAskedFor();
};

void PrintServiceTest::routing_data() {
    QTest::addColumn<QStringList>("settings");      // [printers] lines
    QTest::addColumn<QString>("connected");         // a connected Bluetooth printer, if any
    QTest::addColumn<QString>("printer");           // the message's "printer" value
    QTest::addColumn<QString>("pick");              // the sheet's answer; "-" closes it
    QTest::addColumn<QString>("sheetRole");         // the role a sheet asked for; empty: none
    QTest::addColumn<QString>("printedOn");         // empty: nothing printed
    QTest::addColumn<QString>("failure");           // a part of the failure; empty: none

    // Two mapped roles; the rows using it test a mapped role, the receipt role by default, and a
    // role that is not mapped.
    const QStringList restaurant = {"receipt=spooler:Counter", "kitchen=spooler:Kitchen"};
    QTest::newRow("mapped role")
        << restaurant << "" << R"({"role":"kitchen"})" << "" << "" << "spooler:Kitchen" << "";
    // With no printer key the receipt role is meant, and its mapping wins over the connected
    // Bluetooth printer.
    QTest::newRow("no printer key: the receipt role")
        << restaurant << "bluetooth:AA" << "" << "" << "" << "spooler:Counter" << "";
    // A reference without a kind is taken as a spooler queue.
    QTest::newRow("a queue's name alone is a spooler queue")
        << QStringList{"receipt=Counter"} << "" << "" << "" << "" << "spooler:Counter" << "";
    QTest::newRow("receipt unmapped: the connected Bluetooth printer")
        << QStringList{} << "bluetooth:AA" << "" << "" << "" << "bluetooth:AA" << "";
    // With no mapping and no connected printer, a sheet for the receipt role opens and its pick
    // prints.
    QTest::newRow("receipt unmapped, nothing connected: the sheet")
        << QStringList{} << "" << "" << "spooler:Bar" << "receipt" << "spooler:Bar" << "";
    QTest::newRow("unmapped role asks even with Bluetooth connected")
        << restaurant << "bluetooth:AA" << R"({"role":"bar"})" << "network:10.0.0.5"
        << "bar" << "network:10.0.0.5" << "";
    // A closed sheet ends the print with no error and no failure text.
    QTest::newRow("sheet closed: nothing printed, nothing said")
        << QStringList{} << "" << R"({"role":"bar"})" << "-" << "bar" << "" << "";
    // An unknown printer kind fails only prints for that role, with the order number and the
    // file's error in the text.
    QTest::newRow("bad reference of the role")
        << QStringList{"receipt=spooler:Counter", "kitchen=fax:1"} << "" << R"({"role":"kitchen"})"
        << "" << "" << ""
        << R"(Order 17: The settings file "test.conf" has an error: printers/kitchen: unknown printer kind "fax")";
    QTest::newRow("bad reference of another role touches nothing here")
        << QStringList{"receipt=spooler:Counter", "kitchen=fax:1"} << "" << "" << "" << ""
        << "spooler:Counter" << "";
    // A role name with an upper-case letter fails every print, even one for a correctly mapped
    // role.
    QTest::newRow("bad role name touches every print")
        << QStringList{"receipt=spooler:Counter", "Kitchen=spooler:K"} << "" << "" << "" << ""
        << "" << R"(printers/Kitchen: "Kitchen" is not a role name)";
    // Copies outside 1 to 10 fail on the message itself, before any printer is chosen or a sheet
    // opened.
    QTest::newRow("wrong printer value fails before any printer")
        << restaurant << "" << R"({"copies":0})" << "" << "" << ""
        << "printer.copies: expected 1 to 10, got 0";
}

void PrintServiceTest::routing() {
    QFETCH(QStringList, settings);
    QFETCH(QString, connected);
    QFETCH(QString, printer);
    QFETCH(QString, pick);
    QFETCH(QString, sheetRole);
    QFETCH(QString, printedOn);
    QFETCH(QString, failure);

    Rig rig(settingsOf(settings));
    // The fake reports this Bluetooth printer as connected, the fallback of an unmapped receipt
    // role.
    if (!connected.isEmpty())
        rig.printers.connected = parsePrinterReference(connected.toStdString());
    const QString message = order(QStringLiteral("17"), printer);
    auto run = rig.post(message);
    // The sheet is answered only after it has opened; "-" answers with no pick, as closing the
    // sheet does.
    if (!sheetRole.isEmpty()) {
        QTRY_COMPARE(rig.sheets.opened.size(), 1);
        QCOMPARE(rig.sheets.opened.front()->role, sheetRole);
        rig.sheets.answer(0, pick == QLatin1String("-") ? std::nullopt
                                                        : std::optional(pick.toStdString()));
    }
    QTRY_VERIFY(run->done);
    // Checked after the run ends, so a second sheet opened late would still be caught.
    QCOMPARE(rig.sheets.opened.size(), sheetRole.isEmpty() ? 0 : 1);

    // At most one printer may hold exactly one receipt, equal to what receiptOf builds; an empty
    // map means nothing was sent anywhere.
    std::map<std::string, QList<QByteArray>> expected;
    if (!printedOn.isEmpty())
        expected[printedOn.toStdString()] = {receiptOf(message)};
    QCOMPARE(rig.printers.received(), expected);
    if (failure.isEmpty()) {
        QVERIFY2(!run->error, run->errorText().c_str());
        // On success the outcome names the printer in the reference form of printedOn.
        QCOMPARE(run->value->printer, printedOn);
    } else {
        // The failure need only contain the expected part, since the full text holds more, such as
        // the order number.
        QVERIFY2(QString::fromStdString(run->errorText()).contains(failure),
                 run->errorText().c_str());
    }
    // A pick is remembered for its role; a closed sheet remembers nothing.
    if (!sheetRole.isEmpty()) {
        const auto remembered = rig.roles.printers().find(sheetRole.toStdString());
        // The role has a printer among the roles' printers exactly when the sheet returned a pick.
        QCOMPARE(remembered != rig.roles.printers().end(), pick != QLatin1String("-"));
    }
}

// The receipt role's fallback, once it has printed, is that role's printer: the next start
// connects it and no look-alike. A failed print keeps nothing.
void PrintServiceTest::theConnectedBluetoothPrinterIsKeptOnceItPrinted() {
    // The kitchen's Bluetooth printer is the remembered one while the receipt role has none.
    Rig rig(settingsOf({"kitchen=bluetooth:BB"}));
    QCOMPARE(rig.service.rememberedBluetoothPrinter(), std::optional(QStringLiteral("BB")));
    rig.printers.connected = parsePrinterReference("bluetooth:AA");
    // The connected printer is the receipt role's fallback; its failure must not map the role.
    rig.printers.sink("bluetooth:AA").failure = "link lost";
    auto failed = rig.post(order(QStringLiteral("1")));
    QTRY_VERIFY(failed->done);
    QVERIFY(failed->error);
    // The failed print leaves the receipt role unmapped.
    QVERIFY(!rig.roles.printers().contains("receipt"));

    rig.printers.sink("bluetooth:AA").failure.reset();
    auto printed = rig.post(order(QStringLiteral("2")));
    QTRY_VERIFY(printed->done);
    QVERIFY2(!printed->error, printed->errorText().c_str());
    // After a print that succeeds on the fallback, the receipt role is mapped to it, so the
    // remembered printer switches from the kitchen's BB to AA.
    QCOMPARE(rig.roles.printers().at("receipt").text(), "bluetooth:AA");
    // The receipt role's printer comes first.
    QCOMPARE(rig.service.rememberedBluetoothPrinter(), std::optional(QStringLiteral("AA")));
}

void PrintServiceTest::copiesPrintTheReceiptThatManyTimes() {
    Rig rig(settingsOf({"receipt=spooler:Counter"}));
    const QString message = order(QStringLiteral("5"), QStringLiteral(R"({"copies":3})"));
    auto run = rig.post(message);
    QTRY_VERIFY(run->done);
    // The outcome reports the copies asked for.
    QCOMPARE(run->value->copies, 3);
    const QByteArray one = receiptOf(message);
    // The three copies arrive at the sink as one job: a single received entry holding the receipt
    // three times in a row.
    QCOMPARE(rig.printers.sink("spooler:Counter").received, QList<QByteArray>{one + one + one});
}

void PrintServiceTest::previewTakesEveryReceiptWithoutAPrinter() {
    // The bar role has only a profile and no printer, so the preview must not need a sheet.
    Rig rig(settingsOf({"profiles/bar=58mm"}));
    QList<QByteArray> previewed;
    std::string previewProfile;
    // With a preview set, the bytes go to it rather than to a printer, along with the profile they
    // were composed on.
    rig.service.setPreview([&](const ReceiptBytes& bytes, const PrinterProfile& profile) {
        previewed << bytesOf(bytes);
        previewProfile = profile.name();
    });
    const QString message = order(QStringLiteral("8"), QStringLiteral(R"({"role":"bar"})"));
    auto run = rig.post(message);
    QTRY_VERIFY(run->done);
    QVERIFY(run->value->status == PrintOutcome::Status::previewed);
    // Drawn on the role's paper, as its printer would print it.
    QCOMPARE(previewed, QList<QByteArray>{receiptOf(message, "58mm")});
    QCOMPARE(previewProfile, "58mm");
    // The unmapped bar role opened no sheet.
    QVERIFY(rig.sheets.opened.isEmpty());
    QVERIFY(rig.printers.received().empty());
}

void PrintServiceTest::eachRoleComposesOnItsProfile() {
    // Three roles: kitchen on a known profile, bar on a profile that does not exist, receipt on
    // the default.
    Rig rig(settingsOf({"kitchen=spooler:Kitchen", "bar=spooler:Bar", "receipt=spooler:Counter",
                        "profiles/kitchen=58mm-auto", "profiles/bar=nosuch"}));
    const QString kitchen = order(QStringLiteral("1"), QStringLiteral(R"({"role":"kitchen"})"));
    const QString bar = order(QStringLiteral("2"), QStringLiteral(R"({"role":"bar"})"));
    const QString receipt = order(QStringLiteral("3"));
    // All three are posted before any is awaited; each fails or prints on its own.
    auto kitchenRun = rig.post(kitchen);
    auto barRun = rig.post(bar);
    auto receiptRun = rig.post(receipt);
    QTRY_VERIFY(kitchenRun->done && barRun->done && receiptRun->done);

    QCOMPARE(rig.printers.sink("spooler:Kitchen").received,
             QList<QByteArray>{receiptOf(kitchen, "58mm-auto")});
    QCOMPARE(rig.printers.sink("spooler:Counter").received, QList<QByteArray>{receiptOf(receipt)});
    // The unknown profile fails its own role's print, naming the key, and prints nothing there.
    QVERIFY(!barRun->value);
    QVERIFY2(barRun->errorText().find("profiles/bar: There is no printer profile 'nosuch'") !=
                 std::string::npos,
             barRun->errorText().c_str());
    // The Bar queue received nothing.
    QVERIFY(rig.printers.sink("spooler:Bar").received.isEmpty());
}

void PrintServiceTest::aFailedPrintKeepsItsPrinterAndCanBeSentToAnother() {
    QTemporaryDir dir;
    // The log writes into the temporary folder, so its file can be read back below.
    PrintLog log(dir.path());
    Rig rig(settingsOf({"kitchen=spooler:Kitchen"}));
    rig.service.setPrintLog(&log);
    // The sink fails with this text; the service puts the order number in front of it.
    rig.printers.sink("spooler:Kitchen").failure = "Printer \"Kitchen\" is stopped: paused.";
    const QString message = order(QStringLiteral("2317"), QStringLiteral(R"({"role":"kitchen"})"));

    auto failed = rig.post(message);
    QTRY_VERIFY(failed->done);
    QCOMPARE(failed->errorText(), "Order 2317: Printer \"Kitchen\" is stopped: paused.");
    // A failure of another exception type would escape the catch and fail the test; a
    // ReceiptPrintError must name the kitchen role.
    try {
        std::rethrow_exception(failed->error);
    } catch (const ReceiptPrintError& error) {
        QCOMPARE(error.role(), QStringLiteral("kitchen"));
    }
    // The printer is kept: it may be back for the next receipt.
    QCOMPARE(rig.roles.printerFor(QStringLiteral("kitchen"))->text(), "spooler:Kitchen");

    // "Choose another printer": the sheet for the role, the receipt on the pick; the role keeps
    // its printer unless staff say "Use this printer from now on".
    auto again = startTask(rig.service.printOnChoice(message));
    // printOnChoice opens the sheet for the message's role and prints on the pick.
    QTRY_COMPARE(rig.sheets.opened.size(), 1);
    QCOMPARE(rig.sheets.opened.front()->role, QStringLiteral("kitchen"));
    rig.sheets.answer(0, "spooler:Bar");
    QTRY_VERIFY(again->done);
    QVERIFY2(!again->error, again->errorText().c_str());
    QCOMPARE(rig.printers.sink("spooler:Bar").received, QList<QByteArray>{receiptOf(message)});
    // Without the flag the kitchen role keeps its printer.
    QCOMPARE(rig.roles.printerFor(QStringLiteral("kitchen"))->text(), "spooler:Kitchen");

    // The second argument true makes the pick the role's printer from now on, as the check below
    // shows.
    auto forRole = startTask(rig.service.printOnChoice(message, true));
    QTRY_COMPARE(rig.sheets.opened.size(), 2);
    rig.sheets.answer(1, "spooler:Bar");
    QTRY_VERIFY(forRole->done);
    QCOMPARE(rig.roles.printerFor(QStringLiteral("kitchen"))->text(), "spooler:Bar");

    QFile file(log.filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    // Three lines: the failure, the print on Bar, and the print on Bar for the role; the first two
    // are checked here.
    QCOMPARE(lines.size(), 3);
    // The byte count is that of the one receipt the message composes.
    QVERIFY2(lines[0].contains(QStringLiteral(
                 " spooler \"Kitchen\" %1 bytes failed: Order 2317: Printer \"Kitchen\" is stopped")
                                   .arg(receiptOf(message).size())),
             qPrintable(lines[0]));
    QVERIFY2(lines[1].endsWith(QStringLiteral(" spooler \"Bar\" %1 bytes sent")
                                   .arg(receiptOf(message).size())),
             qPrintable(lines[1]));
}

void PrintServiceTest::messagesWaitForTheOneOpenSheetAndPrintInPostedOrder() {
    // Only the kitchen is mapped, so the four receipt-role messages all need a sheet.
    Rig rig(settingsOf({"kitchen=spooler:Kitchen"}));
    QList<QString> messages;
    QList<std::shared_ptr<TaskOutcome<PrintOutcome>>> runs;
    // Posted one after another without waiting; the first opens the receipt role's sheet and the
    // others wait on it.
    for (int i = 0; i < 4; ++i) {
        messages << order(QString::number(i));
        runs << rig.post(messages.back());
    }
    // A kitchen ticket meanwhile does not wait for the receipt role's sheet.
    const QString ticket = order(QStringLiteral("K"), QStringLiteral(R"({"role":"kitchen"})"));
    auto kitchen = rig.post(ticket);
    QTRY_VERIFY(kitchen->done);
    // The kitchen ticket printed while the receipt role's sheet was still open.
    QCOMPARE(rig.printers.sink("spooler:Kitchen").received, QList<QByteArray>{receiptOf(ticket)});

    // And a message of another unmapped role waits until the first sheet has closed.
    const QString bar = order(QStringLiteral("B"), QStringLiteral(R"({"role":"bar"})"));
    auto barRun = rig.post(bar);
    // Fifty milliseconds give a second sheet time to show if the bar message did not wait; still
    // one sheet is open.
    QTest::qWait(50);
    QCOMPARE(rig.sheets.opened.size(), 1);
    // One pick serves all four waiting messages, which then print on it in the order they were
    // posted.
    rig.sheets.answer(0, "spooler:Counter");
    for (const auto& run : runs) {
        QTRY_VERIFY(run->done);
        QVERIFY2(!run->error, run->errorText().c_str());
        QVERIFY(run->value->status == PrintOutcome::Status::printed);
        QCOMPARE(run->value->printer, QStringLiteral("spooler:Counter"));
    }
    QList<QByteArray> expected;
    for (const QString& message : messages)
        expected << receiptOf(message);
    QCOMPARE(rig.printers.sink("spooler:Counter").received, expected);

    // Only once the first sheet is answered does the bar message open its own sheet.
    QTRY_COMPARE(rig.sheets.opened.size(), 2);
    QCOMPARE(rig.sheets.opened.at(1)->role, QStringLiteral("bar"));
    rig.sheets.answer(1, "spooler:Bar");
    QTRY_VERIFY(barRun->done);
    QCOMPARE(rig.printers.sink("spooler:Bar").received, QList<QByteArray>{receiptOf(bar)});
}

void PrintServiceTest::closingTheSheetFailsEveryWaitingMessageWithALogLine() {
    QTemporaryDir dir;
    PrintLog log(dir.path());
    // No settings and no connected printer: the receipt role has no printer, so a sheet opens.
    Rig rig;
    rig.service.setPrintLog(&log);
    auto first = rig.post(order(QStringLiteral("1")));
    auto second = rig.post(order(QStringLiteral("2")));
    QTRY_COMPARE(rig.sheets.opened.size(), 1);
    // Closing the sheet ends both waiting prints as noPrinter without an error, and no second
    // sheet opens for the second print.
    rig.sheets.answer(0, std::nullopt);
    QTRY_VERIFY(first->done && second->done);
    for (const auto& run : {first, second}) {
        QVERIFY(!run->error);
        QVERIFY(run->value->status == PrintOutcome::Status::noPrinter);
    }
    QCOMPARE(rig.sheets.opened.size(), 1);
    QFile file(log.filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    // One failure line per message, each with "-" for kind and name and 0 bytes.
    QCOMPARE(lines.size(), 2);
    for (const QString& line : lines)
        QVERIFY2(line.endsWith(QStringLiteral(" - - 0 bytes failed: No printer was chosen.")),
                 qPrintable(line));
}

void PrintServiceTest::picksOutlastARestart() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("printchannel.conf"));
    {
        QFile written(file);
        QVERIFY(written.open(QIODevice::WriteOnly));
        // Besides a receipt mapping the file holds keys the roles do not use, to check that
        // writing the pick keeps them.
        written.write("[General]\nurl=https://pos.example.com/\nkeep=me\n"
                      "[printers]\nreceipt=spooler:Counter\n");
    }
    {
        // The inner scope destroys this Rig, as a restart would, before the file is read again.
        Rig rig(readSettingsFile(file.toStdString()), file);
        auto run = rig.post(order(QStringLiteral("1"), QStringLiteral(R"({"role":"bar"})")));
        QTRY_COMPARE(rig.sheets.opened.size(), 1);
        // The pick for the unmapped bar role is written into the file given to the roles.
        rig.sheets.answer(0, "spooler:Counter");
        QTRY_VERIFY(run->done);
    }
    // The next start reads the pick, and the file keeps what it held.
    Rig restarted(readSettingsFile(file.toStdString()), file);
    auto run = restarted.post(order(QStringLiteral("2"), QStringLiteral(R"({"role":"bar"})")));
    QTRY_VERIFY(run->done);
    // The restarted service finds bar mapped and opens no sheet.
    QVERIFY(restarted.sheets.opened.isEmpty());
    // One receipt on Counter, the printer picked before the restart.
    QCOMPARE(restarted.printers.sink("spooler:Counter").received.size(), 1);
    const Settings settings = readSettingsFile(file.toStdString());
    QCOMPARE(settings.url.value_or(""), "https://pos.example.com/");
    // The rewritten file reads back with no problems.
    QVERIFY(settings.problems.empty());
    // Two printers now: receipt from the file and bar from the pick.
    QCOMPARE(settings.printers.size(), std::size_t(2));
}

void PrintServiceTest::whatTheReceiptLeavesOutIsSaidInTheLog() {
    // A composer for a printer that prints QR codes, given a text too long for one.
    static const PrinterProfile qrProfile = PrinterProfile::fromJson(
        R"({"profiles": {"qr": {"qr": "native", "codePages": {"17": "CP866"}}}})", "qr");
    QTemporaryDir dir;
    PrintLog log(dir.path());
    FakePrinters printers;
    PrinterRoles roles(settingsOf({"receipt=spooler:Counter"}), {});
    // The composer handed to the service ignores the role's profile and builds on qrProfile, with
    // the extras the service passes it.
    PrintService service(roles, printers,
                         [](const auto& customer, const auto& order, const PrinterProfile&,
                            const ReceiptExtras& extras) {
                             return buildReceipt(customer, order, qrProfile, extras);
                         });
    service.setPrintLog(&log);
    const QString plain = order(QStringLiteral("5"));
    QString message = plain;
    // The QR field with 701 'x' goes right before "footer", with its own trailing comma, so the
    // JSON stays valid.
    message.insert(message.indexOf(QStringLiteral("\"footer\"")),
                   QStringLiteral(R"("qrCode":"%1",)").arg(QString(701, QLatin1Char('x'))));

    auto run = startTask(service.print(message));
    QTRY_VERIFY(run->done);
    QVERIFY2(!run->error, run->errorText().c_str());
    // The receipt prints without it.
    QCOMPARE(printers.sink("spooler:Counter").received, QList<QByteArray>{receiptOf(plain)});
    QFile file(log.filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // trimmed drops the newline, so endsWith checks the end of the one line.
    const QString line = QString::fromUtf8(file.readAll()).trimmed();
    // Trace: 701 bytes is one more than the limit of 700, so the code is left out and the reason
    // goes into the line's note.
    QVERIFY2(line.endsWith(QStringLiteral(
                 "bytes sent (The QR code is left out: its text has 701 bytes, more than 700)")),
             qPrintable(line));
}

void PrintServiceTest::theDrawerPulseFollowsTheLastCopyAndAMissingBuzzerIsLogged() {
    QTemporaryDir dir;
    PrintLog log(dir.path());
    Rig rig(settingsOf({"receipt=spooler:Counter"}));
    rig.service.setPrintLog(&log);
    // Two copies, the drawer and two beeps in one message.
    const QString message =
        order(QStringLiteral("8"), QStringLiteral(R"({"copies":2,"drawer":true,"beep":2})"));

    auto run = rig.post(message);
    QTRY_VERIFY(run->done);
    QVERIFY2(!run->error, run->errorText().c_str());
    // The drawer pulse follows the second copy once, not each copy; its five bytes are given with
    // their length because they hold a zero byte.
    const QByteArray expected =
        receiptOf(message) + receiptOf(message) + QByteArray("\x1Bp\x00\x32\x32", 5);
    QCOMPARE(rig.printers.sink("spooler:Counter").received, QList<QByteArray>{expected});
    QFile file(log.filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString line = QString::fromUtf8(file.readAll()).trimmed();
    // The logged size counts both copies and the pulse; the default profile has no buzzer, so the
    // beeps are dropped and noted.
    QVERIFY2(line.endsWith(QStringLiteral("%1 bytes sent (The beep is left out: the printer "
                                          "profile 'default' has no \"buzzer\")")
                               .arg(expected.size())),
             qPrintable(line));
}

// The drawer's pulse alone goes at once to a printer whose receipts wait for paper; a role whose
// profile has no drawer, a role without a printer and a name that is no role say so.
void PrintServiceTest::theDrawerOpensAsAJobOfItsOwnWhileReceiptsAreHeld() {
    QTemporaryDir dir;
    PrintLog log(dir.path());
    Rig rig(settingsOf(
        {"receipt=network:10.0.0.5", "kitchen=spooler:Kitchen", "profiles/kitchen=kitchen-80mm"}));
    rig.service.setPrintLog(&log);
    // The sink reports not ready with this failure text and state, so the receipt is held instead
    // of failing.
    FakePrinterSink& counter = rig.printers.sink("network:10.0.0.5");
    counter.notReady = {"Printer \"10.0.0.5\" is out of paper.", QStringLiteral("is out of paper")};
    auto held = rig.post(order(QStringLiteral("1")));
    // One receipt waits at the printer before the drawer is asked for.
    QTRY_COMPARE(waitingCounts(rig.outages), QList<int>{1});

    // The pulse goes out at once as its own job even though a receipt is held at the same printer.
    auto opened = startTask(rig.service.openDrawer(QStringLiteral("receipt")));
    QTRY_VERIFY(opened->done);
    QVERIFY2(!opened->error, opened->errorText().c_str());
    QVERIFY(opened->value->status == PrintOutcome::Status::printed);
    QCOMPARE(opened->value->printer, QStringLiteral("network:10.0.0.5"));
    QCOMPARE(counter.received, QList<QByteArray>{QByteArray("\x1Bp\x00\x32\x32", 5)});
    QVERIFY(!held->done);  // the receipt still waits for its paper

    // The kitchen profile has no drawer, so nothing is sent and the error says so.
    auto kitchen = startTask(rig.service.openDrawer(QStringLiteral("kitchen")));
    QTRY_VERIFY(kitchen->done);
    QCOMPARE(kitchen->errorText(),
             "The printer profile 'kitchen-80mm' has no \"drawer\": it "
             "cannot open a cash drawer");
    QVERIFY(rig.printers.sink("spooler:Kitchen").received.isEmpty());

    // A valid role with no printer gives noPrinter, not an error.
    auto none = startTask(rig.service.openDrawer(QStringLiteral("bar")));
    QTRY_VERIFY(none->done);
    QVERIFY(none->value && none->value->status == PrintOutcome::Status::noPrinter);
    // The upper-case letter makes "Bar" no role name, which is an error.
    auto notARole = startTask(rig.service.openDrawer(QStringLiteral("Bar")));
    QTRY_VERIFY(notARole->done);
    QCOMPARE(notARole->errorText(),
             "\"Bar\" is not a role name (lower-case letters, digits, - and _)");

    QFile file(log.filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    // Three lines: the pulse sent, the kitchen failure and the bar without a printer; the bad role
    // name writes none.
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines[0].endsWith(QStringLiteral(" network \"10.0.0.5\" 5 bytes sent (drawer pulse)")),
             qPrintable(lines[0]));
    QVERIFY2(lines[1].contains(
                 QStringLiteral("failed: drawer pulse: The printer profile 'kitchen-80mm'")),
             qPrintable(lines[1]));
    QVERIFY2(lines[2].contains(QStringLiteral("no printer serves the role \"bar\"")),
             qPrintable(lines[2]));
    // Making the printer ready frees the held receipt, so the test does not end with it pending.
    counter.notReady.reset();
    QTRY_VERIFY(held->done);
}

// The states that the observer heard, per role, as "STATE DRAWER".
QStringList toldOf(const QList<RolePrinterState>& told, const QString& role) {
    // One entry per time the observer heard the role; "-" when the printer gave no drawer reading.
    QStringList states;
    for (const RolePrinterState& state : told) {
        if (state.role == role)
            states << QString::fromLatin1(statusName(state.status).data()) + QLatin1Char(' ') +
                          (!state.drawerOpen   ? QStringLiteral("-")
                           : *state.drawerOpen ? QStringLiteral("open")
                                               : QStringLiteral("closed"));
    }
    return states;
}

// Each role's printer is read every interval; the observer hears a role's first state and then
// every change, and printers() answers from what the service follows without asking again.
void PrintServiceTest::followingTellsEachRoleOfEveryChangeAndAnswersPrintersFromIt() {
    Rig rig(settingsOf(
        {"receipt=network:10.0.0.5", "kitchen=spooler:Kitchen", "profiles/kitchen=kitchen-80mm"}));
    // Both printers start ready; only the network printer reports its drawer, as closed.
    rig.printers.statuses = {{"network:10.0.0.5", PrinterStatus::ready},
                             {"spooler:Kitchen", PrinterStatus::ready}};
    rig.printers.drawersHigh = {{"network:10.0.0.5", false}};
    QList<RolePrinterState> told;
    // Device printers are read every 60 ms and spooler queues every 40 ms, each reading bounded by
    // 500 ms.
    rig.service.followPrinters([&told](const RolePrinterState& state) { told << state; },
                               {.device = 60ms, .spooler = 40ms}, 500ms);
    // Each role is heard once on its first reading; the kitchen has no drawer reading.
    QTRY_COMPARE(toldOf(told, QStringLiteral("receipt")), QStringList{"ready closed"});
    QTRY_COMPARE(toldOf(told, QStringLiteral("kitchen")), QStringList{"ready -"});

    // A change of status alone is heard as a new state with the same drawer.
    rig.printers.statuses["network:10.0.0.5"] = PrinterStatus::paperOut;
    QTRY_COMPARE(toldOf(told, QStringLiteral("receipt")),
                 (QStringList{"ready closed", "paper-out closed"}));
    rig.printers.drawersHigh["network:10.0.0.5"] = true;
    // A drawer change alone is heard as well, with the status unchanged.
    QTRY_COMPARE(toldOf(told, QStringLiteral("receipt")).size(), 3);
    QCOMPARE(toldOf(told, QStringLiteral("receipt")).back(), QStringLiteral("paper-out open"));
    rig.printers.statuses["network:10.0.0.5"] = PrinterStatus::ready;
    QTRY_COMPARE(toldOf(told, QStringLiteral("receipt")).size(), 4);
    QCOMPARE(toldOf(told, QStringLiteral("receipt")).back(), QStringLiteral("ready open"));
    // Nothing changed for the kitchen: it was told once.
    QCOMPARE(toldOf(told, QStringLiteral("kitchen")), QStringList{"ready -"});

    // printers() while following answers from the last readings: a printer asked now would
    // miss the bound and be unknown.
    rig.printers.statusDelay = 2s;
    // A fresh read now takes 2 s, past the 500 ms bound, and would only then report offline.
    rig.printers.statuses["network:10.0.0.5"] = PrinterStatus::offline;
    // Answered from the last readings while following, so within the bound and with the last
    // state.
    auto reading = startTask(rig.service.printerStates(500ms));
    QTRY_VERIFY(reading->done);
    const std::vector<RolePrinterState>& states = *reading->value;
    // Two roles in the settings, two states.
    QCOMPARE(states.size(), std::size_t(2));
    // The states come in role-name order here: kitchen, then receipt.
    QCOMPARE(states[1].role, QStringLiteral("receipt"));
    QVERIFY(states[1].status == PrinterStatus::ready);
    // Ready with the drawer open are the readings from before the delay, neither offline nor
    // unknown.
    QCOMPARE(states[1].drawerOpen, std::optional<bool>(true));
}

// Callers that ask while a printer's state is being read share that one read.
void PrintServiceTest::aPrinterIsReadAtMostOnceAtATime() {
    Rig rig(settingsOf({"receipt=network:10.0.0.5"}));
    rig.printers.statuses = {{"network:10.0.0.5", PrinterStatus::coverOpen}};
    // Each read takes 100 ms, long enough for all forty calls to start while the first read is
    // under way.
    rig.printers.statusDelay = 100ms;
    QList<std::shared_ptr<TaskOutcome<std::vector<RolePrinterState>>>> reads;
    // Forty calls at once, each with a generous 2 s bound.
    for (int i = 0; i < 40; ++i)
        reads << startTask(rig.service.printerStates(2s));
    for (const auto& read : reads) {
        QTRY_VERIFY(read->done);
        // Every caller got the one read's result.
        QVERIFY(read->value->front().status == PrinterStatus::coverOpen);
    }
    // The fake records one ask per read: forty callers, one read.
    QCOMPARE(rig.printers.statusAsked, QStringList{"network:10.0.0.5"});
    // A later call reads afresh.
    auto again = startTask(rig.service.printerStates(2s));
    QTRY_VERIFY(again->done);
    // The second ask shows nothing is kept once the shared read has ended.
    QCOMPARE(rig.printers.statusAsked.size(), 2);
}

// A printer taking a receipt is not read meanwhile: its line belongs to the receipt.
void PrintServiceTest::followingLeavesAPrinterAloneWhileItTakesAReceipt() {
    Rig rig(settingsOf({"receipt=network:10.0.0.5"}));
    rig.printers.statuses = {{"network:10.0.0.5", PrinterStatus::ready}};
    FakePrinterSink& counter = rig.printers.sink("network:10.0.0.5");
    // The sink keeps the receipt under way until hold is cleared.
    counter.hold = true;
    auto run = rig.post(order(QStringLiteral("1")));
    // The receipt's bytes have reached the printer but its job has not ended.
    QTRY_COMPARE(counter.received.size(), 1);
    QList<RolePrinterState> told;
    rig.service.followPrinters([&told](const RolePrinterState& state) { told << state; },
                               {.device = 20ms, .spooler = 20ms}, 500ms);
    // At 20 ms intervals, 200 ms gives many chances to read; none may be made while the receipt
    // holds the printer.
    QTest::qWait(200);
    QVERIFY(rig.printers.statusAsked.isEmpty());
    counter.hold = false;
    QTRY_VERIFY(run->done);
    // Reading starts once the receipt is done, and the first state is heard as ready with no
    // drawer reading.
    QTRY_VERIFY(!rig.printers.statusAsked.isEmpty());
    QTRY_COMPARE(toldOf(told, QStringLiteral("receipt")), QStringList{"ready -"});
}

// Every role of the settings and each pick, by role name, with its printer's state read afresh
// each time; the printers are asked side by side, and one that answers after the bound is unknown.
void PrintServiceTest::printerStatesOfEveryRoleWithinTheBound() {
    Rig rig(settingsOf({"receipt=network:10.0.0.5", "kitchen=spooler:Kitchen",
                        "bar=bluetooth:AA:BB:CC:DD:EE:01"}));
    // A pick remembered for a role not in the settings; the fake has no status for its printer, so
    // it reads unknown.
    rig.roles.remember(QStringLiteral("terrace"), parsePrinterReference("spooler:Terrace"));
    rig.printers.statuses = {{"network:10.0.0.5", PrinterStatus::paperLow},
                             {"spooler:Kitchen", PrinterStatus::stopped},
                             {"bluetooth:AA:BB:CC:DD:EE:01", PrinterStatus::offline}};
    // Reads every role's state within the bound and writes each as "ROLE PRINTER STATUS".
    const auto read = [&rig](std::chrono::milliseconds bound) {
        auto reading = startTask(rig.service.printerStates(bound));
        // A failing QTRY macro returns from its function, so it runs inside a void lambda of its
        // own rather than in the one that must return a list.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(reading->done, 5000); }();
        QStringList lines;
        // value_or gives no lines if the read failed, so the comparison then fails on an empty
        // list.
        for (const RolePrinterState& state : reading->value.value_or(std::vector<RolePrinterState>{}))
            lines << state.role + QLatin1Char(' ') + state.printer + QLatin1Char(' ') +
                         QString::fromLatin1(statusName(state.status).data(),
                                             qsizetype(statusName(state.status).size()));
        return lines;
    };
    // Every role of the settings plus the pick, in role-name order, each with its fake status.
    QCOMPARE(read(1s), (QStringList{"bar bluetooth:AA:BB:CC:DD:EE:01 offline",
                                    "kitchen spooler:Kitchen stopped",
                                    "receipt network:10.0.0.5 paper-low",
                                    "terrace spooler:Terrace unknown"}));

    // Afresh: a printer back in order says so at the next call.
    rig.printers.statuses["spooler:Kitchen"] = PrinterStatus::ready;
    QVERIFY(read(1s).contains(QStringLiteral("kitchen spooler:Kitchen ready")));
    // Two asks for the kitchen, one per call: nothing is kept between calls.
    QCOMPARE(rig.printers.statusAsked.count(QStringLiteral("spooler:Kitchen")), 2);

    // Printers slower than the bound: each unknown, and the whole within about the bound.
    rig.printers.statusDelay = 3s;
    QElapsedTimer clock;
    clock.start();
    // Trace: four printers of 3 s each, read one after another, would take 12 s; read side by side
    // and cut at 200 ms, the whole stays well under 2 s.
    const QStringList late = read(200ms);
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    // Each printer that missed the bound is unknown.
    QCOMPARE(late, (QStringList{"bar bluetooth:AA:BB:CC:DD:EE:01 unknown",
                                "kitchen spooler:Kitchen unknown",
                                "receipt network:10.0.0.5 unknown",
                                "terrace spooler:Terrace unknown"}));
}

// The window goes while a print waits for its sheet; the sheet then closes with a pick. The print
// ends in a failure of its own and neither prints, remembers nor logs through the gone service.
void PrintServiceTest::aPrintThatOutlivesItsServiceTouchesNothing() {
    QTemporaryDir dir;
    PrintLog log(dir.path());
    FakePrinters printers;
    ScriptedSheets sheets;
    // Roles and service are held in unique_ptrs so they can be destroyed while prints still wait;
    // the sheets, printers and log outlive them.
    auto roles = std::make_unique<PrinterRoles>();
    auto service = std::make_unique<PrintService>(*roles, printers);
    // No settings are given, so bar has no printer and both prints need a sheet.
    service->setChooser([&sheets](QString role) { return sheets.show(role); });
    service->setPrintLog(&log);
    auto first = startTask(service->print(order(QStringLiteral("1"), QStringLiteral(R"({"role":"bar"})"))));
    auto second = startTask(service->print(order(QStringLiteral("2"), QStringLiteral(R"({"role":"bar"})"))));
    QTRY_COMPARE(sheets.opened.size(), 1);

    // The service goes before the roles it refers to.
    service.reset();
    roles.reset();
    // The sheet answers with a pick only after both are gone.
    sheets.answer(0, "spooler:Bar");
    QTRY_VERIFY(first->done && second->done);
    for (const auto* run : {first.get(), second.get()}) {
        // Both waiting prints end with the same text.
        QCOMPARE(run->errorText(), std::string("PrintChannel closed before the receipt was printed."));
        try {
            std::rethrow_exception(run->error);
        } catch (const PrintError& error) {
            QCOMPARE(PrintAnswer::of(error).code, PrintAnswerCode::canceled);  // what a page learns
        }
    }
    // Nothing was sent to any printer.
    QVERIFY(printers.received().empty());
    // The log file was never created, so nothing was written to it.
    QVERIFY(!QFile::exists(log.filePath()));
}

void PrintServiceTest::heldReceiptsPrintOnceInPostedOrderWhenThePrinterIsBack() {
    QTemporaryDir dir;
    Rig rig(settingsOf({"kitchen=network:10.0.0.5"}));
    // The journal records each job and its state, read back through jobs().
    rig.keepJournal(dir.filePath(QStringLiteral("journal.db")));
    FakePrinterSink& kitchen = rig.printers.sink("network:10.0.0.5");
    // Out of paper: receipts for this printer are held rather than failed.
    kitchen.notReady = {"Printer \"10.0.0.5\" is out of paper.", QStringLiteral("is out of paper")};

    QStringList messages;
    QList<std::shared_ptr<TaskOutcome<PrintOutcome>>> runs;
    for (int i = 1; i <= 3; ++i) {
        messages << order(QString::number(i), QStringLiteral(R"({"role":"kitchen"})"));
        runs << rig.post(messages.back());
    }
    // One note for the outage, brought up to date as tickets join it; nothing failed.
    QTRY_COMPARE(waitingCounts(rig.outages), (QList<int>{1, 2, 3}));
    // The note names the role and the state text given in notReady.
    QCOMPARE(rig.outages.back().role, QStringLiteral("kitchen"));
    QCOMPARE(rig.outages.back().state, QStringLiteral("is out of paper"));
    // refused counts the printer's refusals; reaching three shows the retries go on while the
    // tickets stay held.
    QTRY_VERIFY(kitchen.refused >= 3);  // the first in line keeps trying
    for (const auto& run : runs)
        QVERIFY(!run->done);
    // All three are recorded as held at their printer.
    QCOMPARE(rig.jobs(), (QStringList{"1 held network:10.0.0.5", "2 held network:10.0.0.5",
                                      "3 held network:10.0.0.5"}));
    QVERIFY(kitchen.received.isEmpty());

    // With the printer ready again the held tickets go out.
    kitchen.notReady.reset();
    for (const auto& run : runs) {
        QTRY_VERIFY(run->done);
        QVERIFY2(!run->error, run->errorText().c_str());
        QVERIFY(run->value->status == PrintOutcome::Status::printed);
    }
    QList<QByteArray> expected;
    for (const QString& message : messages)
        expected << receiptOf(message);
    // Each printed once, in the order posted.
    QCOMPARE(kitchen.received, expected);
    // The note's last update says nothing waits any more.
    QCOMPARE(rig.outages.back().waiting, 0);
    QCOMPARE(rig.jobs(), (QStringList{"1 printed network:10.0.0.5", "2 printed network:10.0.0.5",
                                      "3 printed network:10.0.0.5"}));
}

void PrintServiceTest::aHeldReceiptFailsWhenItsHoldTimeRunsOut() {
    QTemporaryDir dir;
    // Kitchen has a hold of 1 and bar of 0; both printers are made offline below.
    Rig rig(settingsOf({"kitchen=network:10.0.0.5", "bar=network:10.0.0.6", "hold/kitchen=1",
                        "hold/bar=0"}));
    rig.keepJournal(dir.filePath(QStringLiteral("journal.db")));
    for (const char* printer : {"network:10.0.0.5", "network:10.0.0.6"})
        rig.printers.sink(printer).notReady = {"Printer \"P\" is offline.",
                                               QStringLiteral("is offline")};

    // No hold at all: it fails at once, as before.
    auto bar = rig.post(order(QStringLiteral("B"), QStringLiteral(R"({"role":"bar"})")));
    QTRY_VERIFY(bar->done);
    QCOMPARE(bar->errorText(), "Order B: Printer \"P\" is offline.");

    QElapsedTimer clock;
    clock.start();
    auto kitchen = rig.post(order(QStringLiteral("K"), QStringLiteral(R"({"role":"kitchen"})")));
    // The longer timeout leaves room for the kitchen hold to run out.
    QTRY_VERIFY_WITH_TIMEOUT(kitchen->done, 5000);
    // The kitchen ticket waits through its hold, at least 900 ms here, before failing with the
    // printer's text.
    QVERIFY(clock.elapsed() >= 900);
    QCOMPARE(kitchen->errorText(), "Order K: Printer \"P\" is offline.");
    // Once the kitchen ticket has failed, the note says nothing waits.
    QCOMPARE(rig.outages.back().waiting, 0);
    // Both end failed in the journal, bar first since it failed first.
    QCOMPARE(rig.jobs(), (QStringList{"B failed network:10.0.0.6", "K failed network:10.0.0.5"}));
}

void PrintServiceTest::staffCancelOrMoveTheWaitingReceipts() {
    QTemporaryDir dir;
    Rig rig(settingsOf({"kitchen=network:10.0.0.5"}));
    rig.keepJournal(dir.filePath(QStringLiteral("journal.db")));
    FakePrinterSink& kitchen = rig.printers.sink("network:10.0.0.5");
    kitchen.notReady = {"Printer \"K\" has its cover open.", QStringLiteral("has its cover open")};
    // A kitchen ticket for the given number; called again later to build the expected bytes.
    const auto ticket = [](const char* number) {
        return order(QString::fromLatin1(number), QStringLiteral(R"({"role":"kitchen"})"));
    };

    auto first = rig.post(ticket("1"));
    QTRY_COMPARE(waitingCounts(rig.outages), QList<int>{1});
    // Canceling goes by the printer's reference and ends the receipt held there.
    rig.service.cancelHeld(QStringLiteral("network:10.0.0.5"));
    QTRY_VERIFY(first->done);
    try {
        std::rethrow_exception(first->error);
    } catch (const ReceiptPrintError& error) {
        // The failure of a canceled receipt says so.
        QVERIFY(error.canceled());
    }
    QCOMPARE(rig.outages.back().waiting, 0);

    // Moved: both go to the pick, in their order, once each; the role keeps its printer.
    auto second = rig.post(ticket("2"));
    auto third = rig.post(ticket("3"));
    // Both new tickets wait at the kitchen printer.
    QTRY_COMPARE(rig.outages.back().waiting, 2);
    // With false the pick takes only the held receipts; the kitchen role keeps its printer.
    auto moving = startTask(rig.service.moveHeld(QStringLiteral("network:10.0.0.5"), false));
    // One sheet serves both moved receipts.
    QTRY_COMPARE(rig.sheets.opened.size(), 1);
    rig.sheets.answer(0, "spooler:Bar");
    QTRY_VERIFY(second->done && third->done && moving->done);
    // The moved receipt's outcome names its new printer.
    QCOMPARE(second->value->printer, QStringLiteral("spooler:Bar"));
    QCOMPARE(rig.printers.sink("spooler:Bar").received,
             (QList<QByteArray>{receiptOf(ticket("2")), receiptOf(ticket("3"))}));
    // Nothing reached the kitchen printer, which was never ready.
    QVERIFY(kitchen.received.isEmpty());
    QCOMPARE(rig.roles.printerFor(QStringLiteral("kitchen"))->text(), "network:10.0.0.5");
    // The canceled ticket stays canceled; the moved ones are recorded on their new printer.
    QCOMPARE(rig.jobs(), (QStringList{"1 canceled network:10.0.0.5", "2 printed spooler:Bar",
                                      "3 printed spooler:Bar"}));

    // "Use this printer from now on" moves the role too.
    auto fourth = rig.post(ticket("4"));
    QTRY_COMPARE(rig.outages.back().waiting, 1);
    // With true the kitchen role is mapped to the pick as well.
    rig.service.moveHeld(QStringLiteral("network:10.0.0.5"), true);
    QTRY_COMPARE(rig.sheets.opened.size(), 2);
    rig.sheets.answer(1, "spooler:Bar");
    QTRY_VERIFY(fourth->done);
    QCOMPARE(rig.roles.printerFor(QStringLiteral("kitchen"))->text(), "spooler:Bar");
}

void PrintServiceTest::aReceiptWaitingAtItsPrinterIsTakenBackBeforeItGoesElsewhere() {
    QTemporaryDir dir;
    Rig rig(settingsOf({"receipt=spooler:Front"}));
    rig.keepJournal(dir.filePath(QStringLiteral("journal.db")));
    // Its waitingTakenBack answer decides what happens when a receipt left waiting there is asked
    // back.
    FakePrinterSink& front = rig.printers.sink("spooler:Front");
    const QString message = order(QStringLiteral("77"));
    // The ticket of a failed print whose receipt waits at Front.
    const auto failWaiting = [&] {
        auto failed = rig.post(message);
        [&] { QTRY_VERIFY(failed->done); }();
        try {
            std::rethrow_exception(failed->error);
        } catch (const ReceiptPrintError& error) {
            return error.ticket();
        } catch (...) {
        }
        return std::int64_t{0};
    };
    // Starts printOnChoice with the ticket, answers its new sheet with Bar and returns the
    // outcome; the new sheet's index is the count from before it opened.
    const auto chooseBar = [&](std::int64_t ticket) {
        const qsizetype sheet = rig.sheets.opened.size();
        auto moved = startTask(rig.service.printOnChoice(message, false, ticket));
        [&] { QTRY_COMPARE(rig.sheets.opened.size(), sheet + 1); }();
        rig.sheets.answer(int(sheet), "spooler:Bar");
        [&] { QTRY_VERIFY(moved->done); }();
        return moved;
    };

    // Not taken back: nothing goes elsewhere, and staff may try again later.
    front.waitingTakenBack = TakenBack::notTaken;
    // Under notTaken the post fails and leaves a ticket.
    const std::int64_t ticket = failWaiting();
    QVERIFY(ticket > 0);
    auto refused = chooseBar(ticket);
    // The move is refused, and its failure carries a ticket again for a later try.
    QVERIFY2(refused->errorText().find("could not be taken back") != std::string::npos,
             refused->errorText().c_str());
    // Bar got nothing.
    QVERIFY(rig.printers.sink("spooler:Bar").received.isEmpty());
    std::int64_t again = 0;
    try {
        std::rethrow_exception(refused->error);
    } catch (const ReceiptPrintError& error) {
        again = error.ticket();
    }

    // Printed there meanwhile: nothing goes elsewhere either, and the print counts as printed.
    front.waitingTakenBack = TakenBack::alreadyPrinted;
    // The retry with the new ticket finds the receipt printed at Front; Bar gets nothing and the
    // outcome names Front.
    auto late = chooseBar(again);
    QVERIFY2(!late->error, late->errorText().c_str());
    QCOMPARE(late->value->printer, QStringLiteral("spooler:Front"));
    QVERIFY(rig.printers.sink("spooler:Bar").received.isEmpty());
    // Each move asked Front once to take its receipt back, two so far.
    QCOMPARE(front.takeBacks, 2);

    // Canceled there: it goes to the pick, once.
    front.waitingTakenBack = TakenBack::canceled;
    // A fresh failed print and its ticket; this time Front cancels it, so Bar prints it once.
    auto moved = chooseBar(failWaiting());
    QVERIFY2(!moved->error, moved->errorText().c_str());
    QCOMPARE(rig.printers.sink("spooler:Bar").received, QList<QByteArray>{receiptOf(message)});
    QCOMPARE(front.takeBacks, 3);
    // The journal's newest job is the moved one, printed on Bar.
    QCOMPARE(rig.jobs().last(), "77 printed spooler:Bar");
}

void PrintServiceTest::onePageIdPrintsOnceAndAnswersEveryAsk() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.db"));
    const QString message = order(QStringLiteral("2317"));
    {
        Rig rig(settingsOf({"receipt=spooler:Front"}));
        rig.keepJournal(path);
        rig.printers.sink("spooler:Front").hold = true;  // still under way when asked again
        auto first = rig.post(message, QStringLiteral("pos-2317"));
        // The same page id while the first is under way joins the first and waits with it.
        auto again = rig.post(message, QStringLiteral("pos-2317"));
        // A different page id is a print of its own.
        auto other = rig.post(message, QStringLiteral("pos-2318"));
        QTest::qWait(50);
        // After 50 ms the repeat still waits for the held first print.
        QVERIFY(!again->done);
        rig.printers.sink("spooler:Front").hold = false;
        QTRY_VERIFY(first->done && again->done && other->done);
        QCOMPARE(again->value->printer, QStringLiteral("spooler:Front"));
        QVERIFY(again->value->status == PrintOutcome::Status::printed);
        QCOMPARE(rig.printers.sink("spooler:Front").received.size(), 2);  // 2317 once, 2318 once
    }
    // After a restart the journal answers for it.
    Rig restarted(settingsOf({"receipt=spooler:Front"}));
    restarted.keepJournal(path);
    // The page id is found in the journal, so the answer comes without sending anything.
    auto late = restarted.post(message, QStringLiteral("pos-2317"));
    QTRY_VERIFY(late->done);
    QVERIFY2(!late->error, late->errorText().c_str());
    // The answer carries the order from the journal's record.
    QCOMPARE(late->value->order, QStringLiteral("2317"));
    QVERIFY(restarted.printers.sink("spooler:Front").received.isEmpty());

    // A failed print answers with its failure again, and prints nothing again.
    restarted.printers.sink("spooler:Front").failure = "Printer \"Front\" is gone.";
    // The first ask reaches the sink and fails.
    auto failed = restarted.post(order(QStringLiteral("9")), QStringLiteral("pos-9"));
    QTRY_VERIFY(failed->done);
    auto failedAgain = restarted.post(order(QStringLiteral("9")), QStringLiteral("pos-9"));
    QTRY_VERIFY(failedAgain->done);
    // The repeat gets the same failure text back from the record.
    QCOMPARE(failedAgain->errorText(), failed->errorText());
    // Only the first attempt's bytes reached the sink.
    QCOMPARE(restarted.printers.sink("spooler:Front").received.size(), 1);
}

void PrintServiceTest::unfinishedJobsGoOnAfterARestartAndInterruptedOnesAreAskedFor() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.db"));
    const auto ticket = [](const char* number) {
        return order(QString::fromLatin1(number), QStringLiteral(R"({"role":"kitchen"})"));
    };
    {
        // Three tickets wait for an offline printer, one was leaving, as the program is killed.
        Rig rig(settingsOf({"kitchen=network:10.0.0.5"}));
        rig.keepJournal(path);
        // The hold keeps ticket 0 in sending until its record is seen in the journal.
        rig.printers.sink("network:10.0.0.5").hold = true;
        auto leaving = rig.post(ticket("0"));
        QTRY_COMPARE(rig.jobs(), QStringList{"0 sending network:10.0.0.5"});
        rig.printers.sink("network:10.0.0.5").hold = false;
        // From here the printer reports offline, so tickets 1 to 3 are held.
        rig.printers.sink("network:10.0.0.5").notReady = {"offline", QStringLiteral("is offline")};
        // These outcomes are not kept; the journal and the outage count show their state.
        for (const char* number : {"1", "2", "3"})
            rig.post(ticket(number));
        QTRY_COMPARE(rig.jobs().size(), 4);
        QTRY_COMPARE(rig.outages.back().waiting, 3);
        // What a killed process leaves: the sending job's record stays as it was.
        rig.journal->setState(1, JobState::sending, "", journalNow());
        // The service drops the journal before the Rig goes, so its teardown writes nothing more
        // to it.
        rig.service.setJournal(nullptr);
    }
    Rig restarted(settingsOf({"kitchen=network:10.0.0.5"}));
    restarted.keepJournal(path);
    QList<std::shared_ptr<TaskOutcome<PrintOutcome>>> resumed;
    // The callback gets each resumed job as a task and starts it.
    restarted.service.resumeJournal([&resumed](QCoro::Task<PrintOutcome> printing, QString) {
        resumed << startTask(std::move(printing));
    });
    // The three held tickets resume; the one that was sending is not among them.
    QCOMPARE(resumed.size(), 3);
    for (const auto& run : resumed)
        QTRY_VERIFY(run->done && !run->error);
    // They print in their posted order on the fresh fake, which is ready.
    QCOMPARE(restarted.printers.sink("network:10.0.0.5").received,
             (QList<QByteArray>{receiptOf(ticket("1")), receiptOf(ticket("2")),
                                receiptOf(ticket("3"))}));
    // Never a silent second copy of the one that was leaving: staff are asked.
    QCOMPARE(restarted.interrupted.size(), 1);
    QCOMPARE(restarted.interrupted.front().order, QStringLiteral("0"));
    // The journal marks it possibly printed instead of sending it again.
    QCOMPARE(restarted.jobs().front(), "0 possibly-printed network:10.0.0.5");

    // printAgain, given the job from the question, sends it once more.
    auto again = startTask(restarted.service.printAgain(restarted.interrupted.front().job));
    QTRY_VERIFY(again->done && !again->error);
    // The fourth receipt is ticket 0's, sent again.
    QCOMPARE(restarted.printers.sink("network:10.0.0.5").received.size(), 4);
    QCOMPARE(restarted.printers.sink("network:10.0.0.5").received.back(), receiptOf(ticket("0")));

    // Answered once: the next start asks nothing and prints nothing.
    Rig third(settingsOf({"kitchen=network:10.0.0.5"}));
    third.keepJournal(path);
    int started = 0;
    // A third start with the same journal finds nothing unfinished.
    third.service.resumeJournal([&started](QCoro::Task<PrintOutcome>, QString) { ++started; });
    // The callback is never called.
    QCOMPARE(started, 0);
    QVERIFY(third.interrupted.isEmpty());
}

QTEST_GUILESS_MAIN(PrintServiceTest)
#include "print_service_test.moc"
