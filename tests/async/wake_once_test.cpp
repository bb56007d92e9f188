// WakeOnce: the one wake-up of a coroutine however often, and however close together, the
// conditions that settle it arrive.
#include <QTest>

#include "async/wake_once.h"
#include "task_outcome.h"

using namespace printchannel;
using namespace printchannel::fakes;

namespace {

QCoro::Task<int> countResumptions(WakeOnce& once, int& resumptions) {
    co_await once.wait();
    co_return ++resumptions;
}

}  // namespace

class WakeOnceTest : public QObject {
    Q_OBJECT
private slots:
    void wakesTheWaiterOnceWhenWokenRepeatedlyInOneTurn() {
        int resumptions = 0;
        {
            WakeOnce once;
            auto waiter = startTask(countResumptions(once, resumptions));
            once.wake();
            once.wake();
            once.wake();
            QTRY_VERIFY(waiter->done);
            QCOMPARE(*waiter->value, 1);
        }
        // Anything still queued for the finished waiter would run now.
        QTest::qWait(50);
        QCOMPARE(resumptions, 1);
    }

    void waitAfterTheWakeCompletesAtOnce() {
        int resumptions = 0;
        WakeOnce once;
        once.wake();
        auto waiter = startTask(countResumptions(once, resumptions));
        QVERIFY(waiter->done);  // no turn of the event loop needed
        QCOMPARE(resumptions, 1);
    }
};

QTEST_GUILESS_MAIN(WakeOnceTest)
#include "wake_once_test.moc"
