// The print log: the line of one print, rotation at its limit, and a folder that cannot be
// written.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <ctime>

#include "print/print_log.h"

Q_DECLARE_METATYPE(printchannel::PrintLogEntry)

using namespace printchannel;

namespace {

// Reads a file as UTF-8 lines with empty parts dropped, so the newline after the last line adds no
// entry; a file that cannot be opened, such as one never created, counts as no lines.
QStringList linesOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace

class PrintLogTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void line_data();
    void line();
    void timeIsLocalWithItsOffset_data();
    void timeIsLocalWithItsOffset();
    void rotatesAtItsLimit();
    void folderThatCannotBeWrittenWarnsOnce();
};

// The lines below are written on a machine one hour east of UTC.
void PrintLogTest::initTestCase() {
    // In the POSIX TZ form the name sits in angle brackets and the offset counts hours west of
    // UTC, so -1 puts local time ahead; tzset makes the C library read the new TZ at once, before
    // any line is formatted.
    qputenv("TZ", "<+01>-1");
    tzset();
}

// Each row pairs an entry with the exact line lineOf must give at one fixed time; the rows cover a
// sent print, a failure, a note and an entry with no printer.
void PrintLogTest::line_data() {
    QTest::addColumn<PrintLogEntry>("entry");
    QTest::addColumn<QString>("line");

    QTest::newRow("sent to the spooler")
        << PrintLogEntry{"usb", "Kitchen Printer", 1234, std::nullopt}
        << "2026-12-17T06:40:01+01:00 usb \"Kitchen Printer\" 1234 bytes sent";
    // The failure text holds a newline; in the expected line it becomes a space after "receipt:",
    // so one entry stays one line of the log, and the quotes inside the text are kept as they are.
    QTest::newRow("failed on bluetooth")
        << PrintLogEntry{"bluetooth", "MPT-II (AA:BB:CC:DD:EE:01)", 980,
                         QStringLiteral("Printer \"MPT-II (AA:BB:CC:DD:EE:01)\" did not take the "
                                        "receipt:\nthe printer disconnected.")}
        << "2026-12-17T06:40:01+01:00 bluetooth \"MPT-II (AA:BB:CC:DD:EE:01)\" 980 bytes "
           "failed: Printer \"MPT-II (AA:BB:CC:DD:EE:01)\" did not take the receipt: the printer "
           "disconnected.";
    // The fifth field, a note, is written in parentheses after "sent".
    QTest::newRow("sent to a network printer, with its note")
        << PrintLogEntry{"network", "Kitchen (10.0.0.5)", 1234, std::nullopt, "paper near end"}
        << "2026-12-17T06:40:01+01:00 network \"Kitchen (10.0.0.5)\" 1234 bytes sent (paper "
           "near end)";
    // An empty kind and an empty name are each written as "-", and zero bytes still as "0 bytes".
    QTest::newRow("failed before a printer was chosen")
        << PrintLogEntry{{}, {}, 0, QStringLiteral("receiptData.header: expected an object")}
        << "2026-12-17T06:40:01+01:00 - - 0 bytes failed: receiptData.header: expected an object";
}

void PrintLogTest::line() {
    QFETCH(PrintLogEntry, entry);
    QFETCH(QString, line);
    // An offset of 3600 seconds matches the zone set in initTestCase, so the written offset is
    // +01:00 and the clock time is unchanged.
    const QDateTime time(QDate(2026, 12, 17), QTime(6, 40, 1), QTimeZone(3600));
    QCOMPARE(PrintLog::lineOf(entry, time), line);
}

// The machine's clock as the owner reads it, whatever zone the time was taken in; an offset of
// zero is written as such, not as "Z".
void PrintLogTest::timeIsLocalWithItsOffset_data() {
    QTest::addColumn<QByteArray>("zone");  // TZ of the machine
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("written");

    const QDateTime utc(QDate(2026, 12, 17), QTime(10, 5, 9), QTimeZone::utc());
    // Trace: 10:05:09 UTC plus four hours is 14:05:09, written with +04:00.
    QTest::newRow("Baku, from UTC") << QByteArray("<+04>-4") << utc << "2026-12-17T14:05:09+04:00";
    // The same instant given at an offset of minus three hours; only the machine's zone decides
    // what is written, so the line matches the UTC row.
    QTest::newRow("Baku, from another offset")
        << QByteArray("<+04>-4") << utc.toOffsetFromUtc(-3 * 3600) << "2026-12-17T14:05:09+04:00";
    // The zone is 3 h 30 min west: 10:05:09 less 3:30 is 06:35:09, and the minutes show in the
    // offset.
    QTest::newRow("west of UTC, half hours")
        << QByteArray("<-0330>3:30") << utc << "2026-12-17T06:35:09-03:30";
    QTest::newRow("London in winter")
        << QByteArray("GMT0BST,M3.5.0/1,M10.5.0") << utc << "2026-12-17T10:05:09+00:00";
    // Six months earlier falls in summer time, so 10:05:09 UTC is 11:05:09 at +01:00; the winter
    // row shows +00:00 rather than Z.
    QTest::newRow("London in summer") << QByteArray("GMT0BST,M3.5.0/1,M10.5.0") << utc.addMonths(-6)
                                      << "2026-06-17T11:05:09+01:00";
}

void PrintLogTest::timeIsLocalWithItsOffset() {
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, time);
    QFETCH(QString, written);
    // The previous TZ is read first and put back right after lineOf, before QCOMPARE, so a failing
    // row still leaves the zone of initTestCase for the rows and tests after it.
    const QByteArray before = qgetenv("TZ");
    qputenv("TZ", zone);
    tzset();
    const QString line = PrintLog::lineOf({"usb", "Bar", 1, std::nullopt}, time);
    qputenv("TZ", before);
    tzset();
    QCOMPARE(line, written + QStringLiteral(" usb \"Bar\" 1 bytes sent"));
}

void PrintLogTest::rotatesAtItsLimit() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const PrintLogEntry entry{"usb", "Bar", 512, std::nullopt};
    const QDateTime time(QDate(2026, 12, 17), QTime(6, 40, 1), QTimeZone(0));
    // One line's size on disk is its UTF-8 bytes plus the newline; a limit of three such sizes
    // fits exactly three lines.
    const qsizetype lineSize = PrintLog::lineOf(entry, time).toUtf8().size() + 1;
    PrintLog log(dir.filePath(QStringLiteral("logs")), 3 * lineSize);

    for (int i = 0; i < 3; ++i)
        log.append(entry, time);
    QCOMPARE(log.filePath(), dir.filePath(QStringLiteral("logs/print.log")));
    QCOMPARE(linesOf(log.filePath()).size(), 3);
    QVERIFY(!QFile::exists(log.filePath() + QStringLiteral(".1")));

    // The fourth line would pass the limit: the full file moves aside, twice over.
    log.append(entry, time);
    // Trace: three lines fill the limit exactly and a fourth would pass it, so print.log moves to
    // print.log.1 and the new line starts a fresh print.log.
    QCOMPARE(linesOf(log.filePath()).size(), 1);
    QCOMPARE(linesOf(log.filePath() + QStringLiteral(".1")).size(), 3);
    // After three more appends print.log would hold four lines, so the last of them rotates again.
    for (int i = 0; i < 3; ++i)
        log.append(entry, time);
    QCOMPARE(linesOf(log.filePath()).size(), 1);
    QCOMPARE(linesOf(log.filePath() + QStringLiteral(".1")).size(), 3);
    // print.log.1 is replaced rather than a second old file kept, so the folder holds exactly two
    // files.
    QCOMPARE(QDir(dir.filePath(QStringLiteral("logs"))).entryList(QDir::Files).size(), 2);
}

void PrintLogTest::folderThatCannotBeWrittenWarnsOnce() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A file where the folder should be: no folder can be made there, whoever runs the test.
    const QString blocked = dir.filePath(QStringLiteral("blocked"));
    QFile file(blocked);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    // The folder path names an existing file; the log is made with it and no limit argument.
    PrintLog log(blocked);
    // One expected warning is registered before the first append; the second append must not warn
    // again.
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("PrintChannel: the print log is off: cannot "
                                                   "create %1")
                                        .arg(blocked)));
    log.append({"usb", "Bar", 1, std::nullopt});
    log.append({"usb", "Bar", 1, std::nullopt});  // no second warning: the test fails on one
}

QTEST_GUILESS_MAIN(PrintLogTest)
#include "print_log_test.moc"
