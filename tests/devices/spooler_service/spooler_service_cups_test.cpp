// SpoolerService over the system spooler, against the private CUPS daemon of the tests (CUPS_SERVER
// points at it): listing, a composed receipt arriving unchanged, a stopped and a deleted queue, a
// waiting receipt taken back, and a print server that never answers.
#include <QTest>
#include <QTimer>
#include <fstream>
#include <iterator>

#include "devices/spooler/cups_spooler.h"
#include "devices/spooler_service/spooler_service.h"
#include "private_cups.h"
#include "receipt/order_parser.h"
#include "receipt/receipt_builder.h"
#include "task_outcome.h"

using namespace printchannel;
using namespace printchannel::fakes;
using namespace std::chrono_literals;
using printchannel::test::PrivateCupsQueue;

namespace {

constexpr SpoolerServiceTimings timings{100ms, 5000ms};
constexpr int waitMs = 20000;

ReceiptBytes composedReceipt() {
    std::ifstream in(PRINTCHANNEL_TEST_DATA_DIR "/delivery.json", std::ios::binary);
    const std::string message{std::istreambuf_iterator<char>(in), {}};
    const auto [customer, order] = parseOrderFromJsMessage(message);
    return buildReceipt(customer, order);
}

// A private queue as the service lists it: it prints on socket://, a network printer.
SpoolerQueue printerNamed(const std::string& name) {
    const QString n = QString::fromStdString(name);
    return SpoolerQueue{n, n, QueueKind::network};
}

}  // namespace

class SpoolerServiceCupsTest : public QObject {
    Q_OBJECT

    template <typename T>
    T run(QCoro::Task<T> task) {
        auto outcome = startTask(std::move(task));
        if (!QTest::qWaitFor([&] { return outcome->done; }, waitMs))
            throw std::runtime_error("a service call did not complete");
        if (outcome->error)
            std::rethrow_exception(outcome->error);
        if constexpr (!std::is_void_v<T>)
            return *outcome->value;
    }

private slots:
    void composedReceiptArrivesUnchanged() {
        PrivateCupsQueue queue(test::privateCupsQueueServices());
        SpoolerService spoolerService(createSystemSpooler, timings);

        const QList<SpoolerQueue> listed = run(spoolerService.getQueues());
        QVERIFY(listed.contains(printerNamed(queue.name())));
        const QString printer = QString::fromStdString(queue.name());

        const ReceiptBytes receipt = composedReceipt();
        QVERIFY(receipt.size() > 100);
        const auto before = queue.jobs().size();
        run(spoolerService.print(printer, receipt));
        QVERIFY(queue.nextJob() == receipt);
        const auto jobs = queue.jobs();
        QCOMPARE(jobs.size(), before + 1);
        QCOMPARE(jobs.back().title, std::string("ESC/POS Print Job"));
    }

    // The job waits in the stopped queue: print says so, and the receipt prints once the queue is
    // enabled.
    void stoppedQueueKeepsTheJob() {
        auto queue = PrivateCupsQueue::add("PrintChannel_Services_Stopped");
        queue.disable();
        SpoolerService spoolerService(createSystemSpooler, timings);
        const QString printer = QString::fromStdString(queue.name());

        const ReceiptBytes receipt = composedReceipt();
        try {
            run(spoolerService.print(printer, receipt));
            QFAIL("a job held in a stopped queue was reported as printed");
        } catch (const SpoolerError& e) {
            QCOMPARE(e.what(),
                     "Printer \"PrintChannel_Services_Stopped\" is stopped: Paused; the "
                     "receipt is waiting in the queue and prints when the printer is back.");
        }
        queue.enable();
        QVERIFY(queue.nextJob() == receipt);
    }

    void waitingJobIsTakenBack_data() {
        QTest::addColumn<int>("device");
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<int>("boundMs");
        QTest::addColumn<QString>("failure");
        QTest::newRow("the queue is stopped")
            << int(test::PrivateCupsDevice::listener) << true << 5000
            << QStringLiteral(
                   "Printer \"PrintChannel_Services_TakeBack\" is stopped: Paused; the receipt is "
                   "waiting in the queue and prints when the printer is back.");
        QTest::newRow("the printer is out of reach")
            << int(test::PrivateCupsDevice::refuse) << false << 3000
            << QStringLiteral(
                   "Printer \"PrintChannel_Services_TakeBack\" has not printed the receipt yet: "
                   "The printer may not exist or is unavailable at this time; the receipt is "
                   "waiting in the queue and prints when the printer is back.");
    }

    // The failure of a receipt that waits in the queue names its job, and taking that job back
    // cancels it: it never prints, even once the queue runs again.
    void waitingJobIsTakenBack() {
        QFETCH(int, device);
        QFETCH(bool, stopped);
        QFETCH(int, boundMs);
        QFETCH(QString, failure);
        auto queue = PrivateCupsQueue::add("PrintChannel_Services_TakeBack",
                                           static_cast<test::PrivateCupsDevice>(device));
        if (stopped)
            queue.disable();
        SpoolerServiceTimings quick = timings;
        quick.printBound = std::chrono::milliseconds(boundMs);
        SpoolerService spoolerService(createSystemSpooler, quick);
        const QString printer = QString::fromStdString(queue.name());

        std::optional<SpoolerJob> waiting;
        try {
            run(spoolerService.print(printer, composedReceipt()));
            QFAIL("a receipt that did not print was reported as printed");
        } catch (const SpoolerJobWaitingError& e) {
            QCOMPARE(QString::fromStdString(e.what()), failure);
            waiting = e.job();
        }
        const auto held = queue.jobs();
        QVERIFY(!held.empty());
        QCOMPARE(waiting->printerName, queue.name());
        QCOMPARE(waiting->id, held.back().id);

        QCOMPARE(run(spoolerService.takeBack(*waiting)), TakeBack::canceled);
        QCOMPARE(queue.jobs().back().state, 7);  // canceled
        if (stopped) {
            queue.enable();
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, queue.nextJob(3s));
            // The next receipt is the next job to arrive: the one taken back did not come late.
            const ReceiptBytes next{0x1B, 0x40, 'N', 0x0A};
            run(spoolerService.print(printer, next));
            QVERIFY(queue.nextJob() == next);
        }
        queue.remove();
    }

    // A job canceled at the print server while it prints ends as canceled, not as a printer's
    // failure: the page is told so.
    void canceledJobEndsAsCanceled() {
        auto queue = PrivateCupsQueue::add("PrintChannel_Services_Canceled",
                                           test::PrivateCupsDevice::silent);
        SpoolerService spoolerService(createSystemSpooler, timings);
        auto outcome = startTask(
            spoolerService.print(QString::fromStdString(queue.name()), composedReceipt()));
        QTRY_VERIFY_WITH_TIMEOUT(!queue.jobs().empty() && queue.jobs().back().state == 5, waitMs);
        queue.cancelJobs();
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, waitMs);
        QVERIFY(outcome->error);
        try {
            std::rethrow_exception(outcome->error);
        } catch (const SpoolerJobCanceledError& e) {
            QVERIFY2(std::string(e.what()).starts_with(
                         "Printer \"PrintChannel_Services_Canceled\" did not print the receipt: "
                         "the job was canceled"),
                     e.what());
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        queue.remove();
    }

    // A print server that accepts and never answers: the listing answers empty within its
    // limit, the print fails within its bound, and the loop turns meanwhile.
    void frozenServerStallsNothing() {
        test::PrivateCupsInstance server("Services_Frozen", "Services_Frozen_Queue",
                                         test::PrivateCupsDevice::listener);
        server.freeze();
        const std::string socket = server.server();
        SpoolerService spoolerService([socket] { return std::make_unique<CupsSpooler>(socket); },
                                      SpoolerServiceTimings{100ms, 1000ms, 2000ms, 250ms, 1000ms});
        const QString printer = QStringLiteral("Services_Frozen_Queue");

        int ticks = 0;
        QTimer beat;
        QObject::connect(&beat, &QTimer::timeout, [&] { ++ticks; });
        beat.start(10);
        QVERIFY(run(spoolerService.getQueues()).isEmpty());
        try {
            run(spoolerService.print(printer, composedReceipt()));
            QFAIL("a job to a frozen print server was reported as printed");
        } catch (const SpoolerError& e) {
            QCOMPARE(e.what(),
                     "Printer \"Services_Frozen_Queue\" cannot be opened: the print "
                     "server does not answer.");
        }
        // Whatever job it may hold cannot be taken back: it may still print.
        QCOMPARE(run(spoolerService.takeBack(SpoolerJob{"Services_Frozen_Queue", 1})),
                 TakeBack::failed);
        // A stalled loop would have run the beat a handful of times at most.
        QVERIFY2(ticks >= 50, qPrintable(QString::number(ticks)));
        server.kill();
    }

    void deletedQueueLeavesTheListAndItsJobIsRefused() {
        auto queue = PrivateCupsQueue::add("PrintChannel_Services_Gone");
        SpoolerService spoolerService(createSystemSpooler, timings);
        QVERIFY(run(spoolerService.getQueues()).contains(printerNamed(queue.name())));

        queue.remove();
        // Other queues remain, so the enumeration succeeds, without the deleted one.
        const QList<SpoolerQueue> after = run(spoolerService.getQueues());
        QVERIFY(!after.isEmpty());
        QVERIFY(!after.contains(printerNamed(queue.name())));
        const QString printer = QString::fromStdString(queue.name());

        try {
            run(spoolerService.print(printer, composedReceipt()));
            QFAIL("a job to a deleted queue was reported as printed");
        } catch (const SpoolerError& e) {
            QCOMPARE(e.what(),
                     "Printer \"PrintChannel_Services_Gone\" cannot be opened: The "
                     "printer or class does not exist.");
        }
    }
};

QTEST_GUILESS_MAIN(SpoolerServiceCupsTest)
#include "spooler_service_cups_test.moc"
