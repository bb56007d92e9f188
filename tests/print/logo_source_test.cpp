// Business logos of the application's receipts: data: URLs, pictures fetched from the POS's own
// origin and kept by address, and every way a logo cannot be had, said in words.
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>

#include "print/logo_source.h"
#include "standin_pos_server.h"
#include "task_outcome.h"

using namespace printchannel;
using namespace printchannel::fakes;

namespace {

QByteArray png(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

LogoRaster fetchLogo(LogoSource& logos, const QString& address, int paperDots = 576) {
    auto fetching = startTask(logos.logo(address, paperDots));
    // Longer than the fetch's own bound, so that the bound is what ends a fetch.
    if (!QTest::qWaitFor([&] { return fetching->done; }, 10'000))
        qFatal("the logo fetch did not end");
    return *fetching->value;
}

}  // namespace

class LogoSourceTest : public QObject {
    Q_OBJECT

private slots:
    void aPictureOfThePosIsFetchedOnceAndKept() {
        test::StandInPosServer pos;
        pos.serve(QStringLiteral("/logo.png"), png(1000, 100));
        LogoSource logos([&] { return pos.url(QStringLiteral("/")); });
        const QString address = pos.url(QStringLiteral("/logo.png")).toString();

        const LogoRaster first = fetchLogo(logos, address);
        QVERIFY2(first.image, first.failure.c_str());
        QCOMPARE(first.image->width, 576);
        QCOMPARE(first.image->height, 58);
        // Kept by address: another receipt, on other paper, asks the POS no more.
        const LogoRaster narrow = fetchLogo(logos, address, 384);
        QVERIFY(narrow.image);
        QCOMPARE(narrow.image->width, 384);
        QCOMPARE(pos.requests(QStringLiteral("/logo.png")), 1);
    }

    void onlyTheLastPicturesUsedAreKept() {
        test::StandInPosServer pos;
        const int count = LogoSource::maxKeptPictures + 1;
        for (int i = 0; i < count; ++i)
            pos.serve(QStringLiteral("/%1.png").arg(i), png(100, 10 + i));
        LogoSource logos([&] { return pos.url(QStringLiteral("/")); });
        const auto address = [&](int i) { return pos.url(QStringLiteral("/%1.png").arg(i)).toString(); };
        fetchLogo(logos, address(0));
        for (int i = 1; i < count; ++i) {
            fetchLogo(logos, address(i));
            fetchLogo(logos, address(0));  // used again and again: it stays
        }
        QCOMPARE(pos.requests(QStringLiteral("/0.png")), 1);
        // The least recently used of the others went when the last one came.
        QVERIFY(fetchLogo(logos, address(1)).image);
        QCOMPARE(pos.requests(QStringLiteral("/1.png")), 2);
        QCOMPARE(pos.requests(QStringLiteral("/%1.png").arg(count - 1)), 1);
    }

    void aDataUrlNeedsNoFetching() {
        LogoSource logos([] { return QUrl(QStringLiteral("http://127.0.0.1:1/")); });
        const LogoRaster logo =
            fetchLogo(logos, QStringLiteral("data:image/png;base64,") + png(16, 2).toBase64());
        QVERIFY(logo.image);
        QCOMPARE(logo.image->rows, (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
    }

    void aLogoThatCannotBeHadIsSaidWhy_data() {
        QTest::addColumn<QString>("path");     // on the stand-in POS; empty: `address` as it is
        QTest::addColumn<QString>("address");  // when there is no path
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("requests");     // of `path` after two receipts

        QTest::newRow("another origin") << "" << "http://127.0.0.2/logo.png"
                                        << "its address is not of the POS's own origin" << 0;
        QTest::newRow("another scheme") << "" << "ftp://127.0.0.1/logo.png"
                                        << "its address is not of the POS's own origin" << 0;
        QTest::newRow("not an address") << "" << "logo.png"
                                        << "its address is not of the POS's own origin" << 0;
        // What failed to come is not asked for again within a minute: a broken address does
        // not hold every receipt.
        QTest::newRow("missing") << "/missing.png" << ""
                                 << "it could not be fetched (Error transferring %1 - server "
                                    "replied: Status)"
                                 << 1;
        QTest::newRow("larger than 512 KB") << "/big.png" << ""
                                            << "its picture is larger than 512 KB" << 1;
        QTest::newRow("not a picture") << "/text.png" << ""
                                       << "it is not a PNG or JPEG picture" << 1;
    }

    void aLogoThatCannotBeHadIsSaidWhy() {
        QFETCH(QString, path);
        QFETCH(QString, address);
        QFETCH(QString, failure);
        QFETCH(int, requests);
        test::StandInPosServer pos;
        pos.serve(QStringLiteral("/big.png"), QByteArray(512 * 1024 + 1, 'x'));
        pos.serve(QStringLiteral("/text.png"), "<html>no logo here</html>");
        pos.serve(QStringLiteral("/missing.png"), {}, 404);
        LogoSource logos([&] { return pos.url(QStringLiteral("/")); });
        if (!path.isEmpty())
            address = pos.url(path).toString();
        for (int receipt = 0; receipt < 2; ++receipt) {
            const LogoRaster logo = fetchLogo(logos, address);
            QVERIFY(!logo.image);
            QCOMPARE(QString::fromStdString(logo.failure),
                     QStringLiteral("The logo is left out: ") + failure.arg(address));
        }
        if (!path.isEmpty())
            QCOMPARE(pos.requests(path), requests);
    }

    void aFetchEndsAfterThreeSeconds() {
        test::StandInPosServer pos;
        pos.hang(QStringLiteral("/slow.png"));
        LogoSource logos([&] { return pos.url(QStringLiteral("/")); });
        QElapsedTimer clock;
        clock.start();
        const LogoRaster logo = fetchLogo(logos, pos.url(QStringLiteral("/slow.png")).toString());
        QVERIFY(!logo.image);
        QCOMPARE(logo.failure, "The logo is left out: it could not be fetched within 3 seconds");
        // Cut off by the bound, not at once and not much later; Qt's coarse timers may fire up
        // to 5 % early.
        QVERIFY2(clock.elapsed() >= 2500 && clock.elapsed() < 6000,
                 QByteArray::number(clock.elapsed()));
    }
};

QTEST_GUILESS_MAIN(LogoSourceTest)
#include "logo_source_test.moc"
