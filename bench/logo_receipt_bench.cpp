// A receipt with the business logo and a QR code: decoding and dithering the logo (a PNG data:
// URL of 800 x 300 pixels, as a POS sends it), composing with the logo already dithered, and the
// whole of a print (parse, logo, compose) beside the same receipt without pictures.

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>

#include "logo/logo_image.h"
#include "receipt/order_parser.h"
#include "receipt/printer_profile.h"
#include "receipt/receipt_builder.h"

namespace {

using namespace printchannel;

// A logo with what makes dithering work: a gradient, a photo-like shading, text-like strokes.
std::string logoUrl() {
    // Red rises left to right, green repeats every 256 along the diagonals, and blue rises top to
    // bottom; e.g. x=400, y=150 gives (127, 38, 127) by integer division.
    QImage image(800, 300, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(x * 255 / 800, (x + y) % 256, y * 255 / 300, 255));
    // Black strokes 12 pixels wide are drawn over the gradient: a circle on the left and a
    // horizontal line.
    QPainter painter(&image);
    painter.setPen(QPen(Qt::black, 12));
    painter.drawEllipse(QRect(40, 40, 220, 220));
    painter.drawLine(300, 150, 760, 150);
    // The painter is ended before saving, so no painting is still active on the image while it is
    // encoded.
    painter.end();
    // The PNG is written into a byte array through a QBuffer and returned base64-encoded after the
    // data: prefix.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return "data:image/png;base64," + bytes.toBase64().toStdString();
}

// There are 12 lines of 2 × 8.00, which makes 12 × 16.00 = 192.00, the same as the footer's
// totals; the comma is left out before the first item (i == 0).
std::string message(const std::string& logo) {
    std::string items;
    for (int i = 0; i < 12; ++i) {
        items += std::string(i ? "," : "") + R"({"name": "Plov )" + std::to_string(i) +
                 R"(", "quantity": "2", "singlePrice": "8.00", "totalPrice": "16.00"})";
    }
    // The logo URL goes into header.businessLogo, which wholeReceipt reads back from the parsed
    // order.
    return R"({"receiptData": {"header": {"businessName": "Cafe Baku", "businessLogo": ")" + logo +
           R"(", "receiptTitle": "Receipt", "dateTitle": "Date", "dateValue": "16.12.2026",)"
           R"( "tableTitle": "Table", "tableValue": "7", "orderNoTitle": "Order", "orderNoValue": "42"},)"
           R"( "items": [)" + items + R"(], "footer": {"itemsTitle": "Items", "itemsValue": "192.00",)"
           R"( "taxTitle": "Tax", "taxValue": "0.00", "totalTitle": "Total", "totalValue": "192.00"},)"
           R"( "qrCode": "https://pos.example.com/receipts/2026/12/16/42?check=9f3a"}})";
}

const PrinterProfile& pictureProfile() {
    // A function-local static, so the JSON is parsed on the first call only, and
    // composeWithDitheredLogo and the logo_and_qr case share the one profile.
    static const PrinterProfile profile = PrinterProfile::fromJson(
        R"({"profiles": {"shop": {"logo": true, "qr": "native", "codePages": {"17": "CP866"}}}})",
        "shop");
    return profile;
}

void decodeAndDitherLogo(benchmark::State& state) {
    const std::string url = logoUrl();
    for (auto _ : state) {
        // Each round decodes the base64 PNG and dithers it anew; DoNotOptimize keeps the result
        // from being discarded.
        const LogoRaster logo = logoFromDataUrl(url, 576);
        benchmark::DoNotOptimize(logo.image);
    }
}

void composeWithDitheredLogo(benchmark::State& state) {
    const std::string url = logoUrl();
    // Parsing and the logo both happen once, before the loop, so only buildReceipt is timed.
    const auto [customer, order] = parseOrderFromJsMessage(message(url));
    const std::optional<RasterImage> logo = logoFromDataUrl(url, 576).image;
    for (auto _ : state) {
        const ReceiptBytes bytes =
            buildReceipt(customer, order, pictureProfile(), {.logo = &*logo});
        benchmark::DoNotOptimize(bytes.data());
        // Set each round to the receipt's size in bytes.
        state.counters["bytes"] = static_cast<double>(bytes.size());
    }
}

// What one print costs: parse, decode and dither the logo, compose.
void wholeReceipt(benchmark::State& state, bool pictures) {
    const std::string text = message(logoUrl());
    const PrinterProfile& profile = pictures ? pictureProfile() : PrinterProfile::loadDefault();
    for (auto _ : state) {
        const auto [customer, order] = parseOrderFromJsMessage(text);
        std::optional<RasterImage> logo;
        // Without a logo in the profile, decoding is skipped and a null logo pointer is passed, so
        // without_pictures times parse and compose alone.
        if (profile.logo())
            logo = logoFromDataUrl(*order->header.businessLogo, profile.paperDots()).image;
        const ReceiptBytes bytes =
            buildReceipt(customer, order, profile, {.logo = logo ? &*logo : nullptr});
        benchmark::DoNotOptimize(bytes.data());
    }
}

}  // namespace

BENCHMARK(decodeAndDitherLogo)->Unit(benchmark::kMillisecond);
BENCHMARK(composeWithDitheredLogo)->Unit(benchmark::kMicrosecond);
// BENCHMARK_CAPTURE passes true or false as `pictures` and names each case by its second argument.
BENCHMARK_CAPTURE(wholeReceipt, logo_and_qr, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(wholeReceipt, without_pictures, false)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
