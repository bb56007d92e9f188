/*
 * Draws a PrintedReceipt into a QImage, and decides beforehand whether it may be drawn.
 * pictureHeight adds linePixelsOf for every line to the blank paper at both ends. pictureProblem
 * checks that height, and the width times the height, against the limits. drawReceipt asks
 * pictureProblem first, so a refused receipt never allocates an image. Drawing then walks the
 * lines from the top, moving a running top down by linePixelsOf after each line, so the drawn
 * lines fill exactly the height that was allocated.
 */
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
    // A picture line is as tall as its rows. A text line grows by glyphHeightDots as soon as any
    // one of its glyphs is double height.
    if (line.isImage())
        return line.image.height;
    const bool tall = std::any_of(line.glyphs.begin(), line.glyphs.end(),
                                  [](const PrintedGlyph& glyph) { return glyph.doubleHeight; });
    return tall ? linePixels + glyphHeightDots : linePixels;
}

namespace {

long long pictureHeight(const PrintedReceipt& receipt) {
    // The sum is kept in long long, so that a great many lines cannot overflow before the limit
    // checks see the total.
    long long height = 2 * paperEndPixels;
    for (const PrintedLine& line : receipt.lines)
        height += linePixelsOf(line);
    return height;
}

}  // namespace

std::optional<std::string> pictureProblem(const PrintedReceipt& receipt) {
    const long long height = pictureHeight(receipt);
    // The allowance adds the two paper ends on top of maxPaperPixels, because pictureHeight always
    // counts them.
    if (height > maxPaperPixels + 2 * paperEndPixels) {
        return "The receipt is too long to draw: it takes more than " +
               std::to_string(maxPaperPixels / 8000) + " m of paper.";
    }
    // The area limit is set by 80 mm paper, which is 640 pixels wide. At that width, every height
    // that passed the check above also fits here. Wider paper is refused once its area passes 640
    // times the longest height.
    const long long pixels = paperPixels(receipt) * height;
    if (pixels > maxPicturePixels) {
        return "The picture would be " + std::to_string(paperPixels(receipt)) + " x " +
               std::to_string(height) + " pixels, more than the " +
               std::to_string(maxPicturePixels) + " of 10 m of 80 mm paper; it is not drawn.";
    }
    return std::nullopt;
}

QImage drawReceipt(const PrintedReceipt& receipt) {
    // A refused receipt gives a null QImage. savePng rejects a null image instead of writing it.
    if (pictureProblem(receipt))
        return {};
    // The cast to int holds because pictureProblem has already bounded the height to
    // maxPaperPixels plus the two paper ends.
    QImage image(paperPixels(receipt), static_cast<int>(pictureHeight(receipt)),
                 QImage::Format_RGB32);
    image.fill(Qt::white);

    QPainter painter(&image);
    const QFont regular = receiptFont(false);
    const QFont bold = receiptFont(true);
    // Characters hang from the top of their line, as the print head prints them; the rest of the
    // line's height is the space between lines.
    const int ascent = QFontMetrics(regular).ascent();
    int top = paperEndPixels;
    for (const PrintedLine& line : receipt.lines) {
        if (line.cut) {
            QPen dashes(Qt::black, 2);
            dashes.setDashPattern({4, 4});  // 8 pixels of line, 8 of gap
            painter.setPen(dashes);
            // The cut is drawn through the middle of its own line, and then the line's height is
            // skipped like any other line.
            painter.drawLine(0, top + linePixels / 2, image.width(), top + linePixels / 2);
        }
        if (line.isImage()) {
            // Dot for dot, straight into the pixels: a painter would smooth them.
            for (int y = 0; y < line.image.height; ++y) {
                // Format_RGB32 stores one QRgb per pixel, so the pixels are written directly. Rows
                // need no bounds check, since the picture height includes every image's height.
                // Columns past the right edge are clipped.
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
            // The translation comes before the scale, so a doubled glyph grows right and down from
            // its corner. Without save and restore, the transform would carry over to the next
            // glyph.
            painter.translate(paperMarginPixels + glyph.x, top);
            painter.scale(glyph.doubleWidth ? 2 : 1, glyph.doubleHeight ? 2 : 1);
            // The baseline is placed at the font's ascent, so the top of the glyph touches the
            // line's top.
            painter.drawText(QPoint(0, ascent), QString::fromUcs4(&glyph.character, 1));
            painter.restore();
        }
        top += linePixelsOf(line);
    }
    return image;
}

}  // namespace printchannel
