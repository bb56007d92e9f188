#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "receipt/raster_image.h"

namespace printchannel {

// A logo as the printer prints it, or why there is none.
struct LogoRaster {
    std::optional<RasterImage> image;
    std::string failure;  // when there is no image: "The logo is left out: …"
};

// A decoded picture: four bytes a pixel (red, green, blue, alpha, not premultiplied), row after
// row.
struct RgbaPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

// Whether `address` is a data: URL (which needs no fetching).
bool isDataUrl(std::string_view address);

// The picture of a `data:image/png;base64,…` or `data:image/jpeg;base64,…` URL for paper of
// `paperDots` dots (see logoFromRgba). Anything else, or a picture that does not decode, gives
// a failure.
LogoRaster logoFromDataUrl(std::string_view url, int paperDots);

// The logo that a print message names, for the tools that fetch nothing: a data: URL as
// logoFromDataUrl, any other address a failure that says only data: URLs are taken.
LogoRaster logoWithoutFetching(std::string_view address, int paperDots);

// The PNG or JPEG picture in `bytes`, as logoFromDataUrl. A picture that would print taller than
// twice the paper's width is a failure, told from its header before it is decoded.
LogoRaster logoFromPicture(std::string_view bytes, int paperDots);

// `picture` for paper of `paperDots` dots: transparent parts white, scaled (by the mean of the
// pixels that each dot covers, keeping its proportions) to a width that is a multiple of 8 and
// at most the paper's (a narrower picture keeps its width, rounded down to a multiple of 8), then
// dithered (Floyd–Steinberg). Its height is the caller's to bound (logoFromPicture does).
RasterImage logoFromRgba(const RgbaPicture& picture, int paperDots);

}  // namespace printchannel
