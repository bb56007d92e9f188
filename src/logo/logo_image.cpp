#include "logo/logo_image.h"

#include <QBuffer>
#include <QImageReader>
#include <QSize>
#include <algorithm>
#include <cmath>
#include <string>

namespace printchannel {

namespace {

LogoRaster failed(std::string why) {
    return {std::nullopt, "The logo is left out: " + std::move(why)};
}

// The size that a picture of `picture` pixels takes on paper of `paperDots` dots: a multiple of 8
// at most the paper's width, keeping the picture's proportions.
QSize printedSize(QSize picture, int paperDots) {
    const int width = std::max(8, std::min(picture.width(), paperDots) / 8 * 8);
    const double height =
        std::round(static_cast<double>(picture.height()) * width / std::max(1, picture.width()));
    return {width, static_cast<int>(std::clamp(height, 1.0, 1e9))};
}

// Why a picture of `picture` pixels is no logo for paper of `paperDots` dots: taller on paper than
// twice the paper's width (a strip of 1 x 1,000,000 pixels would be metres of paper and hundreds
// of megabytes of receipt). Empty when it is one.
std::string sizeProblem(QSize picture, int paperDots) {
    const int height = printedSize(picture, paperDots).height();
    if (height <= 2 * paperDots)
        return {};
    return "it would be " + std::to_string(height) + " dots tall, more than " +
           std::to_string(2 * paperDots) + ", twice the paper's width";
}

}  // namespace

bool isDataUrl(std::string_view address) {
    return address.size() >= 5 && QByteArray(address.data(), 5).toLower() == "data:";
}

LogoRaster logoFromDataUrl(std::string_view url, int paperDots) {
    // Only base64 PNG and JPEG: the formats the POS sends, and those whose decoders we trust.
    static constexpr std::string_view kinds[] = {"data:image/png;base64,",
                                                 "data:image/jpeg;base64,"};
    const QByteArray text(url.data(), static_cast<qsizetype>(url.size()));
    for (const std::string_view kind : kinds) {
        if (!text.startsWith(QByteArray(kind.data(), static_cast<qsizetype>(kind.size()))))
            continue;
        const auto decoded = QByteArray::fromBase64Encoding(
            text.mid(static_cast<qsizetype>(kind.size())), QByteArray::AbortOnBase64DecodingErrors);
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

LogoRaster logoFromPicture(const QByteArray& bytes, int paperDots) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format();
    if (format != "png" && format != "jpeg")
        return failed("it is not a PNG or JPEG picture");
    // The size from the picture's header, before anything is decoded.
    if (const QSize size = reader.size(); size.isValid()) {
        if (std::string why = sizeProblem(size, paperDots); !why.empty())
            return failed(std::move(why));
    }
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return failed("its picture cannot be read (" + reader.errorString().toStdString() + ")");
    if (std::string why = sizeProblem(image.size(), paperDots); !why.empty())
        return failed(std::move(why));
    return {logoFromImage(image, paperDots), {}};
}

RasterImage logoFromImage(const QImage& image, int paperDots) {
    const QSize printed = printedSize(image.size(), paperDots);
    const int width = printed.width();
    const int height = printed.height();
    const QImage scaled = image.convertToFormat(QImage::Format_ARGB32)
                              .scaled(width, height, Qt::IgnoreAspectRatio,
                                      Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_ARGB32);
    GrayImage gray{width, height, {}};
    gray.pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(scaled.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            // Over white paper: what is transparent prints nothing.
            const int alpha = qAlpha(line[x]);
            const int value = (qGray(line[x]) * alpha + 255 * (255 - alpha) + 127) / 255;
            gray.pixels.push_back(static_cast<std::uint8_t>(value));
        }
    }
    return ditherFloydSteinberg(gray);
}

}  // namespace printchannel
