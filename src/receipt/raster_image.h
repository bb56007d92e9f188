#pragma once

#include <cstdint>
#include <vector>

namespace printchannel {

// A black-and-white picture in the layout of an ESC/POS raster: `width / 8` bytes a row, rows top
// to bottom, the leftmost dot in a byte's highest bit, a set bit printed black.
struct RasterImage {
    int width = 0;  // dots, a multiple of 8
    int height = 0;
    std::vector<std::uint8_t> rows;

    int rowBytes() const { return width / 8; }
    bool black(int x, int y) const {
        return (rows[static_cast<std::size_t>(y * rowBytes() + x / 8)] >> (7 - x % 8) & 1) != 0;
    }
    void setBlack(int x, int y) {
        rows[static_cast<std::size_t>(y * rowBytes() + x / 8)] |=
            static_cast<std::uint8_t>(0x80 >> (x % 8));
    }

    // An all-white picture; `width` is rounded up to a multiple of 8.
    static RasterImage blank(int width, int height);

    bool operator==(const RasterImage&) const = default;
};

// A grey picture: one byte a pixel from 0 (black) to 255 (white), row after row.
struct GrayImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

// The grey picture in black and white by Floyd–Steinberg error diffusion (left to right on every
// row): each pixel goes black below the middle grey, and what that gets wrong is passed on to
// the pixels right and below, so that shades show as the density of black dots. The picture's
// width is rounded up to a multiple of 8 with white.
RasterImage ditherFloydSteinberg(const GrayImage& gray);

// `image` moved right by whole bytes so that it sits in the middle of a line of `lineDots` dots,
// whatever justification the printer applies to pictures. An image as wide as the line or wider
// is returned as it is.
RasterImage centredOnLine(const RasterImage& image, int lineDots);

}  // namespace printchannel
