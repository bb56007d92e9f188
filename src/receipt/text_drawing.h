#pragma once

#include <string_view>

#include "receipt/raster_image.h"

namespace printchannel {

// Texts drawn with a real font into black-and-white pictures, for the lines a printer's code
// pages cannot print and for printers that print only pictures. Shaped with HarfBuzz (Arabic
// joined and right to left, marks placed) and rasterised with FreeType, in DejaVu Sans (or the
// first font of a fixed list of Debian's that has every character of the text). Builds without
// FreeType (the Windows cross build) draw nothing: canDrawText() says so.

// Whether this build draws texts and finds its font.
bool canDrawText();

// A text's size in a font of `pixelSize` (its em): `width` dots, and how far its ink goes above
// (`ascent`) and below (`descent`) the baseline.
struct TextExtent {
    int width = 0;
    int ascent = 0;
    int descent = 0;
};

// Whether a font of the list has a glyph for `character`.
bool hasGlyph(char32_t character);

// The extent of `utf8Text` (one line, no control characters) as drawText draws it.
TextExtent measureText(std::string_view utf8Text, int pixelSize, bool bold);

// Draws `utf8Text` with its left edge at `x` and its baseline at `baseline`, black where the
// glyphs cover half a dot or more; what falls outside `image` is cut off. Runs of right-to-left
// letters are laid out right to left, and the runs in the order of the text's first strong
// direction.
void drawText(RasterImage& image, int x, int baseline, std::string_view utf8Text, int pixelSize,
              bool bold);

// One character of a printer's font A (DejaVu Sans Mono, 12 x 24 dots) in the cell whose top left
// corner is at (`x`, `top`), twice as wide and/or tall when asked.
void drawCell(RasterImage& image, int x, int top, char32_t character, bool bold, bool wide,
              bool tall);

}  // namespace printchannel
