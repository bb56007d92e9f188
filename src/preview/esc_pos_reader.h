#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "receipt/esc_pos_writer.h"
#include "receipt/raster_image.h"

namespace printchannel {

// The printer that the preview imitates: an ESC/POS printer with the paper of a printer profile
// (576 printable dots on 80 mm, 384 on 58 mm) and font A, 12 x 24 dots a character.
inline constexpr int glyphDots = EscPosWriter::characterDots;
inline constexpr int glyphHeightDots = 24;

// One character as the printer puts it on the paper: `x` is its left edge in dots from the left
// margin. A double-width character is two glyphs wide, a double-height one two glyphs high.
struct PrintedGlyph {
    int x = 0;
    char32_t character = U' ';
    bool bold = false;
    bool doubleWidth = false;
    bool doubleHeight = false;

    int width() const { return doubleWidth ? 2 * glyphDots : glyphDots; }

    bool operator==(const PrintedGlyph&) const = default;
};

// One line of the paper: the characters printed on it (none for a line fed blank), the cut, or
// a picture.
struct PrintedLine {
    std::vector<PrintedGlyph> glyphs;
    bool cut = false;
    // A picture as high as its rows, `imageX` dots from the left margin: the raster images that
    // follow one another (GS v 0, one a band) joined, or a QR code that the printer made.
    RasterImage image;
    int imageX = 0;
    std::optional<std::string> qrText;  // the text of a QR code that the printer made (GS ( k)

    bool isImage() const { return image.height > 0; }
};

// Something in the bytes that the reader cannot show as the printer would print it: a byte or
// command it does not know, a command cut short, text left without a line feed.
struct ReadProblem {
    std::size_t offset = 0;  // of the first byte concerned
    std::string message;

    bool operator==(const ReadProblem&) const = default;
};

// What the preview holds at most: 10 m of paper (the most one receipt may take, as the receipt
// core composes it: lineDots a line, a picture its rows), and the first maxReadProblems problems.
// Past the paper the reader stops, so that bytes of a few megabytes (ESC d 255 a million times)
// never make lines of gigabytes.
inline constexpr int lineDots = EscPosWriter::lineDots;
inline constexpr int maxPaperLength = EscPosWriter::maxPaperLength;
inline constexpr std::size_t maxReadProblems = 100;
// QR codes that the preview makes for one receipt at most: making one takes milliseconds.
inline constexpr int maxQrCodes = 64;

struct PrintedReceipt {
    int paperDots = 576;  // printable width
    std::vector<PrintedLine> lines;
    std::vector<ReadProblem> problems;  // the first maxReadProblems
    std::size_t problemsLeftOut = 0;    // past those
    int paperLength = 0;                // of `lines`, in dots
    // The bytes go on past maxPaperLength: `lines` end there, and the rest was not read.
    bool tooLong = false;
};

// Reads receipt bytes as the printer of `profile` does: the commands that EscPosWriter sends
// (ESC t, ESC $, ESC a, ESC E, GS ! for normal and double sizes, FS ., LF, ESC d, GS V, GS v 0,
// GS ( k for QR codes) on the profile's paper, and text in the code page that the last ESC t
// selected, by the profile's numbers. A QR code is drawn as the printer draws it: model 2, error
// correction M, 8-bit data. Anything else becomes a problem with its offset, and reading goes on
// after it; nothing is dropped without one. Reading stops where the paper would pass
// maxPaperLength (`tooLong`, and a problem there); time and memory stay in proportion to the
// bytes and that paper. For a profile of Star Line Mode it reads the commands that
// StarLineWriter sends instead (ESC GS t, ESC GS A, ESC GS a, ESC E / F, ESC i, ESC a, ESC d,
// LF, pictures in raster mode, ESC GS y for QR codes).
PrintedReceipt readEscPos(std::span<const std::uint8_t> bytes,
                          const PrinterProfile& profile = PrinterProfile::loadDefault());

// "offset 12: unknown command 1B 70", for people.
std::string describe(const ReadProblem& problem);

}  // namespace printchannel
