// The printchannel program itself: its command line, and a second start while one runs.
#include <QCoreApplication>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "../ui/screens/local_page_server.h"
#include "ui/screens/single_instance.h"

using printchannel::SingleInstance;
using printchannel::test::LocalPageServer;

namespace {

constexpr int startTimeoutMs = 60000;  // a cold browser start on a loaded machine

// The default exit code of -1 stands for a run that timed out or did not exit normally.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Waits up to startTimeoutMs. On a timeout it kills the process and returns an empty Run, so the
// caller's exit code check fails with -1.
Run runProgram(const QStringList& arguments, const QProcessEnvironment& environment =
                                                 QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(PRINTCHANNEL_PROGRAM), arguments);
    if (!process.waitForFinished(startTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    // A crash reports -1 rather than whatever exit code QProcess holds.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

}  // namespace

class AppTest : public QObject {
    Q_OBJECT

private slots:
    void commandLine_data();
    void commandLine();
    void secondStartExitsAndLeavesTheFirstRunning();
};

// Each row gives the arguments, the expected exit code, substrings that must all appear in
// standard output, and one substring of standard error.
void AppTest::commandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("out");  // parts of standard output
    QTest::addColumn<QString>("err");      // a part of standard error

    // PRINTCHANNEL_VERSION is joined to the literal at compile time, so the row checks the exact
    // version line.
    QTest::newRow("version") << QStringList{"--version"} << 0
                             << QStringList{"PrintChannel " PRINTCHANNEL_VERSION "\n"} << "";
    QTest::newRow("help") << QStringList{"--help"} << 0
                          << QStringList{"--url <URL>", "--demo", "--fullscreen", "--no-log",
                                         "--version", "--help"}
                          << "";
    // Qt's own options are no error.
    QTest::newRow("version, with a Qt option")
        << QStringList{"-platform", "offscreen", "--version"} << 0
        << QStringList{"PrintChannel " PRINTCHANNEL_VERSION "\n"} << "";
    // Usage errors exit with 2, unlike the 0 of --version and --help.
    QTest::newRow("unknown option") << QStringList{"--kiosk"} << 2 << QStringList{}
                                    << "printchannel: Unknown option 'kiosk'.\n"
                                       "Try 'printchannel --help' for the options.\n";
    // Qt's options, including one that takes a value such as "-platform xcb", are passed over
    // before the unknown option is reported.
    QTest::newRow("unknown option, with a Qt option")
        << QStringList{"-platform", "xcb", "-reverse", "--bogus"} << 2 << QStringList{}
        << "printchannel: Unknown option 'bogus'.\n";
    QTest::newRow("missing value") << QStringList{"--url"} << 2 << QStringList{}
                                   << "Missing value after '--url'.";
    QTest::newRow("not http") << QStringList{"--url", "ftp://pos.example.com"} << 2
                              << QStringList{} << "--url needs an http or https address";
    QTest::newRow("url and demo") << QStringList{"--demo", "--url", "https://pos.example.com"}
                                  << 2 << QStringList{} << "choose either --url or --demo";
    QTest::newRow("stray argument") << QStringList{"https://pos.example.com"} << 2
                                    << QStringList{}
                                    << "unexpected argument 'https://pos.example.com'";
}

void AppTest::commandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, out);
    QFETCH(QString, err);

    // Answered before the GUI starts, so without a display, as in a terminal over SSH.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With no display variables left, a run that reached the GUI would fail instead of printing
    // the expected answer.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    const Run run = runProgram(arguments, environment);
    QCOMPARE(run.exitCode, exitCode);
    // An empty list of parts means standard output must be entirely empty.
    if (out.isEmpty())
        QCOMPARE(run.out, QString());
    for (const QString& part : out)
        QVERIFY2(run.out.contains(part), qPrintable(run.out));
    QVERIFY2(run.err.contains(err), qPrintable(run.err));
}

void AppTest::secondStartExitsAndLeavesTheFirstRunning() {
    LocalPageServer server;
    QVERIFY(server.isListening());
    server.addPage(QStringLiteral("/pos"), QStringLiteral("<!doctype html><title>POS</title>"));

    // A home of its own: the instance is per user, and so is this test's.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The instance is per user, so pointing HOME at a fresh directory and dropping the XDG
    // variables keeps this test from meeting a running instance of the real user.
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.remove(QStringLiteral("XDG_DATA_HOME"));
    environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    environment.remove(QStringLiteral("XDG_CACHE_HOME"));
    const QStringList arguments = {QStringLiteral("--url"),
                                   server.url(QStringLiteral("/pos")).toString()};

    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(QStringLiteral(PRINTCHANNEL_PROGRAM), arguments);
    // Only the process start is awaited here; the window is proven up below by the page request.
    QVERIFY(first.waitForStarted());
    // Its window is up once its browser asks for the page.
    QTRY_VERIFY_WITH_TIMEOUT(!server.userAgents().isEmpty(), startTimeoutMs);

    // The same arguments and environment make the second start find the first instance.
    const Run second = runProgram(arguments, environment);
    QCOMPARE(second.exitCode, 0);
    QVERIFY2(second.err.contains(QStringLiteral("already running")), qPrintable(second.err));
    // Exactly one request: the second start asked for no page.
    QCOMPARE(server.userAgents().size(), 1);  // the second start opened no window
    QCOMPARE(first.state(), QProcess::Running);

    first.kill();
    first.waitForFinished();
    // The killed instance left its socket behind; the name is that of the test's home.
    const QByteArray ownHome = qgetenv("HOME");
    // defaultName is taken from HOME, so HOME is switched to the test's home for the removal and
    // restored afterwards.
    qputenv("HOME", home.path().toUtf8());
    QLocalServer::removeServer(SingleInstance::defaultName());
    qputenv("HOME", ownHome);
}

// The test itself needs no GUI; only the programs it starts do.
QTEST_GUILESS_MAIN(AppTest)
#include "app_test.moc"
