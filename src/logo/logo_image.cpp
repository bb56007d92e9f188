#include "logo/logo_image.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

#include "logo/picture_decoder.h"

namespace printchannel {

namespace {

LogoRaster failed(std::string why) {
    return {std::nullopt, "The logo is left out: " + std::move(why)};
}

struct Size {
    int width = 0;
    int height = 0;
};

// The size that a picture of `picture` pixels takes on paper of `paperDots` dots: a multiple of 8
// at most the paper's width, keeping the picture's proportions.
Size printedSize(Size picture, int paperDots) {
    const int width = std::max(8, std::min(picture.width, paperDots) / 8 * 8);
    const double height =
        std::round(static_cast<double>(picture.height) * width / std::max(1, picture.width));
    return {width, static_cast<int>(std::clamp(height, 1.0, 1e9))};
}

// Why a picture of `picture` pixels is no logo for paper of `paperDots` dots: taller on paper than
// twice the paper's width (a strip of 1 x 1,000,000 pixels would be metres of paper and hundreds
// of megabytes of receipt). Empty when it is one.
std::string sizeProblem(Size picture, int paperDots) {
    const int height = printedSize(picture, paperDots).height;
    if (height <= 2 * paperDots)
        return {};
    return "it would be " + std::to_string(height) + " dots tall, more than " +
           std::to_string(2 * paperDots) + ", twice the paper's width";
}

// The bytes of standard base64 text (padding optional), or nothing when it has anything else.
std::optional<std::string> fromBase64(std::string_view text) {
    while (!text.empty() && text.back() == '=' && text.size() % 4 != 1)
        text.remove_suffix(1);
    if (text.size() % 4 == 1)
        return std::nullopt;
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3 + 2);
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        int value;
        if (c >= 'A' && c <= 'Z')
            value = c - 'A';
        else if (c >= 'a' && c <= 'z')
            value = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            value = c - '0' + 52;
        else if (c == '+')
            value = 62;
        else if (c == '/')
            value = 63;
        else
            return std::nullopt;
        bits = bits << 6 | static_cast<std::uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back(static_cast<char>(bits >> count & 0xFF));
        }
    }
    return bytes;
}

// The share of each source pixel in each printed dot along one side, `from` pixels onto `to`
// dots: a source pixel is `to` units long and a dot `from` units, so every share is a whole
// number and the sums stay exact. first[i] is dot i's first source pixel.
struct Shares {
    std::vector<int> first;
    std::vector<std::vector<std::int64_t>> units;
};

Shares sharesOf(int from, int to) {
    Shares shares;
    shares.first.resize(static_cast<std::size_t>(to));
    shares.units.resize(static_cast<std::size_t>(to));
    for (int i = 0; i < to; ++i) {
        const std::int64_t start = static_cast<std::int64_t>(i) * from;
        const std::int64_t end = start + from;
        const int first = static_cast<int>(start / to);
        shares.first[static_cast<std::size_t>(i)] = first;
        for (std::int64_t s = first; s * to < end; ++s) {
            const std::int64_t overlap = std::min(end, (s + 1) * to) - std::max(start, s * to);
            shares.units[static_cast<std::size_t>(i)].push_back(overlap);
        }
    }
    return shares;
}

}  // namespace

bool isDataUrl(std::string_view address) {
    static constexpr std::string_view scheme = "data:";
    return address.size() >= scheme.size() &&
           std::equal(scheme.begin(), scheme.end(), address.begin(), [](char a, char b) {
               return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
           });
}

LogoRaster logoFromDataUrl(std::string_view url, int paperDots) {
    // Only base64 PNG and JPEG: the formats the POS sends, and those whose decoders we trust.
    static constexpr std::string_view kinds[] = {"data:image/png;base64,",
                                                 "data:image/jpeg;base64,"};
    for (const std::string_view kind : kinds) {
        if (!url.starts_with(kind))
            continue;
        const std::optional<std::string> decoded = fromBase64(url.substr(kind.size()));
        if (!decoded)
            return failed("its data: URL is not valid base64");
        return logoFromPicture(*decoded, paperDots);
    }
    return failed("it is neither a data:image/png;base64 nor a data:image/jpeg;base64 URL");
}

LogoRaster logoWithoutFetching(std::string_view address, int paperDots) {
    if (!isDataUrl(address))
        return failed("only the application fetches logo addresses; here it must be a data: URL");
    return logoFromDataUrl(address, paperDots);
}

LogoRaster logoFromPicture(std::string_view bytes, int paperDots) {
    if (pictureFormat(bytes) == PictureFormat::other)
        return failed("it is not a PNG or JPEG picture");
    // The size from the picture's header, before anything is decoded.
    if (const auto size = pictureSize(bytes)) {
        if (std::string why = sizeProblem({size->first, size->second}, paperDots); !why.empty())
            return failed(std::move(why));
    }
    DecodedPicture decoded = decodePicture(bytes);
    if (!decoded.picture)
        return failed("its picture cannot be read (" + decoded.failure + ")");
    const RgbaPicture& picture = *decoded.picture;
    if (std::string why = sizeProblem({picture.width, picture.height}, paperDots); !why.empty())
        return failed(std::move(why));
    return {logoFromRgba(picture, paperDots), {}};
}

RasterImage logoFromRgba(const RgbaPicture& picture, int paperDots) {
    const Size printed = printedSize({picture.width, picture.height}, paperDots);
    const int width = printed.width;
    const int height = printed.height;
    const Shares across = sharesOf(picture.width, width);
    const Shares down = sharesOf(picture.height, height);

    // Each dot is the mean of the pixels it covers, weighted by how much of each it covers;
    // summed in whole units and divided once, so that the result is the same on every platform
    // and a picture that keeps its size keeps its pixels.
    std::vector<std::int64_t> sums(static_cast<std::size_t>(width) * height, 0);
    std::vector<int> gray(static_cast<std::size_t>(picture.width));
    std::vector<std::int64_t> line(static_cast<std::size_t>(width));
    int firstDot = 0;  // the first printed row that the source row reaches
    for (int y = 0; y < picture.height; ++y) {
        const std::uint8_t* pixel =
            picture.pixels.data() + static_cast<std::size_t>(y) * picture.width * 4;
        for (int x = 0; x < picture.width; ++x, pixel += 4) {
            // Grey as qGray weighs it, over white paper: what is transparent prints nothing.
            const int value = (pixel[0] * 11 + pixel[1] * 16 + pixel[2] * 5) / 32;
            const int alpha = pixel[3];
            gray[static_cast<std::size_t>(x)] = (value * alpha + 255 * (255 - alpha) + 127) / 255;
        }
        for (int i = 0; i < width; ++i) {
            std::int64_t sum = 0;
            const auto& units = across.units[static_cast<std::size_t>(i)];
            const int first = across.first[static_cast<std::size_t>(i)];
            for (std::size_t k = 0; k < units.size(); ++k)
                sum += gray[static_cast<std::size_t>(first) + k] * units[k];
            line[static_cast<std::size_t>(i)] = sum;
        }
        while (firstDot < height &&
               down.first[static_cast<std::size_t>(firstDot)] +
                       static_cast<int>(down.units[static_cast<std::size_t>(firstDot)].size()) <=
                   y)
            ++firstDot;
        for (int j = firstDot; j < height && down.first[static_cast<std::size_t>(j)] <= y; ++j) {
            const std::int64_t share =
                down.units[static_cast<std::size_t>(j)]
                          [static_cast<std::size_t>(y - down.first[static_cast<std::size_t>(j)])];
            std::int64_t* row = sums.data() + static_cast<std::size_t>(j) * width;
            for (int i = 0; i < width; ++i)
                row[i] += line[static_cast<std::size_t>(i)] * share;
        }
    }

    const std::int64_t whole = static_cast<std::int64_t>(picture.width) * picture.height;
    GrayImage scaled{width, height, {}};
    scaled.pixels.reserve(sums.size());
    for (const std::int64_t sum : sums)
        scaled.pixels.push_back(static_cast<std::uint8_t>((sum + whole / 2) / whole));
    return ditherFloydSteinberg(scaled);
}

}  // namespace printchannel
