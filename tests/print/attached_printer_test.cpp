// A serial or USB printer as a place for receipts, against the stand-in printer on a
// pseudo-terminal: what a print sends and how it fails (held when nothing was sent, failed when
// the receipt went out), and the state that DevicePrinters reads for each reference.
#include <QTest>

#include <fstream>
#include <iterator>
#include <optional>

#include "print/attached_printer.h"
#include "print/device_printers.h"
#include "print/print_error.h"
#include "print/printer_status.h"
#include "service_rigs.h"
#include "standin_serial_printer.h"
#include "task_outcome.h"

using namespace printchannel;
using namespace printchannel::fakes;
using namespace std::chrono_literals;
using printchannel::test::SerialScenario;
using printchannel::test::StandInSerialPrinter;

// Registers SerialScenario with Qt's meta-type system so that QTest::addColumn and QFETCH can
// carry it as a data column. Failure is registered the same way further down, after its
// definition.
Q_DECLARE_METATYPE(printchannel::test::SerialScenario)

namespace {

// Shared by both AttachedPrinter constructions in this file, so the serial and the USB tests run
// under the same bounds.
constexpr DevicePrinterTimings timings{300ms, 3000ms};
// This is how long, in milliseconds, each QTRY_VERIFY_WITH_TIMEOUT polls a task's done flag. If a
// send never ends, the test fails rather than hanging.
constexpr int waitMs = 10000;

// Reads the whole file in binary mode through istreambuf_iterator, so the bytes compared with what
// the printer received are exactly the file's bytes. If the file cannot be opened, the result is
// an empty string, not an error.
std::string receiptFixture() {
    std::ifstream in(PRINTCHANNEL_TEST_DATA_DIR "/dine_in.bin", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Copies each char of the string into a ReceiptBytes. The same std::string can then be compared
// with standIn.received() after sending.
ReceiptBytes bytesOf(const std::string& text) {
    return ReceiptBytes(text.begin(), text.end());
}

// Says how a send must end. none means a value with a note. notReady means a PrinterNotReadyError
// with nothing sent. failed means another PrintError after the receipt went out.
enum class Failure { none, notReady, failed };

}  // namespace

Q_DECLARE_METATYPE(Failure)

class AttachedPrinterTest : public QObject {
    Q_OBJECT

private slots:
    void sendFollowsThePrintersState_data();
    void sendFollowsThePrintersState();
    void aUsbPrinterNotPluggedInHoldsTheReceipt();
    void devicePrintersTellTheStateOfEachReference_data();
    void devicePrintersTellTheStateOfEachReference();
};

void AttachedPrinterTest::sendFollowsThePrintersState_data() {
    QTest::addColumn<SerialScenario>("scenario");
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<QString>("text");  // the note, or the failure's text after the name
    QTest::addColumn<bool>("printed");

    // With Failure::none the text column is the expected note. It is empty for a ready printer and
    // a short phrase otherwise.
    QTest::newRow("ready") << SerialScenario::ready << Failure::none << QString() << true;
    QTest::newRow("paper near end") << SerialScenario::paperNearEnd << Failure::none
                                    << QStringLiteral("paper near end") << true;
    QTest::newRow("silent") << SerialScenario::silent << Failure::none
                            << QStringLiteral("state unknown") << true;
    // Here printed is false, so the check at the end demands that standIn received no bytes at
    // all.
    QTest::newRow("paper out") << SerialScenario::paperOut << Failure::notReady
                               << QStringLiteral(" is out of paper.") << false;
    // answersOnce lets the receipt out before the failure, so printed is true. The error must then
    // not be a PrinterNotReadyError.
    QTest::newRow("no answer after the receipt")
        << SerialScenario::answersOnce << Failure::failed
        << QStringLiteral(" did not answer after the receipt; the receipt may not have printed.")
        << true;
}

void AttachedPrinterTest::sendFollowsThePrintersState() {
    QFETCH(SerialScenario, scenario);
    QFETCH(Failure, failure);
    QFETCH(QString, text);
    QFETCH(bool, printed);

    StandInSerialPrinter standIn(scenario);
    // The port comes from the device path plus a baud query. name() is compared with the bare
    // device path, so the query is not part of the name.
    AttachedPrinter printer(parseSerialPort(standIn.device() + "?baud=19200"), timings);
    QCOMPARE(printer.transport(), QStringLiteral("serial"));
    QCOMPARE(printer.name(), QString::fromStdString(standIn.device()));
    const std::string receipt = receiptFixture();
    // startTask runs the coroutine and exposes done, value and error. QTRY_VERIFY_WITH_TIMEOUT
    // keeps the event loop turning while it polls, which lets the send progress.
    auto sending = startTask(printer.send(bytesOf(receipt)));
    QTRY_VERIFY_WITH_TIMEOUT(sending->done, waitMs);

    switch (failure) {
        case Failure::none:
            QVERIFY2(sending->value, sending->errorText().c_str());
            QCOMPARE(sending->value->note, text);
            break;
        case Failure::notReady:
            try {
                // Rethrowing the captured exception lets each catch clause test its type. A
                // handler's QFAIL reports a wrong kind of failure.
                std::rethrow_exception(sending->error);
            } catch (const PrinterNotReadyError& error) {
                // The error text is `Printer "` + name + `"` + text. For example, name /dev/pts/3
                // gives `Printer "/dev/pts/3" is out of paper.`
                QCOMPARE(error.text(), QStringLiteral("Printer \"") + printer.name() + '"' + text);
                // state() is the text without the leading space and the final period. For example,
                // " is out of paper." corresponds to the state "is out of paper".
                QCOMPARE(QStringLiteral(" ") + error.state() + '.', text);
            } catch (...) {
                QFAIL(("not held: " + sending->errorText()).c_str());
            }
            break;
        case Failure::failed:
            try {
                std::rethrow_exception(sending->error);
            } catch (const PrinterNotReadyError&) {
                QFAIL("held, though the receipt went out");
            } catch (const PrintError& error) {
                QCOMPARE(error.text(), QStringLiteral("Printer \"") + printer.name() + '"' + text);
            } catch (...) {
                QFAIL(sending->errorText().c_str());
            }
            break;
    }
    if (printed) {
        // This waits up to 5 s for the whole receipt's length to arrive, then demands an exact
        // match. The not-printed branch checks for emptiness at once, right after the task ended.
        QVERIFY(standIn.waitForBytes(receipt.size(), 5s));
        QCOMPARE(standIn.received(), receipt);
    } else {
        QCOMPARE(standIn.received(), std::string());
    }
}

void AttachedPrinterTest::aUsbPrinterNotPluggedInHoldsTheReceipt() {
    // The third argument is the test data's sysfs directory. The expected error below shows that
    // no printer with this id is found there.
    AttachedPrinter printer(parseUsbPrinterId("04b8:0e15"), timings,
                            PRINTCHANNEL_TEST_DATA_DIR "/sysfs");
    QCOMPARE(printer.transport(), QStringLiteral("usb"));
    auto sending = startTask(printer.send(bytesOf("x")));
    QTRY_VERIFY_WITH_TIMEOUT(sending->done, waitMs);
    try {
        std::rethrow_exception(sending->error);
    } catch (const PrinterNotReadyError& error) {
        QCOMPARE(error.state(), QStringLiteral("is not plugged in"));
        // The USB printer's name is "usb:" followed by its id, unlike a serial printer, whose name
        // is its device path.
        QCOMPARE(error.text(),
                 QStringLiteral("Printer \"usb:04b8:0e15\" is not plugged in: no USB printer "
                                "04b8:0e15 was found. Plug it in and switch it on, or check its "
                                "setting."));
    } catch (...) {
        QFAIL(("not held: " + sending->errorText()).c_str());
    }
}

void AttachedPrinterTest::devicePrintersTellTheStateOfEachReference_data() {
    // This column is an int rather than a SerialScenario so that -1 can mark rows without a serial
    // printer.
    QTest::addColumn<int>("scenario");  // -1: no stand-in
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("state");

    QTest::newRow("ready") << int(SerialScenario::ready) << QString() << QStringLiteral("ready");
    QTest::newRow("paper out") << int(SerialScenario::paperOut) << QString()
                               << QStringLiteral("paper-out");
    QTest::newRow("silent") << int(SerialScenario::silent) << QString()
                            << QStringLiteral("unknown");
    // In the rows with -1, the reference column is parsed exactly as written. The scenario rows
    // get their reference from standIn at run time.
    QTest::newRow("no such port") << -1 << QStringLiteral("serial:/dev/printchannel-no-such-tty")
                                  << QStringLiteral("offline");
    // A port reference with an unusable speed reads as unknown, not offline.
    QTest::newRow("bad speed") << -1 << QStringLiteral("serial:/dev/ttyS0?baud=7")
                               << QStringLiteral("unknown");
    QTest::newRow("usb, none plugged in") << -1 << QStringLiteral("usb:ffff:0001")
                                          << QStringLiteral("offline");
}

void AttachedPrinterTest::devicePrintersTellTheStateOfEachReference() {
    QFETCH(int, scenario);
    QFETCH(QString, reference);
    QFETCH(QString, state);

    // DevicePrinters needs both a spooler and a Bluetooth service. The spooler has no queues here,
    // since only serial and USB references are asked.
    fakes::SpoolerRig spoolerService(std::vector<std::string>{});
    fakes::BluetoothRig bluetooth;
    DevicePrinters printers(*spoolerService.service, *bluetooth.service);
    // This is optional so that a serial printer exists only for scenario rows. It lives until the
    // test ends, past the status query.
    std::optional<StandInSerialPrinter> standIn;
    if (scenario >= 0) {
        standIn.emplace(SerialScenario(scenario));
        reference = QString::fromStdString(standIn->reference());
    }
    // The status query carries its own 2 s bound, well under waitMs.
    auto asking = startTask(printers.status(parsePrinterReference(reference.toStdString()), 2s));
    QTRY_VERIFY_WITH_TIMEOUT(asking->done, waitMs);
    QVERIFY(asking->value);
    // statusName's result is turned into a QString from its data() and size(), so no terminating
    // NUL is relied on.
    QCOMPARE(QString::fromLatin1(statusName(*asking->value).data(),
                                 qsizetype(statusName(*asking->value).size())),
             state);
}

// Runs under QCoreApplication, which gives QTRY and the coroutines an event loop without a GUI.
QTEST_GUILESS_MAIN(AttachedPrinterTest)
#include "attached_printer_test.moc"
