#pragma once

#include <QFont>
#include <QImage>
#include <optional>
#include <string>

#include "preview/esc_pos_reader.h"

namespace printchannel {

// The paper as drawn: one pixel a dot (8 a millimetre), the printable dots in the middle with 4 mm
// of margin on either side (so 80 mm paper is 640 pixels wide); each line 1/6 inch (34 dots) high,
// as ESC/POS spaces lines by default.
inline constexpr int paperMarginPixels = 32;
constexpr int paperPixels(const PrintedReceipt& receipt) {
    return receipt.paperDots + 2 * paperMarginPixels;
}
inline constexpr int linePixels = lineDots;
inline constexpr int paperEndPixels = 16;  // blank paper above the first line and below the last
// The longest paper drawn: 10 m, what the reader holds.
inline constexpr int maxPaperPixels = maxPaperLength;
// The most pixels drawn: those of 10 m of 80 mm paper, so that the paper of a profile far wider
// than a receipt printer's cannot ask for gigabytes.
inline constexpr long long maxPicturePixels =
    (576LL + 2 * paperMarginPixels) * (maxPaperPixels + 2 * paperEndPixels);

// The height of a line as drawn: a picture is as high as its rows, a line with double-height
// characters a character's height more than linePixels, any other line linePixels.
int linePixelsOf(const PrintedLine& line);

// Why the receipt is not drawn, or nothing when it is: its lines take more paper than
// maxPaperPixels (the reader stops before that), or the picture would have more than
// maxPicturePixels. Told before anything is allocated.
std::optional<std::string> pictureProblem(const PrintedReceipt& receipt);

// DejaVu Sans Mono at 20 pixels: 12 pixels wide and 23 high, the size of a font A character.
QFont receiptFont(bool bold);

// The receipt as a printer would print it: black text in DejaVu Sans Mono (bold where the
// printer prints bold, stretched where it prints double width or height) on white paper, every
// character at its dot, pictures dot for dot, the cut as a dashed line across the paper in a line
// of its own. A null image when pictureProblem has a word to say. Needs a QGuiApplication for
// the fonts.
QImage drawReceipt(const PrintedReceipt& receipt);

}  // namespace printchannel
