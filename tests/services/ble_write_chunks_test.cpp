// The split of one long write into ATT-sized writes.
#include <QTest>

#include "platform/bluetooth/ble_write_chunks.h"

using namespace printchannel;

class BleWriteChunksTest : public QObject {
    Q_OBJECT

private slots:
    void piecesFitTheMtuAndRebuildTheValue_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("mtu");
        QTest::addColumn<int>("pieceSize");  // every piece but the last has exactly this size
        QTest::addColumn<int>("pieces");
        // Each piece is MTU minus 3 bytes: 3072 / 20 = 153.6, so 154 pieces.
        QTest::newRow("3 KB receipt, MTU 23") << 3072 << 23 << 20 << 154;
        QTest::newRow("exact multiple") << 40 << 23 << 20 << 2;
        QTest::newRow("shorter than one piece") << 7 << 23 << 20 << 1;
        // 185 - 3 = 182, and 3072 / 182 ≈ 16.9 gives 17 pieces.
        QTest::newRow("negotiated MTU 185") << 3072 << 185 << 182 << 17;
        // An MTU of 0 acts as 23, so 45 bytes make 20 + 20 + 5.
        QTest::newRow("MTU below the minimum counts as 23") << 45 << 0 << 20 << 3;
        // A single byte past one full piece still needs a second write: 20 + 1.
        QTest::newRow("unknown MTU (-1) counts as 23") << 21 << -1 << 20 << 2;
    }

    void piecesFitTheMtuAndRebuildTheValue() {
        QFETCH(int, size);
        QFETCH(int, mtu);
        QFETCH(int, pieceSize);
        QFETCH(int, pieces);

        QByteArray value(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            value[i] = char((i * 31 + i / 256) & 0xFF);  // no period of 20 or 182 hides a swap

        const QList<QByteArray> split = splitIntoAttWrites(value, mtu);
        QCOMPARE(split.size(), pieces);
        QByteArray joined;
        for (qsizetype i = 0; i < split.size(); ++i) {
            // Only the last piece may be short, and it is never empty.
            if (i + 1 < split.size())
                QCOMPARE(split[i].size(), qsizetype(pieceSize));
            else
                QVERIFY(split[i].size() >= 1 && split[i].size() <= pieceSize);
            joined += split[i];
        }
        // Joining the pieces in order must rebuild the value byte for byte.
        QCOMPARE(joined, value);
    }

    void emptyValueIsOneEmptyWrite() {
        // An empty value still yields one write, with an empty payload.
        const QList<QByteArray> split = splitIntoAttWrites(QByteArray(), 23);
        QCOMPARE(split.size(), 1);
        QVERIFY(split[0].isEmpty());
    }
};

QTEST_GUILESS_MAIN(BleWriteChunksTest)
#include "ble_write_chunks_test.moc"
