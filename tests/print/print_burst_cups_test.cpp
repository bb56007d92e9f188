// A burst of receipts for one queue of the private CUPS daemon, through the print service and the
// real spooler: every receipt arrives, once, in the order its message was posted, and none fails.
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

using namespace printchannel;
using namespace printchannel::fakes;
using printchannel::test::PrivateCupsQueue;

class PrintBurstCupsTest : public QObject {
    Q_OBJECT

private slots:
    void aThousandReceiptsArriveCompleteAndInOrder() {
        constexpr int count = 1000;
        PrivateCupsQueue queue = PrivateCupsQueue::add("PrintChannel_Burst");

        SpoolerService spooler(createSystemSpooler);
        BluetoothService bluetooth(
            std::make_shared<FakeBleCentral>(),
            FakeClassicDiscovery::factory(std::make_shared<FakeClassicDiscovery::State>()),
            std::make_shared<FakePermissionService>());
        DevicePrinters printers(spooler, bluetooth);
        PrinterRoles roles(settingsFromValues("burst.conf", {{"printers", "receipt",
                                                              "spooler:PrintChannel_Burst"}}),
                           QString());
        PrintService service(roles, printers);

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
};

QTEST_GUILESS_MAIN(PrintBurstCupsTest)
#include "print_burst_cups_test.moc"
