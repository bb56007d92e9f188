#pragma once

#include <cstdint>
#include <span>

#include "preview/esc_pos_reader.h"

namespace printchannel {

// Reads Star Graphic Mode bytes as a Star raster printer prints them: ESC * r A, the settings
// (ESC * r P/E/Q/F/m l/m r n NUL), raster rows (b n1 n2 d...), blank rows (ESC * r Y n NUL),
// ESC FF EOT (the end: feed, and the cut when the EOT mode cuts) and ESC * r B. The rows join
// into one picture from the left margin, the cut into a line of its own; anything else, and rows
// before raster mode was entered, become problems with their offset. Reading stops where the
// paper would pass maxPaperLength, as readEscPos does.
PrintedReceipt readStarRaster(std::span<const std::uint8_t> bytes, const PrinterProfile& profile);

// The bytes read in the language of `profile`: readStarRaster for Star Graphic Mode, else
// readEscPos (which reads Star Line Mode for a star-line profile).
PrintedReceipt readReceipt(std::span<const std::uint8_t> bytes, const PrinterProfile& profile);

}  // namespace printchannel
