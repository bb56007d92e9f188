// The drawn receipt: the paper's size, where the ink of bold, centred and right-aligned text lands,
// the cut, the font that draws every code page, and the application's preview window.
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QTest>
#include <cstdlib>
#include <string>

#include "hex_bytes.h"
#include "preview/esc_pos_reader.h"
#include "preview/receipt_image.h"
#include "preview/receipt_preview_window.h"
#include "receipt/code_page_tables.h"

using namespace printchannel;

namespace {

QImage draw(const char* bytes) {
    const PrintedReceipt receipt = readEscPos(test::hex(bytes));
    if (!receipt.problems.empty())
        qFatal("%s", describe(receipt.problems.front()).c_str());
    return drawReceipt(receipt);
}

bool inked(const QImage& image, int x, int y) {
    return qGray(image.pixel(x, y)) < 128;
}

// The smallest rectangle that holds every dark pixel of `line` (0 = the first line).
QRect inkOfLine(const QImage& image, int line) {
    const int top = paperEndPixels + line * linePixels;
    QRect ink;
    for (int y = top; y < top + linePixels; ++y)
        for (int x = 0; x < image.width(); ++x)
            if (inked(image, x, y))
                ink |= QRect(x, y, 1, 1);
    return ink;
}

int inkCount(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += inked(image, x, y);
    return count;
}

}  // namespace

class ReceiptImageTest : public QObject {
    Q_OBJECT

private slots:
    void paperIsEightyMillimetresAndGrowsWithTheLines() {
        const QImage one = draw("'A' 0A");
        const QImage three = draw("'A' 0A 0A 'B' 0A");
        QCOMPARE(one.width(), 640);
        QCOMPARE(three.width(), 640);
        QCOMPARE(one.height(), 2 * paperEndPixels + linePixels);
        QCOMPARE(three.height() - one.height(), 2 * linePixels);
        QVERIFY(inkOfLine(three, 1).isNull());
        QVERIFY(!inkOfLine(three, 2).isNull());
        // The paper is white where nothing is printed.
        QCOMPARE(one.pixel(0, 0), qRgb(255, 255, 255));
    }

    void doubledCharactersAreStretchedOnATallerLine() {
        const QImage normal = draw("'H' 0A 'x' 0A");
        const QImage large = draw("1D 21 11 'H' 0A 1D 21 00 'x' 0A");
        QCOMPARE(large.height() - normal.height(), glyphHeightDots);
        const auto ink = [](const QImage& image, int top, int height) {
            QRect rect;
            for (int y = top; y < top + height; ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (inked(image, x, y))
                        rect |= QRect(x, y, 1, 1);
            return rect;
        };
        const QRect small = ink(normal, paperEndPixels, linePixels);
        const QRect big = ink(large, paperEndPixels, linePixels + glyphHeightDots);
        QVERIFY2(std::abs((big.left() - 32) - 2 * (small.left() - 32)) <= 1,
                 qPrintable(QString::number(big.left())));
        QVERIFY2(std::abs(big.width() - 2 * small.width()) <= 2,
                 qPrintable(QString::number(big.width())));
        QVERIFY2(std::abs(big.height() - 2 * small.height()) <= 2,
                 qPrintable(QString::number(big.height())));
        // The next line starts below the doubled one.
        QCOMPARE(ink(large, paperEndPixels + linePixels + glyphHeightDots, linePixels).height(),
                 ink(normal, paperEndPixels + linePixels, linePixels).height());
    }

    void centredTextInksItsCells() {
        // "AB" centred: dots 276 to 300 of the printable line, which starts 32 pixels in.
        const QRect ink = inkOfLine(draw("1B 61 31 'AB' 0A"), 0);
        QVERIFY2(ink.left() >= 32 + 276 && ink.left() <= 32 + 276 + 3,
                 qPrintable(QString::number(ink.left())));
        QVERIFY2(ink.right() < 32 + 300 && ink.right() >= 32 + 300 - 4,
                 qPrintable(QString::number(ink.right())));
        // The character hangs from the top of its 24-dot cell.
        QVERIFY(ink.top() >= paperEndPixels && ink.bottom() < paperEndPixels + glyphHeightDots);
    }

    void rightColumnEndsAtItsDot() {
        // "16.12" placed at 510 ends at 570, five dots short of the column's edge.
        const QRect ink = inkOfLine(draw("'Tarix' 1B 24 FE 01 1B 61 32 '16.12' 0A"), 0);
        QVERIFY2(ink.right() < 32 + 570 && ink.right() >= 32 + 570 - 4,
                 qPrintable(QString::number(ink.right())));
        QVERIFY(ink.left() < 32 + 3);
    }

    void boldInksMoreInTheSameCells() {
        const QImage regular = draw("1B 61 31 'MENU' 0A");
        const QImage bold = draw("1B 61 31 1B 45 01 'MENU' 0A");
        QVERIFY2(inkCount(bold) > inkCount(regular) * 6 / 5,
                 qPrintable(QStringLiteral("%1 vs %2").arg(inkCount(bold)).arg(inkCount(regular))));
        const QRect regularInk = inkOfLine(regular, 0);
        const QRect boldInk = inkOfLine(bold, 0);
        QVERIFY(boldInk.left() >= 32 + 264 && boldInk.right() < 32 + 312);
        QVERIFY(qAbs(boldInk.center().x() - regularInk.center().x()) <= 2);
    }

    void cutIsADashedLineAcrossThePaper() {
        const QImage image = draw("'A' 0A 1D 56 30");
        const int y = paperEndPixels + linePixels + linePixels / 2;
        int black = 0;
        int changes = 0;
        for (int x = 0; x < image.width(); ++x) {
            black += inked(image, x, y);
            changes += x > 0 && inked(image, x, y) != inked(image, x - 1, y);
        }
        QVERIFY2(black > image.width() / 3 && black < image.width() * 2 / 3,
                 qPrintable(QString::number(black)));
        QVERIFY(changes > 20);
    }

    void pictureIsDrawnDotForDotAsHighAsItsRows() {
        // Two bands of one picture (16 dots: 81 18, then 3 rows of FF 00), centred, then a line
        // of text under it.
        const QImage image = draw("1B 61 31 1D 76 30 00 02 00 01 00 81 18"
                                  " 1D 76 30 00 02 00 03 00 FF 00 FF 00 FF 00 1B 61 30 'A' 0A");
        QCOMPARE(image.height(), 2 * paperEndPixels + 4 + linePixels);
        const int left = paperMarginPixels + (576 - 16) / 2;
        const int top = paperEndPixels;
        for (int x = 0; x < 16; ++x) {
            QCOMPARE(inked(image, left + x, top), x == 0 || x == 7 || x == 11 || x == 12);
            for (int y = 1; y < 4; ++y)
                QCOMPARE(inked(image, left + x, top + y), x < 8);
        }
        QCOMPARE(inkCount(image) - inkCount(draw("'A' 0A")), 4 + 3 * 8);
        // The text line starts below the picture.
        for (int x = 0; x < image.width(); ++x)
            QVERIFY(!inked(image, x, top + 4));
    }

    void fontDrawsEveryCodePageInFontACells() {
        const QFont font = receiptFont(false);
        QCOMPARE(QFontInfo(font).family(), QStringLiteral("DejaVu Sans Mono"));
        QCOMPARE(QFontInfo(receiptFont(true)).bold(), true);
        const QFontMetrics metrics(font);
        QCOMPARE(metrics.horizontalAdvance(QLatin1Char('W')), glyphDots);
        QVERIFY(metrics.height() <= glyphHeightDots);
        for (const CodePageTable& table : codePageTables) {
            for (const char32_t c : table.upperHalf)
                QVERIFY2(c == 0 || metrics.inFontUcs4(c),
                         qPrintable(QStringLiteral("%1 U+%2")
                                        .arg(QLatin1String(table.name.data(), table.name.size()))
                                        .arg(uint(c), 4, 16)));
        }
    }

    void previewWindowScrollsTheReceiptAndGoesAwayWhenClosed() {
        std::string bytes;
        for (int line = 0; line < 40; ++line)
            bytes += "'line' 0A ";
        QPointer<ReceiptPreviewWindow> window = showReceiptPreview(test::hex(bytes));
        QVERIFY(window->isVisible());
        QCOMPARE(window->width(), 640 + 32);  // 80 mm paper and the desk around it
        const int receiptHeight = 2 * paperEndPixels + 40 * linePixels;
        QVERIFY(window->height() < receiptHeight);

        QTest::keyClick(window.data(), Qt::Key_Up);
        QCOMPARE(window->scrollPosition(), 0);
        QTest::keyClick(window.data(), Qt::Key_Down);
        QCOMPARE(window->scrollPosition(), linePixels);
        // The end of the paper stops at the window's bottom edge, with the grey desk below it.
        QTest::keyClick(window.data(), Qt::Key_End);
        QCOMPARE(window->scrollPosition(), receiptHeight + 32 - window->height());
        QTest::keyClick(window.data(), Qt::Key_PageDown);
        QCOMPARE(window->scrollPosition(), receiptHeight + 32 - window->height());

        window->close();
        QTRY_VERIFY(!window);
    }

    // Without a window manager nothing else closes it: its own button does, and Esc; a second
    // receipt reuses the window instead of stacking another.
    void previewWindowIsReusedAndClosesByItsButtonOrEsc() {
        QPointer<ReceiptPreviewWindow> first = showReceiptPreview(test::hex("'one' 0A"));
        QPointer<ReceiptPreviewWindow> second = showReceiptPreview(test::hex("'two' 0A 'lines' 0A"));
        QCOMPARE(second.data(), first.data());
        QVERIFY(QTest::qWaitForWindowExposed(second.data()));
        QTest::mouseClick(second.data(), Qt::LeftButton, {}, QPoint(second->width() / 2, 30));
        QVERIFY(second->isVisible());  // the paper is no button
        QTest::mouseClick(second.data(), Qt::LeftButton, {}, second->closeButton().center());
        QTRY_VERIFY(!second);

        QPointer<ReceiptPreviewWindow> third = showReceiptPreview(test::hex("'three' 0A"));
        QVERIFY(third);
        QTest::keyClick(third.data(), Qt::Key_Escape);
        QTRY_VERIFY(!third);
    }
};

QTEST_MAIN(ReceiptImageTest)
#include "receipt_image_test.moc"
