// FifoGate: holders get through strictly in the order they asked, never more than its capacity.
#include <QTest>
#include <vector>

#include "async/fifo_gate.h"
#include "task_outcome.h"

using namespace printchannel;
using namespace printchannel::fakes;

namespace {

// Takes a slot, notes its entry, and holds the slot until `leave` says so.
QCoro::Task<void> pass(FifoGate& gate, int id, std::vector<int>& entered, int& inside,
                       int& mostInside) {
    co_await gate.acquire();
    entered.push_back(id);
    mostInside = std::max(mostInside, ++inside);
}

}  // namespace

class FifoGateTest : public QObject {
    Q_OBJECT
private slots:
    void letsWaitersThroughInOrderWithinItsCapacity() {
        for (const int capacity : {1, 2}) {
            FifoGate gate(capacity);
            std::vector<int> entered;
            int inside = 0;
            int mostInside = 0;
            std::vector<std::shared_ptr<TaskOutcome<void>>> holders;
            for (int id = 0; id < 6; ++id)
                holders.push_back(startTask(pass(gate, id, entered, inside, mostInside)));
            QCOMPARE(int(entered.size()), capacity);  // the rest wait

            // A newcomer while slots are being handed over still queues behind the others.
            for (int left = 0; left < 6; ++left) {
                --inside;
                gate.release();
                if (left == 0)
                    holders.push_back(startTask(pass(gate, 6, entered, inside, mostInside)));
                QTest::qWait(1);
            }
            QTRY_COMPARE(int(entered.size()), 7);
            QCOMPARE(entered, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
            QCOMPARE(mostInside, capacity);
        }
    }

    void aGateThatGoesAwayReleasesItsWaiters() {
        std::vector<int> entered;
        int inside = 0;
        int mostInside = 0;
        std::shared_ptr<TaskOutcome<void>> waiter;
        {
            FifoGate gate(1);
            startTask(pass(gate, 0, entered, inside, mostInside));
            waiter = startTask(pass(gate, 1, entered, inside, mostInside));
        }
        QTRY_VERIFY(waiter->done);
    }
};

QTEST_GUILESS_MAIN(FifoGateTest)
#include "fifo_gate_test.moc"
