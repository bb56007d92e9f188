// Receipts through the print service and the real spooler into the private CUPS daemon: a burst
// for one queue arrives whole, once and in posted order; a stopped queue holds its receipts with
// us, not at the spooler, so they print once when it starts again, or once on another printer.
#include <QTest>
#include <memory>
#include <stdexcept>
#include <vector>

#include "fake_ble_central.h"
#include "fake_classic_discovery.h"
#include "fake_permission_service.h"
#include "print/device_printers.h"
#include "print/print_service.h"
#include "print/printer_roles.h"
#include "private_cups.h"
#include "receipt/order_parser.h"
#include "receipt/receipt_builder.h"
#include "task_outcome.h"

#include <QCoro/QCoroTask>

using namespace printchannel;
using namespace printchannel::fakes;
using printchannel::test::PrivateCupsQueue;

namespace {

// The print service over the real spooler, with `receipt` as the receipt role's printer.
struct Rig {
    SpoolerService spooler{createSystemSpooler};
    BluetoothService bluetooth{
        std::make_shared<FakeBleCentral>(),
        FakeClassicDiscovery::factory(std::make_shared<FakeClassicDiscovery::State>()),
        std::make_shared<FakePermissionService>()};
    DevicePrinters printers{spooler, bluetooth};
    PrinterRoles roles;
    PrintService service{roles, printers};

    explicit Rig(const std::string& receipt)
        : roles(settingsFromValues("cups.conf", {{"printers", "receipt", receipt}}), QString()) {}
};

}  // namespace

class PrintBurstCupsTest : public QObject {
    Q_OBJECT

private slots:
    void aThousandReceiptsArriveCompleteAndInOrder() {
        constexpr int count = 1000;
        PrivateCupsQueue queue = PrivateCupsQueue::add("PrintChannel_Burst");

        Rig rig("spooler:PrintChannel_Burst");
        PrintService& service = rig.service;

        std::vector<std::vector<std::uint8_t>> expected;
        std::vector<std::shared_ptr<TaskOutcome<PrintOutcome>>> runs;
        for (int i = 0; i < count; ++i) {
            const std::string message =
                "{\"receiptData\":{\"header\":{\"businessName\":\"Burst\",\"orderNoValue\":\"" +
                std::to_string(i) + "\"},\"footer\":{}}}";
            const auto [customer, order] = parseOrderFromJsMessage(message);
            expected.push_back(buildReceipt(customer, order));
            runs.push_back(startTask(service.print(QString::fromStdString(message))));
        }

        int failed = 0;
        for (const auto& run : runs) {
            QTRY_VERIFY_WITH_TIMEOUT(run->done, 120000);
            if (run->error) {
                ++failed;
                qWarning("%s", run->errorText().c_str());
            }
        }
        QCOMPARE(failed, 0);
        for (int i = 0; i < count; ++i)
            QVERIFY2(queue.nextJob() == expected[i], qPrintable(QString::number(i)));
        // Nothing doubled: no job beyond the thousand reaches the printer. (The scheduler's own job
        // list keeps only its last 500.)
        bool extra = true;
        try {
            queue.nextJob(std::chrono::milliseconds(1000));
        } catch (const std::runtime_error&) {
            extra = false;
        }
        QVERIFY(!extra);
        queue.remove();
    }

    void aStoppedQueueHoldsItsReceiptsUntilItStartsOrThemMoving() {
        PrivateCupsQueue stopped = PrivateCupsQueue::add("PrintChannel_Stopped");
        PrivateCupsQueue other = PrivateCupsQueue::add("PrintChannel_Other");
        stopped.disable();

        Rig rig("spooler:PrintChannel_Stopped");
        PrintService& service = rig.service;
        service.setRetryInterval(std::chrono::milliseconds(100));
        int waiting = 0;
        service.setOutageObserver([&waiting](const PrinterOutage& outage) {
            waiting = outage.waiting;
        });
        // The pick of "Choose another printer".
        service.setChooser([](QString) -> QCoro::Task<std::optional<PrinterReference>> {
            co_return PrinterReference{PrinterReference::Kind::spooler, "PrintChannel_Other"};
        });

        std::vector<std::vector<std::uint8_t>> expected;
        const auto post = [&](int number) {
            const std::string message =
                "{\"receiptData\":{\"header\":{\"orderNoValue\":\"" + std::to_string(number) +
                "\"},\"footer\":{}}}";
            const auto [customer, order] = parseOrderFromJsMessage(message);
            expected.push_back(buildReceipt(customer, order));
            return startTask(service.print(QString::fromStdString(message)));
        };

        // Held, then printed once when the queue starts again.
        auto first = post(1);
        QTRY_COMPARE_WITH_TIMEOUT(waiting, 1, 10000);
        QTest::qWait(300);
        QVERIFY(stopped.jobs().empty());  // the spooler never holds a copy of its own
        stopped.enable();
        QTRY_VERIFY_WITH_TIMEOUT(first->done, 30000);
        QVERIFY2(!first->error, first->errorText().c_str());
        QVERIFY(stopped.nextJob() == expected[0]);

        // Moved while held: exactly one receipt, on the other queue, and none when the first
        // starts again.
        stopped.disable();
        auto second = post(2);
        auto third = post(3);
        QTRY_COMPARE_WITH_TIMEOUT(waiting, 2, 10000);
        startTask(service.moveHeld(QStringLiteral("spooler:PrintChannel_Stopped"), false));
        QTRY_VERIFY_WITH_TIMEOUT(second->done && third->done, 30000);
        QVERIFY2(!second->error && !third->error, second->errorText().c_str());
        QVERIFY(other.nextJob() == expected[1]);
        QVERIFY(other.nextJob() == expected[2]);
        stopped.enable();
        bool doubled = true;
        try {
            stopped.nextJob(std::chrono::milliseconds(1500));
        } catch (const std::runtime_error&) {
            doubled = false;
        }
        QVERIFY(!doubled);
        stopped.remove();
        other.remove();
    }
};

QTEST_GUILESS_MAIN(PrintBurstCupsTest)
#include "print_burst_cups_test.moc"
