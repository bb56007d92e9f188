#include "preview/receipt_image.h"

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

DrawnLines drawnLines(const PrintedReceipt& receipt) {
    const auto room = static_cast<std::size_t>((maxPaperPixels - 2 * paperEndPixels) / linePixels);
    if (receipt.lines.size() <= room)
        return {receipt.lines.size(), 0};
    // One line of the room goes to the note.
    return {room - 1, receipt.lines.size() - (room - 1)};
}

QString cutNote(std::size_t cutLines) {
    return QStringLiteral("Preview ends here: %1 more lines").arg(cutLines);
}

QImage drawReceipt(const PrintedReceipt& receipt) {
    const DrawnLines lines = drawnLines(receipt);
    const std::size_t rows = lines.drawn + (lines.cut > 0 ? 1 : 0);
    const int height = 2 * paperEndPixels + linePixels * static_cast<int>(rows);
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
        painter.setPen(Qt::black);
        for (const PrintedGlyph& glyph : line.glyphs) {
            painter.setFont(glyph.bold ? bold : regular);
            painter.drawText(QPoint(paperMarginPixels + glyph.x, top + ascent),
                             QString::fromUcs4(&glyph.character, 1));
        }
        top += linePixels;
    }
    if (lines.cut > 0) {
        painter.setPen(Qt::red);
        painter.setFont(bold);
        painter.drawText(QPoint(paperMarginPixels, top + ascent), cutNote(lines.cut));
    }
    return image;
}

}  // namespace printchannel
