#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "logo/logo_image.h"

namespace printchannel {

enum class PictureFormat { png, jpeg, other };

// The format that the picture's first bytes announce.
PictureFormat pictureFormat(std::string_view bytes);

// Width and height from the picture's header, without decoding it; nothing when the header
// cannot be read.
std::optional<std::pair<int, int>> pictureSize(std::string_view bytes);

struct DecodedPicture {
    std::optional<RgbaPicture> picture;
    std::string failure;  // the decoder's reason when there is no picture
};

// The PNG or JPEG picture in `bytes`. Pictures of more than 64 million pixels (256 MB decoded)
// are refused before they are decoded.
DecodedPicture decodePicture(std::string_view bytes);

}  // namespace printchannel
