#include "logo/logo_image.h"

#include <QBuffer>
#include <QImage>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "hex_bytes.h"

namespace printchannel {
namespace {

using test::toHex;
using testing::StartsWith;

// `image` as a data: URL of `format` ("PNG" or "JPEG").
std::string dataUrl(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format, 100));
    return "data:image/" + QByteArray(format).toLower().toStdString() + ";base64," +
           bytes.toBase64().toStdString();
}

QImage filled(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

TEST(LogoImage, TransparentPartsPrintNothing) {
    // Black on the left half; on the right black that is fully transparent, then half so.
    QImage image = filled(16, 3, Qt::black);
    for (int y = 0; y < 3; ++y)
        for (int x = 8; x < 16; ++x)
            image.setPixelColor(x, y, QColor(0, 0, 0, y == 2 ? 128 : 0));
    const LogoRaster logo = logoFromDataUrl(dataUrl(image, "PNG"), 576);
    ASSERT_TRUE(logo.image) << logo.failure;
    EXPECT_EQ(logo.image->width, 16);
    // Half-transparent black is middle grey over the paper: every other dot.
    EXPECT_EQ(toHex(logo.image->rows), "FF 00 FF 00 FF AA");
}

TEST(LogoImage, ScaledToAWholeNumberOfBytesAtMostThePaper) {
    const struct {
        int width, height, paperDots;
        int printedWidth, printedHeight;
    } cases[] = {
        {1000, 10, 576, 576, 6},  // narrowed to the paper, proportions kept
        {1000, 10, 384, 384, 4},
        {13, 13, 576, 8, 8},      // a narrow picture keeps its size, rounded down to 8 dots
        {100, 40, 576, 96, 38},
        {3, 30, 576, 8, 80},      // at least one byte wide
    };
    for (const auto& c : cases) {
        const LogoRaster logo =
            logoFromDataUrl(dataUrl(filled(c.width, c.height, Qt::black), "PNG"), c.paperDots);
        ASSERT_TRUE(logo.image) << logo.failure;
        EXPECT_EQ(logo.image->width, c.printedWidth) << c.width << " x " << c.height;
        EXPECT_EQ(logo.image->height, c.printedHeight) << c.width << " x " << c.height;
        // Black stays black through the scaling.
        EXPECT_EQ(std::count(logo.image->rows.begin(), logo.image->rows.end(), 0xFF),
                  static_cast<long>(logo.image->rows.size()));
    }
}

// Taller on paper than twice the paper's width is no logo: it is told from the picture's header,
// before the picture is decoded or scaled.
TEST(LogoImage, TallerThanTwiceThePaperIsLeftOut) {
    const struct {
        int width, height, paperDots;
        const char* format;
        std::string failure;  // empty: printed
    } cases[] = {
        {8, 1152, 576, "PNG", ""},
        {8, 1153, 576, "PNG",
         "The logo is left out: it would be 1153 dots tall, more than 1152, twice the paper's "
         "width"},
        {1, 1'000'000, 576, "PNG",
         "The logo is left out: it would be 8000000 dots tall, more than 1152, twice the "
         "paper's width"},
        {1000, 2100, 384, "JPEG",
         "The logo is left out: it would be 806 dots tall, more than 768, twice the paper's "
         "width"},
    };
    for (const auto& c : cases) {
        const LogoRaster logo =
            logoFromDataUrl(dataUrl(filled(c.width, c.height, Qt::black), c.format), c.paperDots);
        EXPECT_EQ(logo.image.has_value(), c.failure.empty()) << c.width << " x " << c.height;
        EXPECT_EQ(logo.failure, c.failure);
    }
}

// A uniform grey of `value`, `width` x `height`, dithered: what a scaled picture whose every dot
// has that mean must print.
RasterImage ditheredGrey(int width, int height, std::uint8_t value) {
    return ditherFloydSteinberg(
        {width, height,
         std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, value)});
}

// Each dot is the mean of the pixels it covers, a pixel it covers in part counted in part.
TEST(LogoImage, ScalingTakesTheMeanOfThePixelsEachDotCovers) {
    const struct {
        const char* what;
        int width, height, paperDots;
        int (*grey)(int x, int y);  // the picture's pixel
        int printedWidth, printedHeight;
        std::uint8_t mean;
    } cases[] = {
        // Two pixels a dot, one black, one white: 127.5, rounded up.
        {"halved stripes", 16, 4, 8, [](int x, int) { return x % 2 ? 255 : 0; }, 8, 2, 128},
        // A dot and a half: the whole of a black pixel and half a white one, or the other way
        // round; 127.5 / 1.5 = 85 either way.
        {"columns by 1.5", 24, 3, 16, [](int x, int) { return x % 3 == 1 ? 255 : 0; }, 16, 2, 85},
        {"rows by 1.5", 24, 36, 16, [](int, int y) { return y % 3 == 1 ? 255 : 0; }, 16, 24, 85},
    };
    for (const auto& c : cases) {
        RgbaPicture picture{c.width, c.height, {}};
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const auto value = static_cast<std::uint8_t>(c.grey(x, y));
                picture.pixels.insert(picture.pixels.end(), {value, value, value, 255});
            }
        }
        EXPECT_EQ(logoFromRgba(picture, c.paperDots),
                  ditheredGrey(c.printedWidth, c.printedHeight, c.mean))
            << c.what;
    }
}

TEST(LogoImage, JpegIsRead) {
    QImage image = filled(32, 8, Qt::white);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            image.setPixelColor(x, y, Qt::black);
    const LogoRaster logo = logoFromDataUrl(dataUrl(image, "JPEG"), 576);
    ASSERT_TRUE(logo.image) << logo.failure;
    EXPECT_EQ(logo.image->width, 32);
    for (int y = 0; y < 8; ++y) {
        EXPECT_TRUE(logo.image->black(2, y) && logo.image->black(13, y)) << y;
        EXPECT_FALSE(logo.image->black(18, y) || logo.image->black(29, y)) << y;
    }
}

// A CMYK JPEG as Adobe's programs write it (Qt writes none): 32 x 8 pixels, full black ink on the
// left half, no ink on the right, each value stored inverted.
std::string cmykJpeg() {
    jpeg_compress_struct jpeg;
    jpeg_error_mgr errors;
    jpeg.err = jpeg_std_error(&errors);
    jpeg_create_compress(&jpeg);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&jpeg, &buffer, &size);
    jpeg.image_width = 32;
    jpeg.image_height = 8;
    jpeg.input_components = 4;
    jpeg.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&jpeg);
    jpeg_set_quality(&jpeg, 100, TRUE);
    jpeg_start_compress(&jpeg, TRUE);
    std::vector<unsigned char> row(32 * 4, 255);
    for (int x = 0; x < 16; ++x)
        row[static_cast<std::size_t>(x) * 4 + 3] = 0;
    while (jpeg.next_scanline < jpeg.image_height) {
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&jpeg, &line, 1);
    }
    jpeg_finish_compress(&jpeg);
    jpeg_destroy_compress(&jpeg);
    std::string bytes(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return bytes;
}

TEST(LogoImage, CmykJpegIsRead) {
    const LogoRaster logo = logoFromPicture(cmykJpeg(), 576);
    ASSERT_TRUE(logo.image) << logo.failure;
    EXPECT_EQ(logo.image->width, 32);
    for (int y = 0; y < 8; ++y) {
        EXPECT_TRUE(logo.image->black(2, y) && logo.image->black(13, y)) << y;
        EXPECT_FALSE(logo.image->black(18, y) || logo.image->black(29, y)) << y;
    }
}

TEST(LogoImage, WhatCannotBeReadIsSaid) {
    const std::string png = dataUrl(filled(8, 8, Qt::black), "PNG");
    const std::string pngBytes = QByteArray::fromBase64(QByteArray::fromStdString(
                                     png.substr(png.find(',') + 1)))
                                     .toStdString();
    const auto base64 = [](const std::string& bytes) {
        return QByteArray::fromStdString(bytes).toBase64().toStdString();
    };
    const struct {
        std::string address;
        std::string failure;
    } cases[] = {
        {"data:image/gif;base64,R0lGODlhAQABAAAAACw=",
         "The logo is left out: it is neither a data:image/png;base64 nor a "
         "data:image/jpeg;base64 URL"},
        {"data:image/png,rawbytes",
         "The logo is left out: it is neither a data:image/png;base64 nor a "
         "data:image/jpeg;base64 URL"},
        {"data:image/png;base64,@@@@", "The logo is left out: its data: URL is not valid base64"},
        {"data:image/png;base64," + base64("GIF89a not a png"),
         "The logo is left out: it is not a PNG or JPEG picture"},
        {"data:image/png;base64,", "The logo is left out: it is not a PNG or JPEG picture"},
        {"https://pos.example.com/logo.png",
         "The logo is left out: only the application fetches logo addresses; here it must be a "
         "data: URL"},
    };
    for (const auto& c : cases) {
        const LogoRaster logo = logoWithoutFetching(c.address, 576);
        EXPECT_FALSE(logo.image) << c.address;
        EXPECT_EQ(logo.failure, c.failure) << c.address;
    }
    // A PNG cut short: its header promises more than there is.
    const LogoRaster cut =
        logoFromDataUrl("data:image/png;base64," + base64(pngBytes.substr(0, 40)), 576);
    EXPECT_FALSE(cut.image);
    EXPECT_THAT(cut.failure, StartsWith("The logo is left out: its picture cannot be read ("));
    // A header that promises more than 64 million pixels is not decoded.
    // The signature and a header of 9000 x 8000 RGBA pixels with its checksum, and no more.
    const std::string huge(
        "\x89PNG\r\n\x1a\n\x00\x00\x00\x0DIHDR\x00\x00\x23\x28\x00\x00\x1F\x40"
        "\x08\x06\x00\x00\x00\xE6\xB1\x30\xAB",
        33);
    const LogoRaster hugeLogo = logoFromPicture(huge, 576);
    EXPECT_FALSE(hugeLogo.image);
    EXPECT_EQ(hugeLogo.failure,
              "The logo is left out: its picture cannot be read (it has more than 64 million "
              "pixels)");
    // The whole PNG reads.
    EXPECT_TRUE(logoWithoutFetching(png, 576).image);
}

}  // namespace
}  // namespace printchannel
