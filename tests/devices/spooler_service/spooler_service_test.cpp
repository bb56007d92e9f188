// SpoolerService over a fake spooler, with short real timers in place of the 2 s poll and 3 s
// limit.
#include <QTest>
#include <QTimer>

#include "devices/spooler_service/spooler_service.h"
#include "fake_spooler.h"
#include "task_outcome.h"

using namespace printchannel;
using namespace printchannel::fakes;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(printchannel::TakeBack)

namespace {

// Limits are generous against the poll so that a loaded machine still delivers in time;
// assertions look at order and outcome, never at the clock.
constexpr SpoolerServiceTimings timings{60ms, 1500ms};
constexpr SpoolerServiceTimings shortLimit{20ms, 600ms};
constexpr int waitMs = 10000;

using Names = std::vector<std::string>;

QList<SpoolerQueue> printers(std::initializer_list<const char*> names) {
    QList<SpoolerQueue> list;
    for (const char* n : names)
        list.append(SpoolerQueue{QString::fromUtf8(n), QString::fromUtf8(n)});
    return list;
}

QList<SpoolerQueue> listNow(SpoolerService& spoolerService) {
    auto listing = startTask(spoolerService.getQueues());
    if (!QTest::qWaitFor([&] { return listing->done; }, waitMs) || !listing->value)
        return {SpoolerQueue{"<listing did not complete>", ""}};
    return *listing->value;
}

// Holds the fake's jobs at the printer for its lifetime, and lets them go however the test ends,
// so that the service's workers can finish.
struct JobsHeld {
    explicit JobsHeld(FakeSpooler::State& state) : state(state) { state.holdJobs = true; }
    ~JobsHeld() { state.holdJobs = false; }
    FakeSpooler::State& state;
};

struct Step {
    std::optional<Names> listed;  // std::nullopt: the enumeration fails
    QList<SpoolerQueue> expected;
};
struct MergeCase {
    const char* name;
    std::vector<Step> steps;
};

std::vector<MergeCase> mergeCases() {
    return {
        {"spooler order, new printers appended, known ones keep their place",
         {{Names{"Kitchen", "Bar"}, printers({"Kitchen", "Bar"})},
          {Names{"Office", "Bar", "Kitchen"}, printers({"Kitchen", "Bar", "Office"})}}},
        {"a deleted printer leaves the list at the next tick; one added back is appended",
         {{Names{"Kitchen", "Bar", "Office"}, printers({"Kitchen", "Bar", "Office"})},
          {Names{"Office", "Bar"}, printers({"Bar", "Office"})},
          {Names{"Kitchen", "Bar", "Office"}, printers({"Bar", "Office", "Kitchen"})}}},
        {"empty and repeated names are dropped",
         {{Names{"", "Kitchen", "Kitchen", ""}, printers({"Kitchen"})}}},
        {"a failed enumeration delivers nothing, even with known printers",
         {{Names{"Kitchen"}, printers({"Kitchen"})}, {std::nullopt, {}}}},
    };
}

}  // namespace

class SpoolerServiceTest : public QObject {
    Q_OBJECT

private slots:
    void listingAnswersTheFirstTickAfterTheCall() {
        auto spooler = std::make_shared<FakeSpooler::State>();
        spooler->setPrinters(Names{"Kitchen", "Bar"});
        SpoolerService spoolerService(FakeSpooler::factory(spooler), timings);
        QVERIFY(spoolerService.isSupported());
        QCOMPARE(spooler->created, 0);  // created on first use only

        auto listing = startTask(spoolerService.getQueues());
        QCOMPARE(spooler->created, 1);
        QCOMPARE(spooler->enumerations, 0);  // the first tick is one period away, not at once
        QVERIFY(!listing->done);
        // Printers installed before that tick are part of the answer.
        spooler->setPrinters(Names{"Kitchen", "Bar", "Office"});

        QTRY_VERIFY_WITH_TIMEOUT(listing->done, waitMs);
        QCOMPARE(*listing->value, printers({"Kitchen", "Bar", "Office"}));
        QCOMPARE(spooler->enumerations, 1);

        // The poll goes on after the listing.
        QTRY_VERIFY_WITH_TIMEOUT(spooler->enumerations >= 3, waitMs);
    }

    void mergeAndPrune_data() {
        QTest::addColumn<int>("row");
        const auto cases = mergeCases();
        for (std::size_t i = 0; i < cases.size(); ++i)
            QTest::newRow(cases[i].name) << int(i);
    }

    // Each step sets what the spooler lists and runs one listing.
    void mergeAndPrune() {
        QFETCH(int, row);
        const MergeCase c = mergeCases()[row];
        auto spooler = std::make_shared<FakeSpooler::State>();
        SpoolerService spoolerService(FakeSpooler::factory(spooler), timings);
        for (const Step& step : c.steps) {
            spooler->setPrinters(step.listed);
            QCOMPARE(listNow(spoolerService), step.expected);
        }
    }

    void emptyAfterTheLimitWhenNoTickSucceeds_data() {
        QTest::addColumn<int>("fault");
        QTest::newRow("no printers") << 0;
        QTest::newRow("enumeration throws") << 1;
        QTest::newRow("no spooler") << 2;
    }

    void emptyAfterTheLimitWhenNoTickSucceeds() {
        QFETCH(int, fault);
        auto spooler = std::make_shared<FakeSpooler::State>();
        spooler->setPrinters(std::nullopt);
        spooler->enumerationThrows = fault == 1;
        spooler->factoryThrows = fault == 2;
        SpoolerService spoolerService(FakeSpooler::factory(spooler), shortLimit);

        auto listing = startTask(spoolerService.getQueues());
        // A tick that finds nothing does not settle the listing: it waits for the limit.
        if (fault != 2)
            QTRY_VERIFY_WITH_TIMEOUT(spooler->enumerations >= 1, waitMs);
        QVERIFY(!listing->done);
        QTRY_VERIFY_WITH_TIMEOUT(listing->done, waitMs);
        QVERIFY2(!listing->error, listing->errorText().c_str());
        QVERIFY(listing->value->isEmpty());
    }

    void overlappingListingsShareThePoll() {
        auto spooler = std::make_shared<FakeSpooler::State>();
        spooler->setPrinters(Names{"Kitchen"});
        SpoolerService spoolerService(FakeSpooler::factory(spooler), timings);
        auto first = startTask(spoolerService.getQueues());
        auto second = startTask(spoolerService.getQueues());
        QTRY_VERIFY_WITH_TIMEOUT(first->done && second->done, waitMs);
        QCOMPARE(*first->value, printers({"Kitchen"}));
        QCOMPARE(*second->value, printers({"Kitchen"}));
    }

    // The later of two overlapping listings restarts the poll: the first tick comes one full
    // period after it, and that one delivery completes both.
    void aSecondListingRestartsThePoll() {
        auto spooler = std::make_shared<FakeSpooler::State>();
        spooler->setPrinters(Names{"Kitchen"});
        SpoolerService spoolerService(FakeSpooler::factory(spooler),
                                      SpoolerServiceTimings{1000ms, 5000ms});
        auto first = startTask(spoolerService.getQueues());
        QTest::qWait(400);
        QVERIFY(!first->done);
        QCOMPARE(spooler->enumerations, 0);

        auto second = startTask(spoolerService.getQueues());
        // Armed right after the restart and due before the restarted poll's first tick, this
        // timer fires first; the first listing's own period would have ended before it.
        int enumerationsMeanwhile = -1;
        QObject context;
        QTimer::singleShot(800ms, Qt::PreciseTimer, &context,
                           [&] { enumerationsMeanwhile = spooler->enumerations; });
        QTRY_VERIFY_WITH_TIMEOUT(first->done && second->done, waitMs);
        QCOMPARE(enumerationsMeanwhile, 0);
        QCOMPARE(*first->value, printers({"Kitchen"}));
        QCOMPARE(*second->value, printers({"Kitchen"}));
    }

    // A tick that blocks past the limit leaves its delivery and the limit's expiry both due at
    // once: the listing must complete exactly once and nothing may touch it afterwards.
    void deliveryRacingTheLimitCompletesTheListingOnce() {
        auto spooler = std::make_shared<FakeSpooler::State>();
        spooler->setPrinters(Names{"Kitchen"});
        spooler->enumerationDelay = 80ms;
        SpoolerService spoolerService(FakeSpooler::factory(spooler),
                                      SpoolerServiceTimings{20ms, 40ms});
        for (int round = 0; round < 5; ++round) {
            auto listing = startTask(spoolerService.getQueues());
            QTRY_VERIFY_WITH_TIMEOUT(listing->done, waitMs);
            QVERIFY2(!listing->error, listing->errorText().c_str());
            QVERIFY(listing->value->isEmpty() || *listing->value == printers({"Kitchen"}));
            QTest::qWait(150);  // late deliveries of this listing's ticks run here
        }
    }

    void rawJobToTheNamedPrinter() {
        auto spooler = std::make_shared<FakeSpooler::State>();
        spooler->setPrinters(Names{"Kitchen", "Bar"});
        SpoolerService spoolerService(FakeSpooler::factory(spooler), timings);
        const std::vector<std::uint8_t> receipt{0x1B, 0x40, 0x00, 0xFF, 'A',
                                                0x0A, 0x1D, 0x56, 0x00};
        for (const char* name : {"Bar", "Kitchen"}) {
            auto printed = startTask(spoolerService.print(QString::fromUtf8(name), receipt));
            QTRY_VERIFY(printed->done);
            QVERIFY2(!printed->error, printed->errorText().c_str());
        }
        QCOMPARE(spooler->jobs().size(), std::size_t(2));
        QCOMPARE(spooler->jobs()[0].printer, std::string("Bar"));
        QCOMPARE(spooler->jobs()[1].printer, std::string("Kitchen"));
        QCOMPARE(spooler->jobs()[0].document, std::string("ESC/POS Print Job"));
        QVERIFY(spooler->jobs()[0].bytes == receipt);
        QCOMPARE(spooler->created, 1);       // one spooler client for the life of the service
        QCOMPARE(spooler->enumerations, 0);  // printing lists nothing
    }

    // print completes only when the job has ended, and the spooler calls leave the loop free.
    void printEndsWithTheJobWhileTheLoopRuns() {
        auto spooler = std::make_shared<FakeSpooler::State>();
        SpoolerService spoolerService(FakeSpooler::factory(spooler), timings);
        spooler->holdJobs = true;
        int ticks = 0;
        QTimer beat;
        QObject::connect(&beat, &QTimer::timeout, [&] { ++ticks; });
        beat.start(10);
        auto printed = startTask(spoolerService.print(QStringLiteral("Kitchen"), {0x1B, 0x40}));
        QTRY_COMPARE(spooler->jobs().size(), std::size_t(1));
        QTRY_VERIFY(ticks >= 5);  // the loop turns while the job is followed
        QVERIFY(!printed->done);
        QCOMPARE(spooler->followed.load(), 0);

        spooler->holdJobs = false;
        QTRY_VERIFY(printed->done);
        QVERIFY2(!printed->error, printed->errorText().c_str());
        QCOMPARE(spooler->followed.load(), 1);
    }

    // Receipts of one printer reach the spooler in call order, at most a few at a time; the
    // following of earlier ones does not stop later submissions up to that number.
    void receiptsOfOnePrinterLeaveInOrderAFewAtATime() {
        auto spooler = std::make_shared<FakeSpooler::State>();
        SpoolerService spoolerService(FakeSpooler::factory(spooler), timings);
        spooler->holdJobs = true;
        std::vector<std::shared_ptr<TaskOutcome<void>>> prints;
        for (std::uint8_t i = 0; i < 12; ++i)
            prints.push_back(startTask(spoolerService.print(QStringLiteral("Kitchen"), {i})));
        auto other = startTask(spoolerService.print(QStringLiteral("Bar"), {0xBB}));
        QTRY_COMPARE(spooler->jobs().size(), std::size_t(receiptsInFlightPerPrinter + 1));
        QTest::qWait(50);
        QCOMPARE(spooler->jobs().size(), std::size_t(receiptsInFlightPerPrinter + 1));

        spooler->holdJobs = false;
        for (const auto& print : prints)
            QTRY_VERIFY(print->done);
        QTRY_VERIFY(other->done);
        std::vector<std::uint8_t> kitchen;
        for (const auto& job : spooler->jobs())
            if (job.printer == "Kitchen")
                kitchen.push_back(job.bytes.at(0));
        QCOMPARE(kitchen, (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
        QVERIFY(spooler->mostFollowing <= receiptsInFlightPerPrinter + 1);
    }

    void failedPrintIsReported_data() {
        QTest::addColumn<int>("fault");  // 0 refused, 1 failed at the printer, 2 still waiting
        QTest::addColumn<QString>("failure");
        QTest::newRow("the spooler refuses the job")
            << 0
            << QStringLiteral(
                   "Printer \"Kitchen\" did not take the receipt: the printer is out of paper.");
        QTest::newRow("the job fails at the printer")
            << 1
            << QStringLiteral(
                   "Printer \"Kitchen\" did not print the receipt: the printer is out of paper.");
        QTest::newRow("the job waits in the queue")
            << 2
            << QStringLiteral(
                   "Printer \"Kitchen\" has not printed the receipt yet: the printer "
                   "is out of paper; the receipt is waiting in the queue and prints "
                   "when the printer is back.");
    }

    // The failed receipt is not sent again, and the printer still takes the next one. Only a
    // receipt that waits in the queue comes with its job, to be taken back.
    void failedPrintIsReported() {
        QFETCH(int, fault);
        QFETCH(QString, failure);
        auto spooler = std::make_shared<FakeSpooler::State>();
        SpoolerService spoolerService(FakeSpooler::factory(spooler), timings);
        const std::string reason = "the printer is out of paper";
        (fault == 0   ? spooler->refusal
         : fault == 1 ? spooler->jobFailure
                      : spooler->waitingReason) = reason;
        auto failed = startTask(spoolerService.print(QStringLiteral("Kitchen"), {0x1B, 0x40}));
        QTRY_VERIFY(failed->done);
        QVERIFY(failed->error);
        QCOMPARE(QString::fromStdString(failed->errorText()), failure);
        QCOMPARE(spooler->jobs().size(), std::size_t(fault == 0 ? 0 : 1));
        std::optional<SpoolerJob> waiting;
        try {
            std::rethrow_exception(failed->error);
        } catch (const SpoolerJobWaitingError& e) {
            waiting = e.job();
        } catch (const SpoolerError&) {
        }
        QCOMPARE(waiting.has_value(), fault == 2);
        if (waiting) {
            QCOMPARE(waiting->printerName, std::string("Kitchen"));
            QCOMPARE(waiting->id, 1);  // the fake numbers its jobs from 1
        }

        spooler->refusal.reset();
        spooler->jobFailure.reset();
        spooler->waitingReason.reset();
        auto next = startTask(spoolerService.print(QStringLiteral("Kitchen"), {0x1B, 0x40}));
        QTRY_VERIFY(next->done);
        QVERIFY2(!next->error, next->errorText().c_str());
    }

    // A submission that the spooler never took is tried again, a bounded number of times.
    void submissionNotTakenIsTriedAgain_data() {
        QTest::addColumn<int>("notTaken");  // submissions that fail before the spooler takes them
        QTest::addColumn<bool>("printed");
        QTest::newRow("all but the last attempt") << submissionAttempts - 1 << true;
        QTest::newRow("every attempt") << submissionAttempts + 1 << false;
    }

    void submissionNotTakenIsTriedAgain() {
        QFETCH(int, notTaken);
        QFETCH(bool, printed);
        auto spooler = std::make_shared<FakeSpooler::State>();
        SpoolerServiceTimings quick = timings;
        quick.resubmitPause = 10ms;
        SpoolerService spoolerService(FakeSpooler::factory(spooler), quick);
        spooler->notTakenFailures = notTaken;
        auto print = startTask(spoolerService.print(QStringLiteral("Kitchen"), {0x1B, 0x40}));
        QTRY_VERIFY(print->done);
        QCOMPARE(!print->error, printed);
        QCOMPARE(spooler->jobs().size(), std::size_t(printed ? 1 : 0));
        if (!printed)
            QVERIFY(print->errorText().find("closed the connection") != std::string::npos);
        QCOMPARE(spooler->notTakenFailures.load(), printed ? 0 : 1);  // never more than allowed
    }

    void takeBackAnswersWhatTheSpoolerSays_data() {
        QTest::addColumn<int>("fault");  // 0 none, 1 the spooler throws, 2 hangs, 3 no spooler
        QTest::addColumn<TakeBack>("answer");
        QTest::addColumn<TakeBack>("expected");
        QTest::newRow("canceled") << 0 << TakeBack::canceled << TakeBack::canceled;
        QTest::newRow("already printed")
            << 0 << TakeBack::alreadyPrinted << TakeBack::alreadyPrinted;
        QTest::newRow("gone") << 0 << TakeBack::gone << TakeBack::gone;
        QTest::newRow("failed") << 0 << TakeBack::failed << TakeBack::failed;
        QTest::newRow("the spooler throws") << 1 << TakeBack::canceled << TakeBack::failed;
        QTest::newRow("the spooler does not answer") << 2 << TakeBack::canceled << TakeBack::failed;
        QTest::newRow("no spooler") << 3 << TakeBack::canceled << TakeBack::failed;
    }

    // The job goes to the spooler as it came, off the loop, and the spooler's answer comes back;
    // a spooler that throws, hangs past the bound or cannot be made answers failed.
    void takeBackAnswersWhatTheSpoolerSays() {
        QFETCH(int, fault);
        QFETCH(TakeBack, answer);
        QFETCH(TakeBack, expected);
        auto spooler = std::make_shared<FakeSpooler::State>();
        spooler->takeBackAnswer = answer;
        spooler->takeBackThrows = fault == 1;
        spooler->takeBackHangs = fault == 2;
        spooler->factoryThrows = fault == 3;
        SpoolerServiceTimings quick = timings;
        quick.takeBack = 300ms;
        SpoolerService spoolerService(FakeSpooler::factory(spooler), quick);

        auto takenBack = startTask(spoolerService.takeBack(SpoolerJob{"Kitchen", 17}));
        if (fault != 3)
            QVERIFY(!takenBack->done);  // the spooler is asked on a worker
        QTRY_VERIFY_WITH_TIMEOUT(takenBack->done, waitMs);
        QVERIFY2(!takenBack->error, takenBack->errorText().c_str());
        QCOMPARE(*takenBack->value, expected);
        const auto asked = spooler->takenBack();
        QCOMPARE(asked.size(), std::size_t(fault == 3 ? 0 : 1));
        if (!asked.empty()) {
            QCOMPARE(asked[0].printerName, std::string("Kitchen"));
            QCOMPARE(asked[0].id, 17);
        }
    }

    // Every worker may be following a job of some printer when a job is to be taken back: that
    // does not wait for them.
    void takeBackDoesNotWaitBehindFollowedJobs() {
        auto spooler = std::make_shared<FakeSpooler::State>();
        SpoolerService spoolerService(FakeSpooler::factory(spooler), timings);
        JobsHeld held(*spooler);
        std::vector<std::shared_ptr<TaskOutcome<void>>> prints;
        for (const char* printer : {"Kitchen", "Bar", "Office", "Terrace", "Cellar"})
            for (std::uint8_t i = 0; i < receiptsInFlightPerPrinter; ++i)
                prints.push_back(startTask(spoolerService.print(QString::fromUtf8(printer), {i})));
        // As many as the workers can follow at once; the others wait for a worker.
        QTRY_VERIFY_WITH_TIMEOUT(spooler->following >= 16, waitMs);

        auto takenBack = startTask(spoolerService.takeBack(SpoolerJob{"Kitchen", 1}));
        QTRY_VERIFY_WITH_TIMEOUT(takenBack->done, waitMs);
        QCOMPARE(*takenBack->value, TakeBack::canceled);
        QCOMPARE(spooler->followed.load(), 0);

        spooler->holdJobs = false;
        for (const auto& print : prints)
            QTRY_VERIFY_WITH_TIMEOUT(print->done, waitMs);
    }

    void printWithoutSpoolerFails() {
        auto spooler = std::make_shared<FakeSpooler::State>();
        spooler->factoryThrows = true;
        SpoolerService spoolerService(FakeSpooler::factory(spooler), timings);
        auto print = startTask(spoolerService.print(QStringLiteral("Kitchen"), {0x1B, 0x40}));
        QTRY_VERIFY(print->done);
        QCOMPARE(print->errorText(), "The print spooler is not available.");
    }
};

QTEST_GUILESS_MAIN(SpoolerServiceTest)
#include "spooler_service_test.moc"
