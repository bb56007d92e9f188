/*
 * Checks two raster steps on grayscale pictures: Floyd–Steinberg dithering to one bit per dot, and
 * centring a raster on a print line. Expected rows are written as hex, one byte per eight dots,
 * with the leftmost dot in the top bit and a set bit for a dark dot.
 */
#include "receipt/raster_image.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hex_bytes.h"

namespace printchannel {
namespace {

using test::toHex;

// A picture of one grey level, stored row by row.
GrayImage uniform(int width, int height, std::uint8_t value) {
    return {width, height,
            std::vector<std::uint8_t>(static_cast<std::size_t>(width * height), value)};
}

TEST(Dithering, FloydSteinbergOfSmallPictures) {
    const struct {
        const char* what;
        GrayImage gray;
        int width;  // of the raster
        const char* rows;
    } cases[] = {
        {"white stays blank", uniform(8, 2, 255), 8, "00 00"},
        {"black is every dot", uniform(8, 2, 0), 8, "FF FF"},
        // The error of each dot makes its neighbours the other colour: a checkerboard.
        {"middle grey", uniform(8, 2, 128), 8, "55 AA"},
        {"light grey, about a dot in four", uniform(8, 4, 192), 8, "00 55 00 54"},
        {"dark grey, about three dots in four", uniform(8, 4, 64), 8, "FF AA FF AA"},
        {"a width of 10 is filled up to 16 with white", uniform(10, 1, 0), 16, "FF C0"},
        {"no error where every pixel is black or white",
         GrayImage{4, 2, {255, 0, 255, 0, 0, 255, 0, 255}}, 8, "50 A0"},
    };
    // The raster width is the picture width rounded up to a multiple of 8: 10 becomes 16, with C0
    // for the last two black dots. The height is kept. In the black-and-white case, 255 0 255 0
    // reads as 0101 and pads to 50.
    for (const auto& c : cases) {
        const RasterImage image = ditherFloydSteinberg(c.gray);
        EXPECT_EQ(image.width, c.width) << c.what;
        EXPECT_EQ(image.height, c.gray.height) << c.what;
        EXPECT_EQ(toHex(image.rows), c.rows) << c.what;
    }
}

TEST(RasterImage, CentredOnLineByWholeBytes) {
    RasterImage image = RasterImage::blank(16, 2);
    image.rows = {0x81, 0x18, 0xFF, 0x00};
    const struct {
        int lineDots;
        const char* rows;
    } cases[] = {
        {64, "00 00 00 81 18 00 00 00 FF 00"},  // 24 dots either side
        {40, "00 81 18 00 FF 00"},              // 12 either side: one byte moves it by 8
        {20, "81 18 FF 00"},                    // narrower than the image and a byte: as it is
        {16, "81 18 FF 00"},
    };
    // The left margin is (lineDots − 16) / 2 dots, rounded down to whole bytes, and nothing is
    // added on the right. On 64 dots that is 3 bytes, each row growing to 5. On 20 dots the 2
    // spare dots are less than a byte, so nothing moves.
    for (const auto& c : cases) {
        const RasterImage placed = centredOnLine(image, c.lineDots);
        EXPECT_EQ(toHex(placed.rows), c.rows) << c.lineDots;
        EXPECT_EQ(placed.height, 2);
        EXPECT_EQ(placed.rows.size(), static_cast<std::size_t>(placed.rowBytes() * 2));
    }
}

}  // namespace
}  // namespace printchannel
