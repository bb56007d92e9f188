#include <algorithm>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "receipt/receipt_builder.h"
#include "receipt/receipt_document.h"
#include "receipt/receipt_formatter.h"
#include "receipt/text_drawing.h"

namespace printchannel {
namespace {

const PrinterProfile& picture80() {
    return PrinterProfiles::builtIn().find("80mm-picture");
}

// The leftmost and rightmost dot with ink of `image` (-1, -1 when it has none).
std::pair<int, int> inkColumns(const RasterImage& image) {
    int left = -1;
    int right = -1;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (image.black(x, y)) {
                left = left < 0 ? x : std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return {left, right};
}

// `image` with only the dots of columns [from, to) kept.
RasterImage columnsOf(const RasterImage& image, int from, int to) {
    RasterImage kept = RasterImage::blank(image.width, image.height);
    for (int y = 0; y < image.height; ++y) {
        for (int x = from; x < to; ++x) {
            if (image.black(x, y))
                kept.setBlack(x, y);
        }
    }
    return kept;
}

// A text drawn as the formatter draws one line of a column: DejaVu Sans at 20 pixels, in the
// middle of a 34-dot line, from `x`.
RasterImage reference(std::string_view text, int x) {
    RasterImage image = RasterImage::blank(576, 34);
    const TextExtent extent = measureText(text, 20, false);
    drawText(image, x, (34 - extent.ascent - extent.descent) / 2 + extent.ascent, text, 20, false);
    return image;
}

const RasterImage& onlyPicture(const ReceiptDocument& document) {
    const auto* picture = std::get_if<lines::Picture>(&document.lines.back());
    if (!picture)
        throw std::logic_error("the last line is no picture");
    return picture->image;
}

class PictureLines : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(canDrawText()); }
};

// ə is in no code page: the item's row is drawn, each text in its column's place, the name as
// the same font code draws it alone, the amount right-aligned at the column's end.
TEST_F(PictureLines, ARowWithALetterNoCodePageHasIsDrawnInItsColumns) {
    ReceiptFormatter formatter(picture80());
    formatter.encodeThreeColumnRow("Şəkərbura", "2x1.50", "3.00");
    const ReceiptDocument document = formatter.writer().takeDocument();
    ASSERT_EQ(document.lines.size(), 1u);
    const RasterImage& image = onlyPicture(document);
    EXPECT_EQ(image.width, 576);
    EXPECT_EQ(image.height, EscPosWriter::lineDots);
    // The columns: [0, 282), [287, 426), [431, 570).
    EXPECT_EQ(columnsOf(image, 0, 285), columnsOf(reference("Şəkərbura", 0), 0, 285));
    const int amountWidth = measureText("3.00", 20, false).width;
    EXPECT_EQ(columnsOf(image, 431, 576),
              columnsOf(reference("3.00", 570 - amountWidth), 431, 576));
    EXPECT_LE(inkColumns(columnsOf(image, 431, 576)).second, 570);
}

TEST_F(PictureLines, RowsThatCodePagesPrintStayText) {
    ReceiptFormatter formatter(picture80());
    formatter.encodeThreeColumnRow("Çay", "1x2.00", "2.00");     // Ç from CP857
    formatter.encodeTwoColumnRow("Cəmi", "12\u202F345,00");      // ə: drawn
    formatter.encodeTextLines("Борщ\u00AD", {.bold = true}, 0);  // CP866
    const ReceiptDocument document = formatter.writer().takeDocument();
    ASSERT_EQ(document.lines.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<lines::Row>(document.lines[0]));
    EXPECT_TRUE(std::holds_alternative<lines::Picture>(document.lines[1]));
    EXPECT_TRUE(std::holds_alternative<lines::Text>(document.lines[2]));
}

// Arabic is shaped right to left and joined: the drawn line is HarfBuzz's, not the letters one by
// one; and it stays within its column.
TEST_F(PictureLines, RightToLeftTextIsShapedWithinItsColumn) {
    ReceiptFormatter formatter(picture80());
    formatter.encodeTwoColumnRow("مرحبا", "1.00");
    const ReceiptDocument document = formatter.writer().takeDocument();
    const RasterImage& image = onlyPicture(document);
    EXPECT_EQ(columnsOf(image, 0, 285), columnsOf(reference("مرحبا", 0), 0, 285));
    int separate = 0;
    for (const char* letter : {"م", "ر", "ح", "ب", "ا"})
        separate += measureText(letter, 20, false).width;
    EXPECT_NE(measureText("مرحبا", 20, false).width, separate);
    EXPECT_LT(inkColumns(columnsOf(image, 0, 285)).second, 282);
}

// A text wider than its column breaks between words, and a word wider than the column where it
// stops fitting: no ink past the column.
TEST_F(PictureLines, DrawnWithinTheColumnWidth) {
    ReceiptFormatter formatter(PrinterProfiles::builtIn().find("58mm-picture"));
    const std::string longWord(60, 'x');
    formatter.encodeTextLines("Şəkərbura " + longWord, {}, 4);
    const ReceiptDocument document = formatter.writer().takeDocument();
    const RasterImage& image = onlyPicture(document);
    EXPECT_EQ(image.width, 384);
    EXPECT_GE(image.height, 3 * EscPosWriter::lineDots);
    const auto [left, right] = inkColumns(image);
    EXPECT_GE(left, 4 * EscPosWriter::characterDots);
    EXPECT_LT(right, 384);
}

// Past 2 MB of pictures the receipt is refused with words, before it is sent.
TEST_F(PictureLines, ReceiptWithTooManyPicturesIsRefused) {
    Order order;
    const OrderItem item{"Şəkərbura", "1", "1.00", "1.00", std::nullopt, std::nullopt};
    order.items.assign(400, item);
    EXPECT_NO_THROW(buildReceipt(std::nullopt, order, picture80()));
    order.items.assign(900, item);
    EXPECT_THAT(
        [&] { buildReceipt(std::nullopt, order, picture80()); },
        testing::ThrowsMessage<PicturesTooLarge>(testing::StrEq(
            "The receipt is too large: its pictures would take more than 2 MB of raster.")));
}

// A profile that spells out keeps doing so.
TEST_F(PictureLines, SpellingProfilesDrawNothing) {
    ReceiptFormatter formatter(PrinterProfiles::builtIn().find("80mm-auto"));
    formatter.encodeThreeColumnRow("Şəkərbura", "1x1.00", "1.00");
    const ReceiptDocument document = formatter.writer().takeDocument();
    ASSERT_EQ(document.lines.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<lines::Row>(document.lines[0]));
}

}  // namespace
}  // namespace printchannel
