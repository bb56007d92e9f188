// The network printer as a place for receipts, against the stand-in printer: a whole print
// through the print service with its log line and its "Print Error" text, a refused print, the order of receipts sent at
// once, the state for the sheet, and a UI loop that keeps running while the transport waits.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QElapsedTimer>
#include <QTimer>
#include <fstream>
#include <iterator>

#include "print/device_printers.h"
#include "print/network_printer.h"
#include "print/print_service.h"
#include "print/printer_roles.h"
#include "print/printers.h"
#include "service_rigs.h"
#include "standin_network_printer.h"
#include "task_outcome.h"

using namespace printchannel;
using namespace printchannel::fakes;
using namespace std::chrono_literals;
using printchannel::test::NetworkScenario;
using printchannel::test::StandInNetworkPrinter;

// Registers NetworkScenario with Qt's meta-type system so QFETCH can read it from the data table.
Q_DECLARE_METATYPE(printchannel::test::NetworkScenario)

namespace {

// Shared by every NetworkPrinter constructed in this file.
constexpr NetworkPrinterTimings timings{2000ms, 500ms, 2000ms};
constexpr int waitMs = 10000;

// Returns an empty string when the file cannot be opened. A missing log then fails the endsWith
// check instead of throwing.
QString readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// This is the JSON message handed to PrintService::print. receiptFixture holds the bytes the
// printer must receive for it, so the two files must stay matched.
std::string messageFixture() {
    std::ifstream in(PRINTCHANNEL_TEST_DATA_DIR "/dine_in.json", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string receiptFixture() {
    std::ifstream in(PRINTCHANNEL_TEST_DATA_DIR "/dine_in.bin", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The printer listens on loopback at its own port, so each test gets a distinct address.
NetworkAddress addressOf(const StandInNetworkPrinter& printer) {
    return {"127.0.0.1", printer.port()};
}

QString labelOf(const StandInNetworkPrinter& printer) {
    return QStringLiteral("Kitchen (127.0.0.1:%1)").arg(printer.port());
}

// The one network printer that every reference reaches.
struct OnePrinter : Printers {
    // printer() dereferences this without a check, so it must be set before the service prints.
    PrinterSink* sink = nullptr;
    // Every reference reaches the same sink, so the reference stored in the roles only has to
    // parse.
    PrinterSink& printer(const PrinterReference&) override { return *sink; }
    // Reports no connected printer.
    QCoro::Task<std::optional<PrinterReference>> connectedPrinter() override {
        co_return std::nullopt;
    }
    QCoro::Task<PrinterStatus> status(const PrinterReference&,
                                      std::chrono::milliseconds) override {
        co_return PrinterStatus::unknown;  // not asked here
    }
};

}  // namespace

class NetworkPrinterTest : public QObject {
    Q_OBJECT

private slots:
    void printsThroughTheServiceAndLogs_data();
    void printsThroughTheServiceAndLogs();
    void receiptsSentAtOnceArriveOneConnectionAtATimeInOrder();
    void aReceiptHeldWhileThePaperIsOutPrintsOnceWhenItIsBack();
    void readsTheStateForTheSheet();
    void loopRunsWhileThePrinterIsAsked();
    void devicePrintersTellTheStateOfEachKind_data();
    void devicePrintersTellTheStateOfEachKind();
};

void NetworkPrinterTest::printsThroughTheServiceAndLogs_data() {
    QTest::addColumn<NetworkScenario>("scenario");
    QTest::addColumn<QString>("error");      // after the printer's label; empty: printed
    QTest::addColumn<QString>("outcome");    // the log line's end

    QTest::newRow("ready") << NetworkScenario::ready << QString() << QStringLiteral("sent");
    QTest::newRow("paper near end") << NetworkScenario::paperNearEnd << QString()
                                    << QStringLiteral("sent (paper near end)");
    QTest::newRow("never answers state") << NetworkScenario::silent << QString()
                                         << QStringLiteral("sent (state unknown)");
    // With hold set to 0, a paper-out printer fails the print at once instead of holding it.
    QTest::newRow("out of paper") << NetworkScenario::paperOut << QStringLiteral(" is out of paper.")
                                  << QStringLiteral("failed: ");
    QTest::newRow("nothing listens")
        << NetworkScenario::refusesConnections
        << QStringLiteral(" cannot be reached: the connection was refused.")
        << QStringLiteral("failed: ");
}

void NetworkPrinterTest::printsThroughTheServiceAndLogs() {
    QFETCH(NetworkScenario, scenario);
    QFETCH(QString, error);
    QFETCH(QString, outcome);

    StandInNetworkPrinter standIn(scenario);
    NetworkPrinter printer(addressOf(standIn), QStringLiteral("Kitchen"), timings);
    OnePrinter printers;
    printers.sink = &printer;
    // No hold: a printer that is not ready fails the print at once.
    PrinterRoles roles(settingsFromValues("test.conf", {{"hold", "receipt", "0"}}), QString());
    // The receipt role points at the printer's address text. That is the reference the service
    // resolves through OnePrinter.
    roles.remember(QStringLiteral("receipt"),
                   PrinterReference{PrinterReference::Kind::network, addressOf(standIn).text()});
    QTemporaryDir dir;
    // The log is written in the temporary directory, which is removed when dir goes out of scope.
    PrintLog log(dir.path());
    PrintService service(roles, printers);
    service.setPrintLog(&log);

    auto print = startTask(service.print(QString::fromStdString(messageFixture())));
    QTRY_VERIFY_WITH_TIMEOUT(print->done, waitMs);

    const QString label = labelOf(standIn);
    const QString expectedError =
        error.isEmpty() ? QString() : QStringLiteral("Printer \"") + label + QLatin1Char('"') + error;
    // "Print Error" names the order first, then the printer and why.
    const QString shown = QString::fromStdString(print->errorText());
    if (error.isEmpty())
        QCOMPARE(shown, QString());
    else
        QVERIFY2(shown.startsWith(QStringLiteral("Order ")) && shown.endsWith(expectedError),
                 qPrintable(shown));
    if (error.isEmpty()) {
        // The received job is compared only for printed rows, whose whole receipt must arrive as
        // one job.
        QVERIFY(standIn.waitForJobs(1, 5s));
        QCOMPARE(standIn.jobs(), std::vector<std::string>{receiptFixture()});
    }
    const QString line = readText(log.filePath()).trimmed();
    // The log line ends with the label, the receipt size and the outcome. Because shown is empty
    // on success, a ready print ends in "sent". A failure ends in "failed: " followed by the full
    // "Order …" text.
    const QString expectedLine = QStringLiteral("network \"%1\" %2 bytes %3")
                                     .arg(label)
                                     .arg(receiptFixture().size())
                                     .arg(outcome + shown);
    QVERIFY2(line.endsWith(expectedLine), qPrintable(line));
}

void NetworkPrinterTest::aReceiptHeldWhileThePaperIsOutPrintsOnceWhenItIsBack() {
    StandInNetworkPrinter standIn(NetworkScenario::paperOut);
    NetworkPrinter printer(addressOf(standIn), QStringLiteral("Kitchen"), timings);
    OnePrinter printers;
    printers.sink = &printer;
    // Default roles, unlike the hold of 0 above. The service holds the receipt and retries instead
    // of failing.
    PrinterRoles roles;
    roles.remember(QStringLiteral("receipt"),
                   PrinterReference{PrinterReference::Kind::network, addressOf(standIn).text()});
    PrintService service(roles, printers);
    // A 100 ms interval gives several retries within the 400 ms wait below.
    service.setRetryInterval(100ms);
    QList<PrinterOutage> told;
    service.setOutageObserver([&told](const PrinterOutage& outage) { told << outage; });

    auto print = startTask(service.print(QString::fromStdString(messageFixture())));
    // The observer reports the printer's state and how many receipts wait for it. One print gives
    // waiting 1.
    QTRY_VERIFY_WITH_TIMEOUT(!told.isEmpty(), waitMs);
    QCOMPARE(told.front().state, QStringLiteral("is out of paper"));
    QCOMPARE(told.front().waiting, 1);
    QTest::qWait(400);  // it asks again meanwhile, and sends nothing
    QVERIFY(!print->done);
    // Each retry makes a connection that carries no receipt bytes. At least two must appear, and
    // every job so far must be empty.
    QVERIFY(standIn.waitForJobs(2, 5s));
    for (const std::string& job : standIn.jobs())
        QCOMPARE(job, std::string());

    // Once the scenario turns ready, the next retry sends the held receipt.
    standIn.setScenario(NetworkScenario::ready);
    QTRY_VERIFY_WITH_TIMEOUT(print->done, waitMs);
    QVERIFY2(!print->error, print->errorText().c_str());
    // After printing, the last report says nothing waits.
    QCOMPARE(told.back().waiting, 0);
    // Empty connections from retries are filtered out. Exactly one non-empty job must remain, so
    // the receipt was not sent twice.
    QTest::qWait(300);  // nothing more comes: it printed once
    std::vector<std::string> printed;
    for (const std::string& job : standIn.jobs()) {
        if (!job.empty())
            printed.push_back(job);
    }
    QCOMPARE(printed, std::vector<std::string>{receiptFixture()});
}

void NetworkPrinterTest::receiptsSentAtOnceArriveOneConnectionAtATimeInOrder() {
    StandInNetworkPrinter standIn(NetworkScenario::ready);
    NetworkPrinter printer(addressOf(standIn), {}, timings);
    std::vector<std::shared_ptr<TaskOutcome<SendResult>>> sends;
    std::vector<std::string> expected;
    // Six 300000-byte receipts, filled with '1' to '6', are all started before any ends. They must
    // arrive in start order, on connections that never overlap.
    for (char n = '1'; n <= '6'; ++n) {
        // Large enough that a receipt takes a while to go out.
        const ReceiptBytes bytes(300000, static_cast<std::uint8_t>(n));
        expected.emplace_back(bytes.begin(), bytes.end());
        sends.push_back(startTask(printer.send(bytes)));
    }
    for (const auto& send : sends) {
        QTRY_VERIFY_WITH_TIMEOUT(send->done, waitMs);
        QCOMPARE(QString::fromStdString(send->errorText()), QString());
    }
    QVERIFY(standIn.waitForJobs(expected.size(), 5s));
    QVERIFY(standIn.jobs() == expected);
    QVERIFY(!standIn.sawOverlappingConnections());
}

void NetworkPrinterTest::readsTheStateForTheSheet() {
    StandInNetworkPrinter coverOpen(NetworkScenario::coverOpen);
    NetworkPrinter printer(addressOf(coverOpen), QStringLiteral("Bar"), timings);
    auto state = startTask(printer.readState());
    QTRY_VERIFY_WITH_TIMEOUT(state->done, waitMs);
    QVERIFY(state->value);
    // words() turns the printer's state into the phrase used after a printer's name.
    QCOMPARE(state->value->words(), std::string("has its cover open"));

    StandInNetworkPrinter closed(NetworkScenario::refusesConnections);
    NetworkPrinter gone(addressOf(closed), QStringLiteral("Bar"), timings);
    auto unreachable = startTask(gone.readState());
    QTRY_VERIFY_WITH_TIMEOUT(unreachable->done, waitMs);
    // An unreachable printer makes readState fail. The error names the printer by its label, built
    // from "Bar" and the port.
    QCOMPARE(QString::fromStdString(unreachable->errorText()),
             QStringLiteral("Printer \"Bar (127.0.0.1:%1)\" cannot be reached: the connection "
                            "was refused.")
                 .arg(closed.port()));
}

void NetworkPrinterTest::loopRunsWhileThePrinterIsAsked() {
    // The silent printer keeps the transport waiting for an answer for half a second.
    StandInNetworkPrinter standIn(NetworkScenario::silent);
    NetworkPrinter printer(addressOf(standIn), {}, timings);
    auto send = startTask(printer.send(ReceiptBytes(100, 'x')));
    bool ticked = false;
    // This is true only if the timer fires while the send is still pending. That shows the event
    // loop runs during the transport's wait.
    QTimer::singleShot(50ms, [&] { ticked = ticked || !send->done; });
    QTRY_VERIFY_WITH_TIMEOUT(send->done, waitMs);
    QVERIFY(ticked);
    QCOMPARE(QString::fromStdString(send->errorText()), QString());
    QVERIFY(send->value);
    // A silent printer still gets the receipt. The send succeeds with the note "state unknown".
    QCOMPARE(send->value->note, QStringLiteral("state unknown"));
}

// The printers' states for PrintChannel.printers(): a network printer's from its DLE EOT answers
// (the stand-in's), a queue's from the spooler, a Bluetooth printer's from its link; each within
// the bound, a printer that does not answer in time unknown.
void NetworkPrinterTest::devicePrintersTellTheStateOfEachKind_data() {
    QTest::addColumn<int>("scenario");  // a NetworkScenario, or -1 for the other kinds
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("state");

    // Adds a row named "network <state>" with an empty reference, which the test fills from
    // standIn.
    const auto network = [](NetworkScenario scenario, const char* state) {
        QTest::addRow("network %s", state) << int(scenario) << QString() << QString::fromLatin1(state);
    };
    network(NetworkScenario::ready, "ready");
    network(NetworkScenario::paperNearEnd, "paper-low");
    network(NetworkScenario::paperOut, "paper-out");
    network(NetworkScenario::coverOpen, "cover-open");
    network(NetworkScenario::offline, "offline");
    network(NetworkScenario::silent, "unknown");
    // A refused connection reads as offline, while a printer that connects but never answers reads
    // as unknown.
    QTest::newRow("network nothing listens")
        << int(NetworkScenario::refusesConnections) << QString() << QStringLiteral("offline");
    QTest::newRow("queue stopped") << -1 << QStringLiteral("spooler:Kitchen")
                                   << QStringLiteral("stopped");
    QTest::newRow("queue out of paper") << -1 << QStringLiteral("spooler:Bar")
                                        << QStringLiteral("paper-out");
    QTest::newRow("queue the spooler does not answer for") << -1 << QStringLiteral("spooler:Gone")
                                                           << QStringLiteral("unknown");
    QTest::newRow("bluetooth not connected") << -1 << QStringLiteral("bluetooth:AA:BB:CC:DD:EE:01")
                                             << QStringLiteral("offline");
}

void NetworkPrinterTest::devicePrintersTellTheStateOfEachKind() {
    QFETCH(int, scenario);
    QFETCH(QString, reference);
    QFETCH(QString, state);

    // The spooler knows only Kitchen and Bar, so "spooler:Gone" has no queue and reads as unknown.
    fakes::SpoolerRig spoolerService({{"Kitchen", "Bar"}});
    QueueState kitchen;
    kitchen.state = 5;
    kitchen.reasons = {"paused"};
    // Kitchen's state and reasons must read as "stopped", and Bar's below as "paper-out", matching
    // their rows.
    spoolerService.spooler->setQueueState("Kitchen", kitchen);
    QueueState bar;
    bar.state = 4;
    bar.reasons = {"media-empty-error"};
    spoolerService.spooler->setQueueState("Bar", bar);
    // The Bluetooth rig has no connected printer, so the Bluetooth reference reads as offline.
    fakes::BluetoothRig bluetooth;
    DevicePrinters printers(*spoolerService.service, *bluetooth.service);

    std::optional<StandInNetworkPrinter> standIn;
    if (scenario >= 0) {
        standIn.emplace(NetworkScenario(scenario));
        reference = QString::fromStdString(standIn->reference());
    }
    QElapsedTimer clock;
    clock.start();
    auto asking = startTask(printers.status(parsePrinterReference(reference.toStdString()), 2s));
    QTRY_VERIFY_WITH_TIMEOUT(asking->done, waitMs);
    QVERIFY(asking->value);
    QCOMPARE(QString::fromLatin1(statusName(*asking->value).data(),
                                 qsizetype(statusName(*asking->value).size())),
             state);
    // The answer must come within the 2 s bound plus a 500 ms margin, including for a silent
    // network printer.
    QVERIFY2(clock.elapsed() < 2500, qPrintable(QString::number(clock.elapsed())));
}

// Runs without a GUI, with the event loop that QTRY and the coroutines need.
QTEST_GUILESS_MAIN(NetworkPrinterTest)
#include "network_printer_test.moc"
