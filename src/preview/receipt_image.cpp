#include "preview/receipt_image.h"

#include <algorithm>

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>

namespace printchannel {

QFont receiptFont(bool bold) {
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(20);
    font.setBold(bold);
    return font;
}

int linePixelsOf(const PrintedLine& line) {
    if (line.isImage())
        return line.image.height;
    const bool tall = std::any_of(line.glyphs.begin(), line.glyphs.end(),
                                  [](const PrintedGlyph& glyph) { return glyph.doubleHeight; });
    return tall ? linePixels + glyphHeightDots : linePixels;
}

DrawnLines drawnLines(const PrintedReceipt& receipt) {
    const int room = maxPaperPixels - 2 * paperEndPixels;
    int used = 0;
    std::size_t fit = 0;
    while (fit < receipt.lines.size() && used + linePixelsOf(receipt.lines[fit]) <= room)
        used += linePixelsOf(receipt.lines[fit++]);
    if (fit == receipt.lines.size())
        return {fit, 0};
    // The note takes a line of the room: as many lines go as leave room for it.
    while (fit > 0 && used + linePixels > room)
        used -= linePixelsOf(receipt.lines[--fit]);
    return {fit, receipt.lines.size() - fit};
}

QString cutNote(std::size_t cutLines) {
    return QStringLiteral("Preview ends here: %1 more lines").arg(cutLines);
}

QImage drawReceipt(const PrintedReceipt& receipt) {
    const DrawnLines lines = drawnLines(receipt);
    int height = 2 * paperEndPixels + (lines.cut > 0 ? linePixels : 0);
    for (std::size_t i = 0; i < lines.drawn; ++i)
        height += linePixelsOf(receipt.lines[i]);
    QImage image(paperPixels(receipt), height, QImage::Format_RGB32);
    image.fill(Qt::white);

    QPainter painter(&image);
    const QFont regular = receiptFont(false);
    const QFont bold = receiptFont(true);
    // Characters hang from the top of their line, as the print head prints them; the rest of the
    // line's height is the space between lines.
    const int ascent = QFontMetrics(regular).ascent();
    int top = paperEndPixels;
    for (std::size_t i = 0; i < lines.drawn; ++i) {
        const PrintedLine& line = receipt.lines[i];
        if (line.cut) {
            QPen dashes(Qt::black, 2);
            dashes.setDashPattern({4, 4});  // 8 pixels of line, 8 of gap
            painter.setPen(dashes);
            painter.drawLine(0, top + linePixels / 2, image.width(), top + linePixels / 2);
        }
        if (line.isImage()) {
            // Dot for dot, straight into the pixels: a painter would smooth them.
            for (int y = 0; y < line.image.height; ++y) {
                auto* pixels = reinterpret_cast<QRgb*>(image.scanLine(top + y));
                for (int x = 0; x < line.image.width; ++x) {
                    const int column = paperMarginPixels + line.imageX + x;
                    if (line.image.black(x, y) && column < image.width())
                        pixels[column] = qRgb(0, 0, 0);
                }
            }
        }
        painter.setPen(Qt::black);
        for (const PrintedGlyph& glyph : line.glyphs) {
            painter.setFont(glyph.bold ? bold : regular);
            // A doubled character is the glyph stretched from its top left corner.
            painter.save();
            painter.translate(paperMarginPixels + glyph.x, top);
            painter.scale(glyph.doubleWidth ? 2 : 1, glyph.doubleHeight ? 2 : 1);
            painter.drawText(QPoint(0, ascent), QString::fromUcs4(&glyph.character, 1));
            painter.restore();
        }
        top += linePixelsOf(line);
    }
    if (lines.cut > 0) {
        painter.setPen(Qt::red);
        painter.setFont(bold);
        painter.drawText(QPoint(paperMarginPixels, top + ascent), cutNote(lines.cut));
    }
    return image;
}

}  // namespace printchannel
