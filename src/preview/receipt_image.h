#pragma once

#include <QFont>
#include <QImage>
#include <QString>
#include <cstddef>

#include "preview/esc_pos_reader.h"

namespace printchannel {

// The paper as drawn: one pixel a dot (8 a millimetre), the printable dots in the middle with 4 mm
// of margin on either side (so 80 mm paper is 640 pixels wide); each line 1/6 inch (34 dots) high,
// as ESC/POS spaces lines by default.
inline constexpr int paperMarginPixels = 32;
constexpr int paperPixels(const PrintedReceipt& receipt) {
    return receipt.paperDots + 2 * paperMarginPixels;
}
inline constexpr int linePixels = 34;
inline constexpr int paperEndPixels = 16;  // blank paper above the first line and below the last
// The longest paper drawn: 10 m. A text of megabytes would otherwise draw gigabytes.
inline constexpr int maxPaperPixels = 10'000 * 8;

// The height of a line as drawn: a picture is as high as its rows, a line with double-height
// characters a character's height more than linePixels, any other line linePixels.
int linePixelsOf(const PrintedLine& line);

// How many of the receipt's lines are drawn, and how many are cut off at maxPaperPixels (the last
// line drawn then says so).
struct DrawnLines {
    std::size_t drawn = 0;
    std::size_t cut = 0;
};
DrawnLines drawnLines(const PrintedReceipt& receipt);

// The words of the last line when the paper was cut: "Preview ends here: 12345 more lines".
QString cutNote(std::size_t cutLines);

// DejaVu Sans Mono at 20 pixels: 12 pixels wide and 23 high, the size of a font A character.
QFont receiptFont(bool bold);

// The receipt as a printer would print it: black text in DejaVu Sans Mono (bold where the
// printer prints bold, stretched where it prints double width or height) on white paper, every
// character at its dot, pictures dot for dot, the cut as a dashed line across the paper in a line
// of its own. At most maxPaperPixels high: past that, the last line says how many lines were not
// drawn (see drawnLines). Needs a QGuiApplication for the fonts.
QImage drawReceipt(const PrintedReceipt& receipt);

}  // namespace printchannel
