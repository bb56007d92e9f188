// The printers announced over mDNS: Avahi's resolved services read, and the browser against a
// stand-in avahi-daemon on a private bus.
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include "devices/mdns/mdns_printer_browser.h"
#include "standin_avahi.h"

using namespace printchannel;
using printchannel::test::StandInAvahi;

// Lets std::optional<AnnouncedPrinter> travel in a QVariant, which QTest::addColumn and QFETCH
// need for the expected-printer column; an empty optional stands for an answer that yields no
// printer.
Q_DECLARE_METATYPE(std::optional<printchannel::AnnouncedPrinter>)

namespace {

// The raw printer service type as a QString: the Kitchen and Bar announcements use it, while
// Office's "_ipp._tcp" never shows in the browser's list.
const QString rawType = QString::fromLatin1(rawPrinterServiceType);

// ResolveService's answer with `name`, `host`, `address` and `port` in their places.
QList<QVariant> resolved(QVariant name, QVariant host, QVariant address, QVariant port) {
    // Eleven places in order: 2 and 0, then name, type, the "local" domain, host, another 0,
    // address, port, an empty QVariant and 0u. The rows below change only the four arguments, or
    // cut the list short.
    return {2, 0, name, rawType, QStringLiteral("local"), host, 0, address, port,
            QVariant(), 0u};
}

QString describe(const QList<AnnouncedPrinter>& printers) {
    QStringList out;
    for (const AnnouncedPrinter& p : printers)
        out << QStringLiteral("%1@%2:%3").arg(p.name, p.host).arg(p.port);
    return out.join(u' ');
}

}  // namespace

class MdnsPrinterBrowserTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsResolvedServices_data();
    void readsResolvedServices();
    void listsAnnouncedPrintersAsTheyComeAndGo();
    void withoutAvahiListsNothing();
};

// A printer needs a non-empty string address and a ushort port other than 0. A port given as the
// string "9100", an address given as an integer, or a list cut to eight places gives no printer.
// An empty name falls back to the host name "k.local". The printer's second place holds the
// address, not the host.
void MdnsPrinterBrowserTest::readsResolvedServices_data() {
    QTest::addColumn<QList<QVariant>>("answer");
    QTest::addColumn<std::optional<AnnouncedPrinter>>("printer");

    const QVariant port = QVariant::fromValue<ushort>(9100);
    QTest::newRow("a printer") << resolved(QStringLiteral("Kitchen"), QStringLiteral("k.local"),
                                           QStringLiteral("10.0.0.5"), port)
                               << std::optional(AnnouncedPrinter{"Kitchen", "10.0.0.5", 9100});
    QTest::newRow("no name: its host name")
        << resolved(QString(), QStringLiteral("k.local"), QStringLiteral("10.0.0.5"),
                    QVariant::fromValue<ushort>(9101))
        << std::optional(AnnouncedPrinter{"k.local", "10.0.0.5", 9101});
    QTest::newRow("no address") << resolved(QStringLiteral("Kitchen"), QStringLiteral("k.local"),
                                            QString(), port)
                                << std::optional<AnnouncedPrinter>();
    QTest::newRow("port 0") << resolved(QStringLiteral("Kitchen"), QStringLiteral("k.local"),
                                        QStringLiteral("10.0.0.5"), QVariant::fromValue<ushort>(0))
                            << std::optional<AnnouncedPrinter>();
    QTest::newRow("port of another type")
        << resolved(QStringLiteral("Kitchen"), QStringLiteral("k.local"),
                    QStringLiteral("10.0.0.5"), QStringLiteral("9100"))
        << std::optional<AnnouncedPrinter>();
    QTest::newRow("address of another type")
        << resolved(QStringLiteral("Kitchen"), QStringLiteral("k.local"), 167772165, port)
        << std::optional<AnnouncedPrinter>();
    QTest::newRow("too short") << resolved(QStringLiteral("Kitchen"), QStringLiteral("k.local"),
                                           QStringLiteral("10.0.0.5"), port)
                                      .mid(0, 8)
                               << std::optional<AnnouncedPrinter>();
}

void MdnsPrinterBrowserTest::readsResolvedServices() {
    QFETCH(QList<QVariant>, answer);
    QFETCH(std::optional<AnnouncedPrinter>, printer);
    // The optionals are compared whole, so a row expecting nothing passes only when
    // announcedPrinterOf also yields nothing.
    QCOMPARE(announcedPrinterOf(answer), printer);
}

void MdnsPrinterBrowserTest::listsAnnouncedPrintersAsTheyComeAndGo() {
    StandInAvahi avahi;
    QVERIFY2(avahi.isRunning(), qPrintable(avahi.why()));
    avahi.announce(QStringLiteral("Kitchen"), rawType, QStringLiteral("10.0.0.5"), 9100);
    avahi.announce(QStringLiteral("Office"), QStringLiteral("_ipp._tcp"),
                   QStringLiteral("10.0.0.9"), 631);

    MdnsPrinterBrowser browser(avahi.clientBus());
    browser.start();
    // Printers announced before the browser started are heard of: it subscribes before it starts.
    QTRY_COMPARE(describe(browser.printers()), QStringLiteral("Kitchen@10.0.0.5:9100"));
    // Only the first two calls must be Prepare then Start; any calls after them are not compared.
    QCOMPARE(avahi.calls().mid(0, 2),
             (QStringList{QStringLiteral("ServiceBrowserPrepare"), QStringLiteral("Start")}));

    // A printer announced later is appended after Kitchen, not sorted in by name.
    avahi.announce(QStringLiteral("Bar"), rawType, QStringLiteral("10.0.0.6"), 9101);
    QTRY_COMPARE(describe(browser.printers()),
                 QStringLiteral("Kitchen@10.0.0.5:9100 Bar@10.0.0.6:9101"));
    avahi.withdraw(QStringLiteral("Kitchen"));
    QTRY_COMPARE(describe(browser.printers()), QStringLiteral("Bar@10.0.0.6:9101"));
}

void MdnsPrinterBrowserTest::withoutAvahiListsNothing() {
    StandInAvahi bus;
    QVERIFY2(bus.isRunning(), qPrintable(bus.why()));
    // The bus runs, but with serving off nothing answers the browser's calls.
    bus.setServing(false);
    // Nothing alarming: not even a warning on the console.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    MdnsPrinterBrowser browser(bus.clientBus());
    // Counts printersChanged emissions; a start that finds nothing must emit none.
    QSignalSpy changed(&browser, &MdnsPrinterBrowser::printersChanged);
    browser.start();

    // A connection built from a name that was never connected, so this browser starts with no bus
    // at all.
    MdnsPrinterBrowser noBus(QDBusConnection(QStringLiteral("printchannel-no-such-bus")));
    noBus.start();

    // Spins the event loop for 300 ms so that late replies, errors or warnings from both browsers
    // arrive before the checks.
    QTest::qWait(300);
    QVERIFY(browser.printers().isEmpty());
    QCOMPARE(changed.count(), 0);
    QVERIFY(noBus.printers().isEmpty());
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(MdnsPrinterBrowserTest)
#include "mdns_printer_browser_test.moc"
