// The printers' states as the print service follows them, over the real devices: a queue of the
// private CUPS daemon (disabled, or with a printer's reasons) and the stand-in network printer
// (its paper, its drawer), read with short intervals.
#include <QElapsedTimer>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "fake_ble_central.h"
#include "fake_classic_discovery.h"
#include "fake_permission_service.h"
#include "print/device_printers.h"
#include "print/print_service.h"
#include "print/printer_roles.h"
#include "private_cups.h"
#include "standin_network_printer.h"
#include "task_outcome.h"

using namespace printchannel;
using namespace printchannel::fakes;
using namespace std::chrono_literals;
using printchannel::test::NetworkScenario;
using printchannel::test::PrivateCupsQueue;
using printchannel::test::StandInNetworkPrinter;

namespace {

// The print service over the real devices with the given [printers] lines.
struct Rig {
    SpoolerService spooler{createSystemSpooler};
    BluetoothService bluetooth{
        std::make_shared<FakeBleCentral>(),
        FakeClassicDiscovery::factory(std::make_shared<FakeClassicDiscovery::State>()),
        std::make_shared<FakePermissionService>()};
    DevicePrinters printers{spooler, bluetooth};
    PrinterRoles roles;
    PrintService service{roles, printers};

    explicit Rig(const std::vector<SettingsValue>& printerLines)
        : roles(settingsFromValues("states.conf", printerLines), QString()) {}

    // printers() as the page asks it: "ROLE STATE DRAWER" lines.
    QStringList pageStates() {
        auto reading = startTask(service.printerStates(2s));
        [&] { QTRY_VERIFY_WITH_TIMEOUT(reading->done, 5000); }();
        QStringList lines;
        for (const RolePrinterState& state :
             reading->value.value_or(std::vector<RolePrinterState>{}))
            lines << line(state);
        return lines;
    }

    static QString line(const RolePrinterState& state) {
        return state.role + QLatin1Char(' ') +
               QString::fromLatin1(statusName(state.status).data()) + QLatin1Char(' ') +
               (!state.drawerOpen   ? QStringLiteral("-")
                : *state.drawerOpen ? QStringLiteral("open")
                                    : QStringLiteral("closed"));
    }
};

}  // namespace

class PrinterStatesTest : public QObject {
    Q_OBJECT

private slots:
    // A disabled queue is stopped; the reasons its printer reports come first.
    void spoolerQueuesTellTheirStateAndReasons() {
        PrivateCupsQueue queue = PrivateCupsQueue::add("PrintChannel_States");
        Rig rig({{"printers", "kitchen", "spooler:PrintChannel_States"}});
        QCOMPARE(rig.pageStates(), QStringList{"kitchen ready -"});

        queue.disable();
        QCOMPARE(rig.pageStates(), QStringList{"kitchen stopped -"});
        queue.enable();

        const struct {
            std::vector<std::string> reasons;
            const char* state;
        } cases[] = {
            {{"media-empty-error"}, "kitchen paper-out -"},
            {{"media-low-report"}, "kitchen paper-low -"},
            {{"cover-open-error"}, "kitchen cover-open -"},
            {{"offline-report"}, "kitchen offline -"},
            {{}, "kitchen ready -"},
        };
        for (const auto& c : cases) {
            queue.setReasons(c.reasons);
            QCOMPARE(rig.pageStates(), QStringList{QString::fromLatin1(c.state)});
        }
        queue.remove();
    }

    // The stand-in's paper runs out and comes back, its drawer opens on the pulse and is shut:
    // the following hears each change within its interval.
    void followingHearsTheNetworkPrintersPaperAndDrawer() {
        StandInNetworkPrinter printer(NetworkScenario::ready);
        Rig rig({{"printers", "receipt", printer.reference()}});
        QStringList told;
        rig.service.followPrinters(
            [&told](const RolePrinterState& state) { told << Rig::line(state); },
            {.device = 200ms, .spooler = 200ms}, 2s);
        QTRY_COMPARE_WITH_TIMEOUT(told, QStringList{"receipt ready closed"}, 5000);

        printer.setScenario(NetworkScenario::paperOut);
        QTRY_COMPARE_WITH_TIMEOUT(told.size(), 2, 5000);
        QCOMPARE(told.back(), QStringLiteral("receipt paper-out closed"));
        QCOMPARE(rig.pageStates(), QStringList{"receipt paper-out closed"});

        // The drawer opens without paper.
        auto opened = startTask(rig.service.openDrawer(QStringLiteral("receipt")));
        QTRY_VERIFY_WITH_TIMEOUT(opened->done, 10000);
        QVERIFY2(!opened->error, opened->errorText().c_str());
        QVERIFY(printer.drawerOpen());
        QTRY_COMPARE_WITH_TIMEOUT(told.size(), 3, 5000);
        QCOMPARE(told.back(), QStringLiteral("receipt paper-out open"));

        printer.setScenario(NetworkScenario::ready);
        printer.shutDrawer();
        QTRY_VERIFY_WITH_TIMEOUT(told.back() == QStringLiteral("receipt ready closed"), 5000);
    }

    // Forty pages asking printers() of a printer that never answers state queries share one
    // read: the next ticket is not held behind forty of them.
    void manyAsksOfASilentPrinterDoNotHoldItsNextTicket() {
        StandInNetworkPrinter printer(NetworkScenario::silent);
        Rig rig({{"printers", "receipt", printer.reference()}});
        std::vector<std::shared_ptr<TaskOutcome<std::vector<RolePrinterState>>>> asks;
        for (int i = 0; i < 40; ++i)
            asks.push_back(startTask(rig.service.printerStates(2s)));
        QElapsedTimer clock;
        clock.start();
        auto printing = startTask(rig.service.print(QStringLiteral(
            R"({"receiptData": {"header": {"orderNoValue": "40"}, "footer": {}}})")));
        QTRY_VERIFY_WITH_TIMEOUT(printing->done, 10000);
        QVERIFY2(!printing->error, printing->errorText().c_str());
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        for (const auto& ask : asks) {
            QTRY_VERIFY_WITH_TIMEOUT(ask->done, 5000);
            QCOMPARE(Rig::line(ask->value->front()), QStringLiteral("receipt unknown -"));
        }
        // One connection for the shared read, one for the ticket.
        QVERIFY(printer.waitForJobs(2, 5s));
        QCOMPARE(printer.jobs().size(), std::size_t(2));
    }
};

QTEST_GUILESS_MAIN(PrinterStatesTest)
#include "printer_states_test.moc"
