/*
 * Makes the 1-bit pictures sent as ESC/POS rasters. blank allocates white rows padded to whole
 * bytes. The dither and the centring both start from it: the dither turns grey pixels into black
 * dots, and the centring pads a picture on the left by whole bytes.
 */
#include "receipt/raster_image.h"

#include <algorithm>

namespace printchannel {

RasterImage RasterImage::blank(int width, int height) {
    RasterImage image;
    // A width of 10 becomes 16; a negative width or height becomes 0.
    image.width = (std::max(width, 0) + 7) / 8 * 8;
    image.height = std::max(height, 0);
    image.rows.assign(static_cast<std::size_t>(image.rowBytes()) *
                          static_cast<std::size_t>(image.height),
                      0);
    return image;
}

RasterImage ditherFloydSteinberg(const GrayImage& gray) {
    RasterImage image = RasterImage::blank(gray.width, gray.height);
    const auto width = static_cast<std::size_t>(gray.width);
    // The errors carried to the current row and the next, one slot of room either side.
    std::vector<int> current(width + 2, 0);
    std::vector<int> next(width + 2, 0);
    for (int y = 0; y < gray.height; ++y) {
        std::fill(next.begin(), next.end(), 0);
        for (std::size_t x = 0; x < width; ++x) {
            const int value =
                gray.pixels[static_cast<std::size_t>(y) * width + x] + current[x + 1] / 16;
            const bool black = value < 128;
            if (black)
                image.setBlack(static_cast<int>(x), y);
            // A value of 100 goes black and passes on +100, lightening its neighbours; a value of
            // 200 goes white and passes on -55.
            const int error = value - (black ? 0 : 255);
            current[x + 2] += error * 7;
            next[x] += error * 3;
            next[x + 1] += error * 5;
            next[x + 2] += error * 1;
        }
        // After the swap, current holds the errors for the next row, and next is zeroed at the top
        // of the loop.
        std::swap(current, next);
    }
    return image;
}

RasterImage centredOnLine(const RasterImage& image, int lineDots) {
    // A 200-dot picture on a 576-dot line moves (376 / 2) / 8 = 23 bytes, which is 184 dots; the
    // right side is not padded.
    const int shiftBytes = (lineDots - image.width) / 2 / 8;
    if (shiftBytes <= 0)
        return image;
    RasterImage placed = RasterImage::blank(image.width + 8 * shiftBytes, image.height);
    for (int y = 0; y < image.height; ++y) {
        // Each row is copied after shiftBytes white bytes; the new rows start all white from
        // blank.
        std::copy_n(image.rows.begin() + y * image.rowBytes(), image.rowBytes(),
                    placed.rows.begin() + y * placed.rowBytes() + shiftBytes);
    }
    return placed;
}

}  // namespace printchannel
