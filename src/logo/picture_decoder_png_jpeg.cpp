/*
 * Decodes PNG with libpng and JPEG with libjpeg into 8-bit RGBA pixels, and reads a picture's
 * width and height without decoding it. pictureSize reads a PNG's size straight from its IHDR
 * bytes, and a JPEG's by running decodeJpeg with no output buffers, which stops after the header.
 * decodePicture uses that size to refuse anything over maxPicturePixels, then runs decodePng or
 * decodeJpeg with buffers it owns. Each decoder fails by returning false, with a message copied
 * into a fixed buffer in its input or error struct; decodePicture turns that message into
 * DecodedPicture::failure.
 */
#include "logo/picture_decoder.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>

// Both libraries report errors by longjmp. Each function that calls them keeps every C++ object
// that lives across a call in storage made before its setjmp and only reached by pointer, so that
// a jump destroys nothing half-way.

namespace printchannel {

namespace {

// One wording shared by the PNG, JPEG and size-check refusals, so the user sees the same reason
// whichever path refuses.
constexpr const char* kTooManyPixels = "it has more than 64 million pixels";

bool tooManyPixels(std::uint32_t width, std::uint32_t height) {
    // Multiplied in long long so large sides cannot wrap: 70000 x 70000 is 4.9e9, above
    // 67,108,864, where a 32-bit product would wrap to a smaller number.
    return static_cast<long long>(width) * height > maxPicturePixels;
}

// PNG

struct PngInput {
    explicit PngInput(std::string_view picture) : bytes(picture) {}
    std::string_view bytes;
    std::size_t offset = 0;
    jmp_buf jump;
    char message[200] = {};
};

void readPng(png_structp png, png_bytep data, png_size_t length) {
    auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
    // offset never passes size, because it only grows by lengths already checked, so this
    // subtraction cannot underflow; a short picture becomes a libpng error and a jump to
    // decodePng's setjmp.
    if (input->bytes.size() - input->offset < length)
        png_error(png, "the picture ends early");
    std::memcpy(data, input->bytes.data() + input->offset, length);
    input->offset += length;
}

void pngFailed(png_structp png, png_const_charp message) {
    auto* input = static_cast<PngInput*>(png_get_error_ptr(png));
    // The message is copied because it may not outlive the jump; 200 bytes is plenty, and longer
    // text is cut.
    std::snprintf(input->message, sizeof input->message, "%s", message);
    longjmp(input->jump, 1);
}

void pngWarned(png_structp, png_const_charp) {}

// Reads the header and, when `pixels` is given, the whole picture as RGBA (8 bits a channel).
// False with `input.message` when it cannot be read.
bool decodePng(PngInput& input, std::uint32_t& width, std::uint32_t& height,
               std::vector<std::uint8_t>* pixels, std::vector<png_bytep>* rows) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &input, pngFailed, pngWarned);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::snprintf(input.message, sizeof input.message, "out of memory");
        return false;
    }
    // A failed read lands here through pngFailed with input.message filled. pixels and rows belong
    // to the caller and are left as they are.
    if (setjmp(input.jump)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &input, readPng);
    png_read_info(png, info);
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    // Only a full decode is refused here; a header-only read still gives the size.
    if (pixels && tooManyPixels(width, height))
        png_error(png, kTooManyPixels);
    if (pixels) {
        // Whatever the colour type and depth: 8-bit RGBA, 16 bits rounded to the nearest.
        png_set_expand(png);
        png_set_scale_16(png);
        png_set_gray_to_rgb(png);
        // Palette, grey and tRNS pictures have become RGB(A) above; those still without alpha get
        // an opaque 0xFF as their fourth byte.
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
        // Needed for png_read_image to merge the passes of an interlaced picture into whole rows.
        png_set_interlace_handling(png);
        // Applies the transforms above to info, so that every row is exactly width x 4 bytes.
        png_read_update_info(png, info);
        const std::size_t stride = static_cast<std::size_t>(width) * 4;
        pixels->resize(stride * height);
        rows->resize(height);
        for (std::uint32_t y = 0; y < height; ++y)
            (*rows)[y] = pixels->data() + stride * y;
        png_read_image(png, rows->data());
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// JPEG

struct JpegErrors {
    jpeg_error_mgr manager;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {};
};

void jpegFailed(j_common_ptr jpeg) {
    auto* errors = reinterpret_cast<JpegErrors*>(jpeg->err);
    (*jpeg->err->format_message)(jpeg, errors->message);
    longjmp(errors->jump, 1);
}

// Warnings (a picture cut short is completed in grey) are not for the user's terminal.
void jpegSaid(j_common_ptr) {}

// As decodePng. Colours as Qt's reader gave them: libjpeg's default (accurate) IDCT and smooth
// upsampling; CMYK pictures (inverted, as Adobe's programs write them) multiplied out.
bool decodeJpeg(std::string_view bytes, JpegErrors& errors, std::uint32_t& width,
                std::uint32_t& height, std::vector<std::uint8_t>* pixels,
                std::vector<std::uint8_t>* line) {
    jpeg_decompress_struct jpeg;
    jpeg.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegFailed;
    errors.manager.output_message = jpegSaid;
    // Errors from any libjpeg call below jump back here with errors.message formatted by
    // jpegFailed.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&jpeg);
        return false;
    }
    jpeg_create_decompress(&jpeg);
    // Caps libjpeg's own working memory at 512 MB.
    jpeg.mem->max_memory_to_use = 512L * 1024 * 1024;
    jpeg_mem_src(&jpeg, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    // TRUE makes a file with only tables and no image an error, not an empty result.
    jpeg_read_header(&jpeg, TRUE);
    width = jpeg.image_width;
    height = jpeg.image_height;
    if (pixels) {
        // Refused without a jump: the message is written here and the decompressor destroyed
        // directly.
        if (tooManyPixels(width, height)) {
            std::snprintf(errors.message, sizeof errors.message, "%s", kTooManyPixels);
            jpeg_destroy_decompress(&jpeg);
            return false;
        }
        // CMYK and YCCK are asked for as CMYK and multiplied out below; anything else, grey
        // included, comes out as three RGB bytes.
        const bool cmyk = jpeg.jpeg_color_space == JCS_CMYK || jpeg.jpeg_color_space == JCS_YCCK;
        jpeg.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
        jpeg_start_decompress(&jpeg);
        const std::size_t components = static_cast<std::size_t>(jpeg.output_components);
        pixels->resize(static_cast<std::size_t>(width) * height * 4);
        line->resize(static_cast<std::size_t>(width) * components);
        while (jpeg.output_scanline < jpeg.output_height) {
            JSAMPROW row = line->data();
            std::uint8_t* out =
                pixels->data() + static_cast<std::size_t>(jpeg.output_scanline) * width * 4;
            jpeg_read_scanlines(&jpeg, &row, 1);
            for (std::uint32_t x = 0; x < width; ++x, out += 4) {
                const std::uint8_t* in = line->data() + x * components;
                if (cmyk) {
                    const bool inverted = jpeg.saw_Adobe_marker;
                    // With the Adobe marker the bytes are stored inverted, so they are used as
                    // they are. For example, k = 255 and c = 255 give 255 * 255 / 255 = 255, full
                    // brightness; without the marker, bytes of 0 mean the same.
                    const int k = inverted ? in[3] : 255 - in[3];
                    for (int c = 0; c < 3; ++c)
                        out[c] =
                            static_cast<std::uint8_t>(k * (inverted ? in[c] : 255 - in[c]) / 255);
                } else {
                    out[0] = in[0];
                    out[1] = in[1];
                    out[2] = in[2];
                }
                // JPEG has no transparency, so every pixel is opaque.
                out[3] = 255;
            }
        }
        jpeg_finish_decompress(&jpeg);
    }
    jpeg_destroy_decompress(&jpeg);
    return true;
}

// A PNG's size from its header chunk, which must come first (libpng would read on to the
// first chunk of pixels).
bool pngSize(std::string_view bytes, std::uint32_t& width, std::uint32_t& height) {
    // A PNG is an 8-byte signature, then the IHDR chunk's 4-byte length and 4-byte type at 12,
    // then width at 16 and height at 20, both big-endian.
    if (bytes.size() < 24 || bytes.substr(12, 4) != "IHDR")
        return false;
    const auto bigEndian = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i)
            value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    width = bigEndian(16);
    height = bigEndian(20);
    return true;
}

}  // namespace

std::optional<std::pair<int, int>> pictureSize(std::string_view bytes) {
    std::uint32_t width = 0, height = 0;
    bool read = false;
    if (pictureFormat(bytes) == PictureFormat::png) {
        read = pngSize(bytes, width, height);
    } else if (pictureFormat(bytes) == PictureFormat::jpeg) {
        JpegErrors errors;
        read = decodeJpeg(bytes, errors, width, height, nullptr, nullptr);
    }
    // Zero sides, or sides beyond INT_MAX, give no size, so the pair always fits in int.
    if (!read || width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        return std::nullopt;
    return std::pair{static_cast<int>(width), static_cast<int>(height)};
}

DecodedPicture decodePicture(std::string_view bytes) {
    // A picture whose size cannot be read is not refused here; its decoder then fails or checks
    // the count itself.
    if (const auto size = pictureSize(bytes);
        size && static_cast<long long>(size->first) * size->second > maxPicturePixels)
        return {std::nullopt, kTooManyPixels};
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    std::string failure;
    if (pictureFormat(bytes) == PictureFormat::png) {
        PngInput input(bytes);
        std::vector<png_bytep> rows;
        if (!decodePng(input, width, height, &pixels, &rows))
            failure = input.message;
    } else if (pictureFormat(bytes) == PictureFormat::jpeg) {
        JpegErrors errors;
        std::vector<std::uint8_t> line;
        if (!decodeJpeg(bytes, errors, width, height, &pixels, &line))
            failure = errors.message;
    } else {
        failure = "not a PNG or JPEG picture";
    }
    // A header declaring zero width or height decodes without error, but there is nothing to
    // print.
    if (failure.empty() && (width == 0 || height == 0))
        failure = "it has no pixels";
    if (!failure.empty())
        return {std::nullopt, failure};
    return {RgbaPicture{static_cast<int>(width), static_cast<int>(height), std::move(pixels)}, {}};
}

}  // namespace printchannel
