#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "logo/logo_image.h"

namespace printchannel {

// Pictures are decoded with libpng and libjpeg-turbo, which Debian keeps patched, where the build
// has them (Linux); the Windows cross build, for which Debian has neither, reads PNG only, with
// stb_image. Both give the same pixels of a PNG.

enum class PictureFormat { png, jpeg, other };

// The format that the picture's first bytes announce.
inline PictureFormat pictureFormat(std::string_view bytes) {
    if (bytes.starts_with("\x89PNG\r\n\x1a\n"))
        return PictureFormat::png;
    if (bytes.starts_with("\xFF\xD8\xFF"))
        return PictureFormat::jpeg;
    return PictureFormat::other;
}

// Width and height from the picture's header, without decoding it; nothing when the header
// cannot be read.
std::optional<std::pair<int, int>> pictureSize(std::string_view bytes);

struct DecodedPicture {
    std::optional<RgbaPicture> picture;
    std::string failure;  // the decoder's reason when there is no picture
};

// The PNG or JPEG picture in `bytes`. Pictures of more than 64 million pixels (256 MB decoded)
// are refused before they are decoded. A PNG of 16 bits a channel is rounded to 8 bits; its gamma
// is not applied (as Qt did not either).
DecodedPicture decodePicture(std::string_view bytes);

// The most pixels a picture may have.
constexpr long long maxPicturePixels = 64LL * 1024 * 1024;

}  // namespace printchannel
