// Any bytes as a business logo's picture, on 80 mm and 58 mm paper: either a raster that fits the
// paper (a whole number of bytes a row, at most the paper's width, at most twice as tall, its
// rows all there) or a failure in words; never a crash, a leak or a read out of bounds in the
// PNG and JPEG decoders.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "logo/logo_image.h"

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace printchannel;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const int paperDots : {576, 384}) {
        const LogoRaster logo = logoFromPicture(bytes, paperDots);
        if (!logo.image) {
            check(std::string_view(logo.failure).starts_with("The logo is left out: "));
            continue;
        }
        const RasterImage& image = *logo.image;
        check(image.width >= 8 && image.width % 8 == 0 && image.width <= paperDots);
        check(image.height >= 1 && image.height <= 2 * paperDots);
        check(image.rows.size() == static_cast<std::size_t>(image.rowBytes() * image.height));
    }
    return 0;
}
