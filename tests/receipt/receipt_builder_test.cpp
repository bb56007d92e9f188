/*
 * Checks receipt composition byte for byte: sections one at a time through a fresh formatter,
 * whole receipts from buildReceipt with and without customer and order, and the profile switches
 * for logo and QR code. Expected bytes are written as hex with quoted ASCII and compared with the
 * hex of the output, so a failure shows where the two texts part. Shared pieces keep the long
 * expectations readable: the code-table prefix S of each text, the closing feed and cut, and an
 * empty two-column row. Later tests cover what is left out with a note, such as an oversized QR
 * text or logo, and the refusal of receipts past ten metres of paper.
 */
#include "receipt/receipt_builder.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "hex_bytes.h"
#include "receipt/order_parser.h"
#include "receipt/body_section.h"
#include "receipt/customer_section.h"
#include "receipt/footer_section.h"
#include "receipt/header_section.h"
#include "receipt/qr_code.h"
#include "receipt/qr_section.h"

namespace printchannel {
namespace {

using test::hexOf;
using test::toHex;

// FS . and ESC t 17, in front of every text once the code table is selected.
const std::string S = " 1C 2E 1B 74 11 ";
// Feed and cut that end every receipt.
const std::string end = " 1B 64 03 0A 0A 0A 0A 0A 1D 56 30";
// A two-column row with both texts empty, after a row that ended right-aligned.
const std::string emptyRow = " 1B 24 00 00 1B 61 30" + S + "1B 24 3A 02 1B 61 32" + S + "0A";

// A section written by a fresh formatter of a receipt whose code table is selected.
template <class Section, class Part>
std::string section(Section prepare, const Part& part) {
    // Selecting the code table first and taking those bytes leaves only the section's own output.
    // The section then starts, as inside a receipt, from a formatter whose table is already CP866.
    ReceiptFormatter formatter = ReceiptFormatter::create();
    formatter.writer().selectCodeTable("CP866");
    formatter.writer().takeBytes();
    prepare(part, formatter);
    return toHex(formatter.writer().takeBytes());
}

// A customer with some values unset: e-mail, post code, instructions and floor have titles only.
Customer customer() {
    Customer c;
    c.customerInfoTitle = "Customer";
    c.fullNameTitle = "Name";
    c.fullName = "Ann";
    c.phoneNumberTitle = "Phone";
    c.phoneNumber = "+994 50";
    c.emailTitle = "E-mail";
    c.addressBlockTitle = "Address";
    c.cityAndCountryTitle = "City";
    c.cityAndCountry = "Baku";
    c.postCodeTitle = "Post code";
    c.fullAddressTitle = "Street";
    c.fullAddress = "Nizami 5";
    c.floorTitle = "Floor";
    c.instructionsTitle = "Notes";
    return c;
}

// An empty message still selects code table 17 and ends with the feed and cut.
TEST(BuildReceipt, NeitherOrderNorCustomerGivesFourteenBytes) {
    EXPECT_EQ(toHex(buildReceipt(std::nullopt, std::nullopt)),
              hexOf("1B 74 11 1B 64 03 0A 0A 0A 0A 0A 1D 56 30"));
}

TEST(BuildReceipt, CustomerOnly) {
    // Each character is 12 dots wide here, so a value ending at 570 starts at 570 − 12 × length,
    // low byte first. 'Ann' starts at 534 (16 02), '+994 50' at 486 (E6 01), and an empty value at
    // 570 (3A 02).
    const std::string block =
        // heading, bold, then 1 line fed
        "1B 24 00 00 1B 45 01" + S +
        "'Customer' 0A 1B 64 01"
        // contact rows: values end at 570
        " 1B 24 00 00 1B 45 00" +
        S + "'Name' 1B 24 16 02 1B 61 32" + S +
        "'Ann' 0A"
        " 1B 24 00 00 1B 61 30" +
        S + "'Phone' 1B 24 E6 01 1B 61 32" + S +
        "'+994 50' 0A"
        " 1B 24 00 00 1B 61 30" +
        S + "'E-mail' 1B 24 3A 02 1B 61 32" + S +
        "0A 1B 64 02"
        " 1B 24 00 00 1B 61 30 1B 45 01" +
        S +
        "'Address' 0A 1B 64 01"
        // address rows: absent post code and instructions print their titles alone, no floor row
        " 1B 24 00 00 1B 45 00" +
        S + "'City' 1B 24 0A 02 1B 61 32" + S +
        "'Baku' 0A"
        " 1B 24 00 00 1B 61 30" +
        S + "'Post code' 1B 24 3A 02 1B 61 32" + S +
        "0A"
        " 1B 24 00 00 1B 61 30" +
        S + "'Street' 1B 24 DA 01 1B 61 32" + S +
        "'Nizami 5' 0A"
        " 1B 24 00 00 1B 61 30" +
        S + "'Notes' 1B 24 3A 02 1B 61 32" + S + "0A";
    // The customer block follows the code-table selection and a three-line feed.
    EXPECT_EQ(toHex(buildReceipt(customer(), std::nullopt)),
              hexOf("1B 74 11 1B 64 03 " + block + end));
}

TEST(CustomerSection, FloorRowOnlyWhenPresent) {
    const std::string street = "'Street' 1B 24 DA 01 1B 61 32" + S + "'Nizami 5' 0A";
    // Zero and negative floors print as numbers, down to INT64_MIN, whose 20 characters start at
    // 570 − 240 = 330 (4A 01). Only an absent floor drops the row, so 'Notes' comes right after
    // the street.
    const struct {
        std::optional<std::int64_t> floor;
        std::string rows;
    } cases[] = {
        {std::nullopt, street + " 1B 24 00 00 1B 61 30" + S + "'Notes'"},
        {0, street + " 1B 24 00 00 1B 61 30" + S + "'Floor' 1B 24 2E 02 1B 61 32" + S + "'0' 0A"},
        {-12,
         street + " 1B 24 00 00 1B 61 30" + S + "'Floor' 1B 24 16 02 1B 61 32" + S + "'-12' 0A"},
        {INT64_MIN, street + " 1B 24 00 00 1B 61 30" + S + "'Floor' 1B 24 4A 01 1B 61 32" + S +
                        "'-9223372036854775808' 0A"},
    };
    for (const auto& c : cases) {
        Customer withFloor = customer();
        withFloor.floor = c.floor;
        // Each expectation is searched for inside the section rather than compared with the whole
        // of it.
        EXPECT_NE(section(prepareCustomerSection, withFloor).find(hexOf(c.rows)), std::string::npos)
            << c.rows;
    }
}

TEST(HeaderSection, Layout) {
    Order order;
    // Letters outside the code table are transliterated, Ç to C and ə to e; the logo text prints
    // nothing in this section.
    order.header = {"Çay Evi", "logo.png", "Qəbz", "Tarix", "01.02", "Masa", "7", "No", "A-12"};
    // The date value '01.02' has 5 characters, so it starts at 570 − 60 = 510 (FE 01); 'A-12'
    // starts at 522 (0A 02).
    EXPECT_EQ(section(prepareHeaderSection, order), hexOf("1B 24 00 00 1B 61 31 1B 45 01" + S +
                                                          "'Cay Evi' 0A 1B 64 02"
                                                          " 1B 24 00 00 1B 61 30" +
                                                          S +
                                                          "'Qebz' 0A"
                                                          " 1B 24 00 00 1B 45 00" +
                                                          S + "'Tarix' 1B 24 FE 01 1B 61 32" + S +
                                                          "'01.02' 0A"
                                                          " 1B 24 00 00 1B 61 30" +
                                                          S + "'Masa' 1B 24 2E 02 1B 61 32" + S +
                                                          "'7' 0A"
                                                          " 1B 24 00 00 1B 61 30" +
                                                          S + "'No' 1B 24 0A 02 1B 61 32" + S +
                                                          "'A-12' 0A"
                                                          " 1B 64 02"));
}

// On 58 mm paper with the automatic encoding: rows end at 378 dots, and each text selects the
// code table of its letters (CP857 0D for Ş and Ç, CP866 11 for № and for texts of ASCII).
TEST(HeaderSection, NarrowPaperEachLetterFromItsTable) {
    // Positions count back from 378 instead of 570: '17.12' starts at 378 − 60 = 318 (3E 01) and
    // '4' at 366 (6E 01). The row with '№' is back in table 11, because the prefix S comes before
    // it.
    const PrinterProfile& profile = PrinterProfiles::builtIn().find("58mm-auto");
    ReceiptFormatter formatter(profile);
    formatter.writer().selectCodeTable(profile.startCodePage());
    ASSERT_EQ(toHex(formatter.writer().takeBytes()), "1B 74 11");
    Order order;
    order.header = {"Şəki", "logo.png", "Çek", "Tarix", "17.12", "Masa", "4", "№", "7"};
    prepareHeaderSection(order, formatter);
    EXPECT_EQ(toHex(formatter.writer().takeBytes()),
              hexOf("1B 24 00 00 1B 61 31 1B 45 01 1C 2E 1B 74 0D 9E 'eki' 0A 1B 64 02"
                    " 1B 24 00 00 1B 61 30 1C 2E 1B 74 0D 80 'ek' 0A"
                    " 1B 24 00 00 1B 45 00" +
                    S + "'Tarix' 1B 24 3E 01 1B 61 32" + S +
                    "'17.12' 0A"
                    " 1B 24 00 00 1B 61 30" +
                    S + "'Masa' 1B 24 6E 01 1B 61 32" + S +
                    "'4' 0A"
                    " 1B 24 00 00 1B 61 30" +
                    S + "FC 1B 24 6E 01 1B 61 32" + S +
                    "'7' 0A"
                    " 1B 64 02"));
    // The automatic profiles start in code page 866 as well: an empty message gives the same strip.
    EXPECT_EQ(buildReceipt(std::nullopt, std::nullopt, profile),
              buildReceipt(std::nullopt, std::nullopt));
}

// The business name prints in any script, transliterated like every other text, and cannot
// carry printer commands.
TEST(HeaderSection, BusinessNameIsEncodedLikeEveryText) {
    // Control characters such as ESC and NUL become spaces, so the name cannot switch the printer.
    // Signs with a spelled-out form widen, ₼ to AZN and Ş to Sh, and letters with none print as
    // 3F. The fourth string is built with its length so that the NUL stays in it.
    const struct {
        std::string name;
        std::string bytes;
    } cases[] = {
        {"Şəki ₼", "'Sheki AZN'"},           {"Café", "'Caf' 3F"},
        {"Ресторан", "90 A5 E1 E2 AE E0 A0 AD"}, {std::string("A\x1bp\0B", 5), "'A p B'"},
        {"Pub’s»", "'Pub' 3F 's' 3F"},           {"", ""},
    };
    for (const auto& c : cases) {
        Order order;
        order.header.businessName = c.name;
        const std::string bytes = section(prepareHeaderSection, order);
        // Only the name's line is compared: the output is cut before the feed that follows it. For
        // the empty name, that leaves the prefix and a line end.
        EXPECT_EQ(bytes.substr(0, bytes.find(" 1B 64 02")),
                  hexOf("1B 24 00 00 1B 61 31 1B 45 01" + S + c.bytes + " 0A"))
            << c.name;
    }
}

TEST(BodySection, ItemsAddonsOptionsAndRules) {
    // The note is the kitchen's: the receipt does not print it.
    const std::vector<OrderItem> items{
        {"Plov", "1", "12.00", "12.00", "Böyük",
         std::vector<OrderItemAddon>{{"Sauce", {{"Garlic", "2", "0.50", "1.00"}}}, {"Empty", {}}},
         "no onions"},
        {"Tea with lemon and mint leaves", "2", "1.50", "3.00", "", std::nullopt, std::nullopt},
        {"Water", "1", "1", "1", std::nullopt, std::vector<OrderItemAddon>{}, std::nullopt},
    };
    // A rule of 48 dashes closes every item.
    const std::string rule = "'------------------------------------------------' 0A";
    // An option follows the name in parentheses, an empty option as '()'. Add-ons print after '- '
    // and their options after '- - ', and an add-on with no options prints its title alone. A name
    // too long for its column wraps at a word, and the option follows the whole name.
    EXPECT_EQ(
        section(prepareBodySection, items),
        hexOf("1B 24 00 00" + S + "'Plov (Boyuk)' 1B 24 3B 01 1B 61 31" + S +
              "'1x12.00' 1B 24 FE 01 1B 61 32" + S +
              "'12.00' 0A"
              " 1B 24 00 00 1B 61 30" +
              S +
              "'- Sauce' 0A"
              " 1B 24 00 00" +
              S + "'- - Garlic' 1B 24 41 01 1B 61 31" + S + "'2x0.50' 1B 24 0A 02 1B 61 32" + S +
              "'1.00' 0A"
              " 1B 24 00 00 1B 61 30" +
              S +
              "'- Empty' 0A"
              " 1B 24 00 00" +
              S + rule +
              // 33 bytes: the words that fit in 23 on the first line, the rest under it beside
              // empty columns
              " 1B 24 00 00" + S + "'Tea with lemon and mint' 1B 24 41 01 1B 61 31" + S +
              "'2x1.50' 1B 24 0A 02 1B 61 32" + S +
              "'3.00' 0A"
              " 1B 24 00 00 1B 61 30" +
              S + "'leaves ()' 1B 24 65 01 1B 61 31" + S + "1B 24 3A 02 1B 61 32" + S +
              "0A"
              " 1B 24 00 00 1B 61 30" +
              S + rule +
              // an empty add-on list prints the row and the rule at once
              " 1B 24 00 00" + S + "'Water' 1B 24 53 01 1B 61 31" + S +
              "'1x1' 1B 24 2E 02 1B 61 32" + S +
              "'1' 0A"
              " 1B 24 00 00 1B 61 30" +
              S + rule + " 1B 64 02"));
    // No items give no bytes at all, not even a rule or the closing feed.
    EXPECT_EQ(section(prepareBodySection, std::vector<OrderItem>{}), "");
}

TEST(FooterSection, DeliveryFeeOnlyWhenBothTextsArePresent) {
    Order order;
    order.footer = {"Items", "15.00", "Tax", "0", "Total", "17.00", "Delivery", "2.00"};
    // With both delivery texts present, the fee row goes between tax and total.
    EXPECT_EQ(section(prepareFooterSection, order),
              hexOf("1B 24 00 00" + S + "'Items' 1B 24 FE 01 1B 61 32" + S +
                    "'15.00' 0A"
                    " 1B 24 00 00 1B 61 30" +
                    S + "'Tax' 1B 24 2E 02 1B 61 32" + S +
                    "'0' 0A"
                    " 1B 24 00 00 1B 61 30" +
                    S + "'Delivery' 1B 24 0A 02 1B 61 32" + S +
                    "'2.00' 0A"
                    " 1B 24 00 00 1B 61 30" +
                    S + "'Total' 1B 24 FE 01 1B 61 32" + S + "'17.00' 0A"));

    // A fresh formatter starts left-aligned.
    const std::string items = "1B 24 00 00" + S + "'Items' 1B 24 FE 01 1B 61 32" + S + "'15.00' 0A";
    const std::string tax =
        " 1B 24 00 00 1B 61 30" + S + "'Tax' 1B 24 2E 02 1B 61 32" + S + "'0' 0A";
    const std::string total =
        " 1B 24 00 00 1B 61 30" + S + "'Total' 1B 24 FE 01 1B 61 32" + S + "'17.00' 0A";
    // A missing title or a missing value drops the row; two empty texts still print it, as an
    // empty row.
    const struct {
        std::optional<std::string> title, value;
        std::string bytes;
    } cases[] = {{"Delivery", std::nullopt, items + tax + total},
                 {std::nullopt, "2.00", items + tax + total},
                 {"", "", items + tax + emptyRow + total}};
    for (const auto& c : cases) {
        order.footer.deliveryFeeTitle = c.title;
        order.footer.deliveryFeeValue = c.value;
        EXPECT_EQ(section(prepareFooterSection, order), hexOf(c.bytes));
    }
}

TEST(BuildReceipt, OrderWithoutItemsGoesStraightToTheFooter) {
    // An empty order still prints every header row with empty texts: the name, the receipt title,
    // and the date, table and number as two-column rows.
    const std::string header = "1B 24 00 00 1B 61 31 1B 45 01" + S +
                               "0A 1B 64 02 1B 24 00 00 1B 61 30" + S + "0A 1B 24 00 00 1B 45 00" +
                               S + "1B 24 3A 02 1B 61 32" + S + "0A" + emptyRow + emptyRow +
                               " 1B 64 02";
    // A second feed follows the header's with nothing between them, then the items, tax and total
    // rows, all empty. There is no delivery row, since its texts are absent.
    EXPECT_EQ(toHex(buildReceipt(std::nullopt, Order{})),
              hexOf("1B 74 11 " + header + " 1B 64 02" + emptyRow + emptyRow + emptyRow + end));
}

TEST(BuildReceipt, OrderBeforeCustomer) {
    Order order;
    order.header.businessName = "Shop";
    order.items = {OrderItem{"Tea", "1", "2", "2", std::nullopt, std::nullopt, std::nullopt}};
    order.footer.totalTitle = "Total";
    const std::string bytes = toHex(buildReceipt(customer(), order));
    // Only the order of the parts is checked, by their positions: the name, the item's rule with
    // the feeds after it, the total, then the customer block with its leading feed.
    const auto shop = bytes.find(hexOf("'Shop'"));
    const auto rule = bytes.find(
        hexOf("'------------------------------------------------' 0A 1B 64 02 1B 64 02"));
    const auto total = bytes.find(hexOf("'Total'"));
    const auto customerBlock =
        bytes.find(hexOf("1B 64 03 1B 24 00 00 1B 61 30 1B 45 01" + S + "'Customer'"));
    ASSERT_NE(customerBlock, std::string::npos);
    EXPECT_LT(shop, rule);
    EXPECT_LT(rule, total);
    EXPECT_LT(total, customerBlock);
    // The whole receipt still ends with the feed and cut and begins with the code-table selection.
    EXPECT_EQ(bytes.substr(bytes.size() - hexOf(end).size()), hexOf(end));
    EXPECT_EQ(bytes.substr(0, 8), "1B 74 11");
}

std::string readTestFile(const std::string& name) {
    // Read as binary so the byte file comes back unchanged; a file that cannot be opened yields an
    // empty string, which the check on the expected bytes catches.
    std::ifstream file(std::string(RECEIPT_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// A long delivery in mixed scripts: texts that wrap in every column, control characters, "zł",
// signs of three bytes, characters that print as "?". Its bytes were read through when it was
// added; they hold the whole composition path still while that path is made faster.
TEST(BuildReceipt, LongMixedDeliveryKeepsItsBytes) {
    const std::string message = readTestFile("long_mixed_delivery.json");
    const std::string expected = readTestFile("long_mixed_delivery.bin");
    ASSERT_FALSE(expected.empty());
    const auto [customer, order] = parseOrderFromJsMessage(message);
    const ReceiptBytes bytes = buildReceipt(customer, order);
    // at is the index of the first differing byte. It also equals expected.size() when the output
    // is longer than expected, so the size check is needed too. A shorter output stops at its own
    // end.
    const auto [differs, _] =
        std::mismatch(bytes.begin(), bytes.end(), expected.begin(), expected.end(),
                      [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
    const auto at = static_cast<std::size_t>(differs - bytes.begin());
    // Shows up to 16 bytes either side of the first difference, clipped at both ends.
    const auto around = [at](const auto& all) {
        const std::size_t from = at < 16 ? 0 : at - 16;
        const std::size_t to = std::min<std::size_t>(all.size(), at + 16);
        return toHex(std::vector<std::uint8_t>(all.begin() + from, all.begin() + to));
    };
    EXPECT_EQ(bytes.size(), expected.size());
    EXPECT_EQ(at, expected.size())
        << "first difference; got " << around(bytes) << ", expected " << around(expected);
}

// Profiles of our own with the logo and QR switches, on the default profile's paper and code page
// (so that everything else keeps the default receipt's bytes) and on 58 mm paper.
const PrinterProfiles& pictureProfiles() {
    // Built once and kept for every test that asks for these profiles.
    static const PrinterProfiles profiles = PrinterProfiles::fromJson(R"({"profiles": {
        "logo": {"logo": true, "codePages": {"17": "CP866"}},
        "native": {"qr": "native", "codePages": {"17": "CP866"}},
        "native58": {"qr": "native", "paperDots": 384, "columns": 32, "codePages": {"17": "CP866"}},
        "image58": {"qr": "image", "paperDots": 384, "columns": 32, "codePages": {"17": "CP866"}},
        "plain58": {"paperDots": 384, "columns": 32, "codePages": {"17": "CP866"}}}})");
    return profiles;
}

Order orderWithQr(std::string qrText) {
    Order order;
    order.header.businessName = "Shop";
    order.header.businessLogo = "data:image/png;base64,";
    order.footer.totalTitle = "Total";
    order.qrCode = std::move(qrText);
    return order;
}

// 16 x 2 dots: a logo of our own.
RasterImage smallLogo() {
    // Two bytes per row of 16 dots.
    RasterImage logo = RasterImage::blank(16, 2);
    logo.rows = {0xF0, 0x0F, 0x81, 0x18};
    return logo;
}

TEST(BuildReceipt, ProfilesWithoutTheSwitchesIgnoreLogoAndQrCode) {
    const RasterImage logo = smallLogo();
    Order plain = orderWithQr("x");
    plain.qrCode.reset();
    std::vector<std::string> notes;
    // Even a QR text of 800 bytes, past the 700 limit, gives no note: without the switches,
    // neither logo nor QR code leaves a trace. One notes list gathers all four profiles.
    for (const char* name : {"default", "80mm-auto", "58mm", "58mm-auto"}) {
        const PrinterProfile& profile = PrinterProfiles::builtIn().find(name);
        EXPECT_EQ(buildReceipt(customer(), orderWithQr(std::string(800, 'x')), profile,
                               {.logo = &logo, .notes = &notes}),
                  buildReceipt(customer(), plain, profile))
            << name;
    }
    EXPECT_THAT(notes, testing::IsEmpty());
}

TEST(BuildReceipt, LogoCentredAboveTheBusinessName) {
    const RasterImage logo = smallLogo();
    const Order order = orderWithQr("x");
    const std::string plain = toHex(buildReceipt(std::nullopt, order));
    const std::string withLogo = toHex(buildReceipt(
        std::nullopt, order, pictureProfiles().find("logo"), {.logo = &logo}));
    // 16 dots on 576: 280 dots, 35 bytes, of white before it on each row; one fed line after it.
    std::string rows;
    for (const char* row : {"F0 0F", "81 18"}) {
        for (int i = 0; i < 35; ++i)
            rows += "00 ";
        rows += row + std::string(" ");
    }
    // The raster command carries 37 bytes a row (25 00), 35 of margin and 2 of logo, and 2 rows
    // (02 00). The rest is the plain receipt after its code-table selection.
    EXPECT_EQ(withLogo, "1B 74 11 1D 76 30 00 25 00 02 00 " + rows + "1B 64 01" +
                            plain.substr(std::string("1B 74 11").size()));
    // Without an order there is no logo: it belongs to the order's header.
    EXPECT_EQ(buildReceipt(customer(), std::nullopt, pictureProfiles().find("logo"), {.logo = &logo}),
              buildReceipt(customer(), std::nullopt));
}

TEST(BuildReceipt, QrCodeAfterTheTotals) {
    const std::string text = "https://pos.example/r/A-12";  // version 2: 25 modules
    const struct {
        const char* profile;
        const char* moduleDots;  // the largest that leaves 33 modules on the paper, at most 16
    } cases[] = {{"native", "10"}, {"native58", "0B"}};
    // The dot size is the line's dots divided by 33, rounded down and capped at 16. 576 / 33 is
    // 17, capped to 16 (10); 384 / 33 is 11 (0B). The stored length 1D 00 is 29, the text's 26
    // bytes plus 3.
    for (const auto& c : cases) {
        const PrinterProfile& profile = pictureProfiles().find(c.profile);
        Order order = orderWithQr(text);
        const std::string withQr = toHex(buildReceipt(std::nullopt, order, profile));
        order.qrCode.reset();
        const std::string plain = toHex(buildReceipt(std::nullopt, order, profile));
        // Drops the feed and cut and the space before them; the QR section is expected to begin
        // there.
        const std::string beforeEnd = plain.substr(0, plain.size() - hexOf(end).size() - 1);
        EXPECT_EQ(withQr, beforeEnd + " " +
                              hexOf("1B 64 02 1B 61 31 1D 28 6B 04 00 31 41 32 00"
                                    " 1D 28 6B 03 00 31 43 " + std::string(c.moduleDots) +
                                    " 1D 28 6B 03 00 31 45 31 1D 28 6B 1D 00 31 50 30 '" + text +
                                    "' 1D 28 6B 03 00 31 51 30" + end))
            << c.profile;
    }
}

TEST(BuildReceipt, QrCodeAsAnImage) {
    const std::string text = "https://pos.example/r/A-12";
    Order order = orderWithQr(text);
    const std::string withQr =
        toHex(buildReceipt(std::nullopt, order, pictureProfiles().find("image58")));
    order.qrCode.reset();
    const std::string plain =
        toHex(buildReceipt(std::nullopt, order, pictureProfiles().find("plain58")));
    const std::string beforeEnd = plain.substr(0, plain.size() - hexOf(end).size() - 1);
    ASSERT_EQ(withQr.substr(0, beforeEnd.size()), beforeEnd);
    // 25 modules of 11 dots: 275 rows, 280 dots wide and 48 dots (6 bytes) in from the left, so
    // 41 bytes a row; eleven bands of 24 rows, then 11.
    const std::string qr = withQr.substr(beforeEnd.size() + 1);
    // Left-aligned image bands, 41 bytes (29 00) wide and 24 rows (18 00) tall. The 48 dots of
    // margin come from (384 − 280) / 2 = 52, rounded down to 6 whole bytes.
    const std::string start = "1B 64 02 1B 61 30 1D 76 30 00 29 00 18 00";
    EXPECT_EQ(qr.substr(0, start.size()), start);
    const std::size_t lastBand = qr.rfind("1D 76 30 00 29 00 0B 00");
    ASSERT_NE(lastBand, std::string::npos);
    // Each byte takes three characters of the hex text, so the last band, 8 header bytes and 11
    // rows, ends right before the feed and cut.
    const std::size_t bandBytes = 8 + 41 * 11;
    EXPECT_EQ(qr.substr(lastBand + 3 * bandBytes), hexOf(end));
    // The top row of the symbol, from dot 48: a finder pattern's 7 dark modules (77 dots), light
    // and dark modules between them, and the other finder pattern ending at dot 48 + 275.
    const std::vector<std::uint8_t> top = test::hex(qr.substr(start.size() + 1, 41 * 3 - 1));
    for (int x = 0; x < 41 * 8; ++x) {
        const bool dark = (top[static_cast<std::size_t>(x / 8)] >> (7 - x % 8) & 1) != 0;
        // The middle, modules 7 to 17, depends on the text and is not checked; the second finder
        // starts at module 18, dot 48 + 198.
        if (x < 48 + 77 || x >= 48 + 198) {
            EXPECT_EQ(dark, (x >= 48 && x < 48 + 77) || (x >= 48 + 198 && x < 48 + 275)) << x;
        }
    }
}

TEST(BuildReceipt, WhatCannotPrintIsLeftOutWithANote) {
    // 584 dots are 8 more than the paper's 576; 1153 rows are one past 1152, twice that width.
    const RasterImage wide = RasterImage::blank(584, 1);
    const RasterImage tall = RasterImage::blank(8, 1153);
    const struct {
        const char* profile;
        std::string qrText;
        const RasterImage* logo;
        std::vector<std::string> notes;
    } cases[] = {
        {"native", std::string(701, 'x'), nullptr,
         {"The QR code is left out: its text has 701 bytes, more than 700"}},
        {"image58", "", nullptr, {"The QR code is left out: its text is empty"}},
        {"logo", "x", &wide, {"The logo is left out: it is 584 dots wide, the paper 576"}},
        {"logo", "x", &tall,
         {"The logo is left out: it is 1153 dots tall, more than 1152, twice the paper's width"}},
    };
    for (const auto& c : cases) {
        const PrinterProfile& profile = pictureProfiles().find(c.profile);
        Order order = orderWithQr(c.qrText);
        std::vector<std::string> notes;
        const ReceiptBytes bytes =
            buildReceipt(std::nullopt, order, profile, {.logo = c.logo, .notes = &notes});
        EXPECT_EQ(notes, c.notes) << c.profile;
        order.qrCode.reset();
        // Left-out parts leave no trace: the bytes equal the receipt without a QR text, and in the
        // logo cases without the logo too.
        EXPECT_EQ(bytes, buildReceipt(std::nullopt, order, profile)) << c.profile;
    }
    // 700 bytes still print.
    std::vector<std::string> notes;
    const std::string bytes = toHex(buildReceipt(std::nullopt, orderWithQr(std::string(700, 'x')),
                                                 pictureProfiles().find("native"), {.notes = &notes}));
    EXPECT_NE(bytes.find("1D 28 6B BF 02 31 50 30"), std::string::npos);  // 703 bytes stored
    EXPECT_THAT(notes, testing::IsEmpty());
}

TEST(QrCode, SymbolSizeAndModuleDots) {
    // Without an encoder, the test stops here as a failure.
    ASSERT_TRUE(canEncodeQr());
    const struct {
        std::string text;
        int modules;
    } symbols[] = {{"HELLO", 21}, {"https://pos.example/r/A-12", 25},
                   {std::string(27, 'x'), 29}, {std::string(700, 'x'), 101}};
    // A symbol has size × size modules, one flag each in dark. An empty text and one of 701 bytes
    // give no symbol, the same limits the QR section notes.
    for (const auto& s : symbols) {
        const auto symbol = encodeQr(s.text);
        ASSERT_TRUE(symbol) << s.text;
        EXPECT_EQ(symbol->size, s.modules) << s.text.size();
        EXPECT_EQ(symbol->dark.size(), static_cast<std::size_t>(s.modules * s.modules));
    }
    EXPECT_FALSE(encodeQr(""));
    EXPECT_FALSE(encodeQr(std::string(701, 'x')));

    const struct {
        int modules, lineDots, dots;
    } sizes[] = {{21, 576, 16}, {25, 576, 16}, {25, 384, 11}, {101, 576, 5}, {101, 384, 3},
                 {177, 384, 2}, {177, 100, 1}};
    // The same rule as in the receipts: lineDots / (modules + 8), rounded down, between 1 and 16.
    // 101 modules on 576 dots give 576 / 109 = 5, and 177 on 384 give 2. 177 on 100 would be 0 but
    // stays 1.
    for (const auto& s : sizes)
        EXPECT_EQ(qrModuleDots(s.modules, s.lineDots), s.dots) << s.modules << " on " << s.lineDots;
}

// A receipt takes at most 10 m of paper: an order of megabytes (hundreds of metres) is refused as
// soon as it passes that, not composed whole.
TEST(BuildReceipt, RefusedPastTenMetresOfPaper) {
    const char* tooLong = "The receipt is too long: it would take more than 10 m of paper.";
    Order order = orderWithQr("x");
    order.qrCode.reset();
    // Six values given; the seventh field takes its default.
    const OrderItem tea{"Tea", "1", "1.00", "1.00", std::nullopt, std::nullopt};
    order.items.assign(600, tea);  // a few lines each
    // 600 items stay under the limit and 1200 pass it, so the limit falls between them.
    EXPECT_NO_THROW(buildReceipt(customer(), order));
    order.items.assign(1200, tea);
    EXPECT_THAT([&] { buildReceipt(customer(), order); },
                testing::ThrowsMessage<ReceiptTooLong>(testing::StrEq(tooLong)));
    // One name of 4 MB would wrap to some 170,000 lines.
    order.items.assign(1, tea);
    order.items[0].name.assign(4'000'000, 'x');
    // A single item's name is enough to pass the limit.
    EXPECT_THROW(buildReceipt(customer(), order), ReceiptTooLong);
}

// A picture is checked against the paper that is left before it is drawn.
TEST(QrSection, CheckedAgainstThePaperLeft) {
    const std::string text = "https://pos.example/r/A-12";  // 25 modules of 11 dots on 58 mm
    for (const char* name : {"image58", "native58"}) {
        const PrinterProfile& profile = pictureProfiles().find(name);
        std::vector<std::string> notes;
        // ESC d 2 and 275 rows fit after 2340 lines (79,560 dots), not after 2345 (79,730).
        DocumentWriter fits(profile);
        // 2340 lines are 79,560 dots, 34 a line. The QR section adds 68 dots for its two fed lines
        // and 275 rows, 79,903 in all. After 2345 lines it would reach 80,073, so the limit lies
        // between the two.
        fits.lineFeeds(2340);
        prepareQrSection(text, profile, fits, notes);
        EXPECT_EQ(fits.paperLength(), 79'560 + 68 + 275) << name;
        DocumentWriter full(profile);
        full.lineFeeds(2345);
        // Past the limit the section throws, rather than leaving the code out with a note.
        EXPECT_THROW(prepareQrSection(text, profile, full, notes), ReceiptTooLong) << name;
        EXPECT_THAT(notes, testing::IsEmpty());
    }
}

}  // namespace
}  // namespace printchannel
