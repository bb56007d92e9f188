#pragma once

#include <string>
#include <vector>

#include "receipt/receipt_document.h"
#include "receipt/raster_image.h"

namespace printchannel {

// The business logo, already in black and white, centred at the top of the receipt with a fed
// line under it. A logo wider than the paper, or taller than twice its width, is left out, with a
// note in `notes`.
void prepareLogoSection(const RasterImage& logo, int paperDots, DocumentWriter& writer,
                        std::vector<std::string>& notes);

}  // namespace printchannel
