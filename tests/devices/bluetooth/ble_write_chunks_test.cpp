// The split of one long write into ATT-sized writes.
#include <QTest>
#include <chrono>

#include <QCoro/QCoroTimer>

#include "devices/bluetooth/ble_write_chunks.h"
#include "task_outcome.h"

using namespace printchannel;
using namespace printchannel::fakes;
using namespace std::chrono_literals;

namespace {

// Builds a test value from each byte's index and a seed, so the values in one test differ from
// each other; seed 0 starts 0, 31, 62, and any dropped, doubled or swapped piece changes the
// joined bytes.
QByteArray patterned(int size, int seed) {
    QByteArray value(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        value[i] = char((i * 31 + i / 256 + seed) & 0xFF);  // no period of 20 or 182 hides a swap
    return value;
}

// What reached the "link": each piece as one ATT write, acknowledged a little later.
struct Link {
    // Every piece the fake link accepted, in arrival order; the tests join ranges of it back into
    // whole values.
    QList<QByteArray> pieces;
    int failAt = -1;  // the index of the piece that the device refuses
};

// The 1 ms sleep makes each piece finish in a later event-loop turn, so the queue has to wait for
// one write before the next. A refused piece throws before it is appended, so it never shows in
// pieces.
QCoro::Task<void> sendPiece(std::shared_ptr<Link> link, QByteArray piece) {
    co_await QCoro::sleepFor(1ms);
    // failAt is matched against the number of pieces already accepted: with failAt 2 the third
    // piece sent is refused, and resetting it to -1 lets every later piece through.
    if (link->pieces.size() == link->failAt) {
        link->failAt = -1;
        throw std::runtime_error("write refused");
    }
    link->pieces.append(piece);
}

// The lambda holds its own shared_ptr, so the Link lives as long as any piece still queued for it.
AttWriteQueue::PieceWriter writerFor(std::shared_ptr<Link> link) {
    return [link](QByteArray piece) { return sendPiece(link, std::move(piece)); };
}

QByteArray joined(const QList<QByteArray>& pieces, qsizetype from, qsizetype count) {
    QByteArray all;
    for (qsizetype i = from; i < from + count; ++i)
        all += pieces[i];
    return all;
}

}  // namespace

class BleWriteChunksTest : public QObject {
    Q_OBJECT

private slots:
    // Each row's piece count is the size divided by the piece size, rounded up: 3072 / 20 gives
    // 153 full pieces and one of 12, so 154; 3072 / 182 gives 16 and one of 160, so 17; 45 at MTU
    // 0 gives 20, 20 and 5.
    void piecesFitTheMtuAndRebuildTheValue_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("mtu");
        QTest::addColumn<int>("pieceSize");  // every piece but the last has exactly this size
        QTest::addColumn<int>("pieces");
        QTest::newRow("3 KB receipt, MTU 23") << 3072 << 23 << 20 << 154;
        QTest::newRow("exact multiple") << 40 << 23 << 20 << 2;
        QTest::newRow("shorter than one piece") << 7 << 23 << 20 << 1;
        QTest::newRow("negotiated MTU 185") << 3072 << 185 << 182 << 17;
        QTest::newRow("MTU 517 still sends values of at most 512") << 3072 << 517 << 512 << 6;
        QTest::newRow("MTU below the minimum counts as 23") << 45 << 0 << 20 << 3;
        QTest::newRow("unknown MTU (-1) counts as 23") << 21 << -1 << 20 << 2;
    }

    // The last piece may have any size from 1 to pieceSize, so an exact multiple such as 40 must
    // give two full pieces and no empty third.
    void piecesFitTheMtuAndRebuildTheValue() {
        QFETCH(int, size);
        QFETCH(int, mtu);
        QFETCH(int, pieceSize);
        QFETCH(int, pieces);

        const QByteArray value = patterned(size, 0);
        const QList<QByteArray> split = splitIntoAttWrites(value, mtu);
        QCOMPARE(split.size(), pieces);
        QByteArray joined;
        for (qsizetype i = 0; i < split.size(); ++i) {
            if (i + 1 < split.size())
                QCOMPARE(split[i].size(), qsizetype(pieceSize));
            else
                QVERIFY(split[i].size() >= 1 && split[i].size() <= pieceSize);
            joined += split[i];
        }
        QCOMPARE(joined, value);
    }

    // An empty value still yields exactly one piece, of zero bytes, rather than an empty list.
    void emptyValueIsOneEmptyWrite() {
        const QList<QByteArray> split = splitIntoAttWrites(QByteArray(), 23);
        QCOMPARE(split.size(), 1);
        QVERIFY(split[0].isEmpty());
    }

    void longWriteArrivesWholeAndInOrder() {
        AttWriteQueue queue;
        auto link = std::make_shared<Link>();
        const QByteArray receipt = patterned(3072, 1);
        auto written = startTask(queue.write(receipt, 23, writerFor(link)));
        // Each of the 154 pieces waits at least 1 ms in sendPiece, so the timeout leaves room for
        // a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(written->done, 10000);
        QVERIFY2(!written->error, written->errorText().c_str());
        QCOMPARE(link->pieces.size(), 154);
        QCOMPARE(joined(link->pieces, 0, link->pieces.size()), receipt);
    }

    // All three writes are started before any piece is acknowledged, and the queue must finish one
    // value's pieces before the next value's. At MTU 23 the values split into 5, 3 and 1 pieces,
    // which fixes the index ranges compared below.
    void overlappingWritesDoNotMix() {
        AttWriteQueue queue;
        auto link = std::make_shared<Link>();
        const QByteArray first = patterned(100, 2), second = patterned(60, 3),
                         third = patterned(5, 4);
        auto a = startTask(queue.write(first, 23, writerFor(link)));
        auto b = startTask(queue.write(second, 23, writerFor(link)));
        auto c = startTask(queue.write(third, 23, writerFor(link)));
        QTRY_VERIFY_WITH_TIMEOUT(a->done && b->done && c->done, 10000);
        QCOMPARE(link->pieces.size(), 5 + 3 + 1);
        QCOMPARE(joined(link->pieces, 0, 5), first);
        QCOMPARE(joined(link->pieces, 5, 3), second);
        QCOMPARE(joined(link->pieces, 8, 1), third);
    }

    // With failAt 2 the first value's pieces 0 and 1 (40 bytes) go in and its third is refused;
    // the second value's 30 bytes then follow as pieces of 20 and 10.
    void refusedPieceFailsItsWriteOnly() {
        AttWriteQueue queue;
        auto link = std::make_shared<Link>();
        link->failAt = 2;
        const QByteArray first = patterned(100, 5), second = patterned(30, 6);
        auto a = startTask(queue.write(first, 23, writerFor(link)));
        auto b = startTask(queue.write(second, 23, writerFor(link)));
        QTRY_VERIFY_WITH_TIMEOUT(a->done && b->done, 10000);
        QCOMPARE(a->errorText(), std::string("write refused"));
        QVERIFY2(!b->error, b->errorText().c_str());
        // Nothing more of the failed value was sent; the next write went whole.
        QCOMPARE(link->pieces.size(), 2 + 2);
        QCOMPARE(joined(link->pieces, 0, 2), first.left(40));
        QCOMPARE(joined(link->pieces, 2, 2), second);
    }
};

// The coroutines and QTRY waits need a running event loop, which this main provides without a GUI.
QTEST_GUILESS_MAIN(BleWriteChunksTest)
#include "ble_write_chunks_test.moc"
