#include "logo/picture_decoder.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

// stb_image, from its own single header, for the Windows build, where Debian has no libpng or
// libjpeg: PNG only, from memory only. Its JPEG decoder in Debian's copy reads and writes past its
// tables on malformed pictures (a Huffman table of more than 256 codes; a code that no table
// defines), which a fuzzer finds within seconds, so JPEG logos are left out here.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#include <stb_image.h>

namespace printchannel {

namespace {

struct StbFree {
    void operator()(void* data) const { stbi_image_free(data); }
};

const stbi_uc* begin(std::string_view bytes) {
    return reinterpret_cast<const stbi_uc*>(bytes.data());
}

int length(std::string_view bytes) {
    return static_cast<int>(std::min<std::size_t>(bytes.size(), 0x7FFFFFFF));
}

}  // namespace

std::optional<std::pair<int, int>> pictureSize(std::string_view bytes) {
    if (pictureFormat(bytes) != PictureFormat::png)
        return std::nullopt;
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(begin(bytes), length(bytes), &width, &height, &channels) ||
        width <= 0 || height <= 0)
        return std::nullopt;
    return std::pair{width, height};
}

DecodedPicture decodePicture(std::string_view bytes) {
    if (pictureFormat(bytes) != PictureFormat::png)
        return {std::nullopt, "this build reads PNG pictures only"};
    if (const auto size = pictureSize(bytes);
        size && static_cast<std::int64_t>(size->first) * size->second > maxPicturePixels)
        return {std::nullopt, "it has more than 64 million pixels"};
    int width = 0, height = 0, channels = 0;
    RgbaPicture picture;
    if (stbi_is_16_bit_from_memory(begin(bytes), length(bytes))) {
        // 16 bits a channel rounded to 8, as Qt's conversion to 32-bit pixels rounds them.
        const std::unique_ptr<stbi_us, StbFree> wide(
            stbi_load_16_from_memory(begin(bytes), length(bytes), &width, &height, &channels, 4));
        if (!wide)
            return {std::nullopt, stbi_failure_reason()};
        const std::size_t count = static_cast<std::size_t>(width) * height * 4;
        picture.pixels.resize(count);
        for (std::size_t i = 0; i < count; ++i)
            picture.pixels[i] = static_cast<std::uint8_t>((wide.get()[i] * 255u + 32767u) / 65535u);
    } else {
        const std::unique_ptr<stbi_uc, StbFree> narrow(
            stbi_load_from_memory(begin(bytes), length(bytes), &width, &height, &channels, 4));
        if (!narrow)
            return {std::nullopt, stbi_failure_reason()};
        picture.pixels.assign(narrow.get(),
                              narrow.get() + static_cast<std::size_t>(width) * height * 4);
    }
    picture.width = width;
    picture.height = height;
    return {std::move(picture), {}};
}

}  // namespace printchannel
