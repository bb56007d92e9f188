// The kitchen ticket as bytes, on 80 and 58 mm paper: what the kitchen needs of the order and no
// prices, totals, address, logo or QR code.

#include <string>

#include <gtest/gtest.h>

#include "hex_bytes.h"
#include "receipt/kitchen_ticket.h"
#include "receipt/receipt_builder.h"

namespace printchannel {
namespace {

using test::hexOf;
using test::toHex;

// FS . and ESC t 17 in front of every text: the kitchen profiles start in code page 866, which
// prints every text of these tickets.
const std::string S = " 1C 2E 1B 74 11 ";
const std::string end = " 1B 64 03 0A 0A 0A 0A 0A 1D 56 30";
const std::string large = " 1D 21 11";
const std::string tall = " 1D 21 01";
const std::string normal = " 1D 21 00";

Order kitchenOrder() {
    Order order;
    order.header = {"Cafe Baku", std::nullopt, "Receipt", "Date", "16.12.2026 20:15",
                    "Table",     "7",          "Order",   "42"};
    OrderItem plov{"Plov",
                   "3",
                   "8.50 AZN",
                   "25.50 AZN",
                   "large",
                   std::vector<OrderItemAddon>{{"Extras",
                                                {{"Yoghurt", "1", "1.00 AZN", "1.00 AZN"},
                                                 {"Bread", "2", "0.50 AZN", "1.00 AZN"}}}},
                   "no onions"};
    OrderItem kebab{"Lula kebab with grilled vegetables",
                    "1",
                    "9 AZN",
                    "9 AZN",
                    std::nullopt,
                    std::nullopt,
                    ""};
    order.items = {plov, kebab};
    order.footer = {"Items", "36.50 AZN", "Tax",      "0 AZN",
                    "Total", "36.50 AZN", "Delivery", "2 AZN"};
    order.qrCode = "https://pos.example/r/42";
    return order;
}

Customer kitchenCustomer() {
    Customer customer;
    customer.fullNameTitle = "Name";
    customer.fullName = "Ann";
    customer.phoneNumberTitle = "Phone";
    customer.phoneNumber = "+994 50 123 45 67";
    customer.addressBlockTitle = "Address";
    customer.fullAddressTitle = "Street";
    customer.fullAddress = "Nizami 5";
    customer.instructions = "Ring twice";
    return customer;
}

std::string rule(int columns) {
    return " 1B 24 00 00" + S + "'" + std::string(static_cast<std::size_t>(columns), '-') + "' 0A";
}

TEST(KitchenTicket, OnEachPaperWithAndWithoutACustomer) {
    // The order's lines from the first rule on; the last line (double height) wraps between
    // words on 58 mm paper, the empty note prints nothing. Add-ons two columns in, options four,
    // the note bold two.
    const auto lines = [](int columns, const std::string& kebab) {
        return rule(columns) + " 1B 24 00 00" + tall + S + "'3 x Plov (large)' 0A" +
               " 1B 24 18 00" + normal + S + "'Extras' 0A" +     //
               " 1B 24 30 00" + S + "'1 x Yoghurt' 0A" +         //
               " 1B 24 30 00" + S + "'2 x Bread' 0A" +           //
               " 1B 24 18 00 1B 45 01" + S + "'no onions' 0A" +  //
               " 1B 24 00 00 1B 45 00" + tall + S + kebab + " 1B 24 00 00" + normal + S + "'" +
               std::string(static_cast<std::size_t>(columns), '-') + "' 0A";
    };
    const std::string head = "1B 74 11 1B 24 00 00" + large + S + "'Order 42' 0A" + " 1B 24 00 00" +
                             S + "'Table 7' 0A" +  //
                             " 1B 24 00 00" + normal + S + "'16.12.2026 20:15' 0A";
    const struct {
        const char* profile;
        bool withCustomer;
        std::string bytes;
    } cases[] = {
        {"kitchen-80mm", false,
         head + lines(48, "'1 x Lula kebab with grilled vegetables' 0A") + " 1B 24 00 00" + S +
             "'Items' 1B 24 2E 02 1B 61 32" + S + "'2' 0A" + end},
        // The customer's name and phone, no address; the number of lines ends at 570 dots.
        {"kitchen-80mm", true,
         head + " 1B 24 00 00" + S + "'Name' 1B 24 16 02 1B 61 32" + S + "'Ann' 0A" +
             " 1B 24 00 00 1B 61 30" + S + "'Phone' 1B 24 6E 01 1B 61 32" + S +
             "'+994 50 123 45 67' 0A" + " 1B 24 00 00 1B 61 30" +
             lines(48, "'1 x Lula kebab with grilled vegetables' 0A").substr(12) + " 1B 24 00 00" +
             S + "'Items' 1B 24 2E 02 1B 61 32" + S + "'2' 0A" + end},
        {"kitchen-58mm", false,
         head + lines(32, "'1 x Lula kebab with grilled' 0A 1B 24 00 00" + S + "'vegetables' 0A") +
             " 1B 24 00 00" + S + "'Items' 1B 24 6E 01 1B 61 32" + S + "'2' 0A" + end},
        // On 58 mm the phone number goes on a line of its own, ending at 378 dots.
        {"kitchen-58mm", true,
         head + " 1B 24 00 00" + S + "'Name' 1B 24 56 01 1B 61 32" + S + "'Ann' 0A" +
             " 1B 24 00 00 1B 61 30" + S + "'Phone' 0A 1B 24 AE 00" + S + "'+994 50 123 45 67' 0A" +
             lines(32, "'1 x Lula kebab with grilled' 0A 1B 24 00 00" + S + "'vegetables' 0A") +
             " 1B 24 00 00" + S + "'Items' 1B 24 6E 01 1B 61 32" + S + "'2' 0A" + end},
    };
    for (const auto& c : cases) {
        const PrinterProfile& profile = PrinterProfiles::builtIn().find(c.profile);
        const std::optional<Customer> customer =
            c.withCustomer ? std::optional(kitchenCustomer()) : std::nullopt;
        EXPECT_EQ(toHex(buildReceipt(customer, kitchenOrder(), profile)), hexOf(c.bytes))
            << c.profile << (c.withCustomer ? " with a customer" : "");
    }
}

TEST(KitchenTicket, PartsThatTheMessageLacksAreLeftOut) {
    const PrinterProfile& profile = PrinterProfiles::builtIn().find("kitchen-58mm");
    // No table, no date, no quantity, no add-on title: their lines are left out.
    Order order;
    order.header.orderNoValue = "7";
    order.items = {OrderItem{"Tea", "", "", "", std::nullopt,
                             std::vector<OrderItemAddon>{{"", {{"Lemon", "", "", ""}}}},
                             std::nullopt}};
    EXPECT_EQ(toHex(buildReceipt(std::nullopt, order, profile)),
              hexOf("1B 74 11 1B 24 00 00" + large + S + "'7' 0A" + rule(32).substr(0, 12) +
                    normal + rule(32).substr(12) + " 1B 24 00 00" + tall + S + "'Tea' 0A" +
                    " 1B 24 30 00" + normal + S + "'Lemon' 0A" + rule(32) + " 1B 24 00 00" + S +
                    "1B 24 6E 01 1B 61 32" + S + "'1' 0A" + end));
    // A customer without an order: the name and phone alone.
    EXPECT_EQ(toHex(buildReceipt(kitchenCustomer(), std::nullopt, profile)),
              hexOf("1B 74 11 1B 24 00 00" + S + "'Name' 1B 24 56 01 1B 61 32" + S + "'Ann' 0A" +
                    " 1B 24 00 00 1B 61 30" + S + "'Phone' 0A 1B 24 AE 00" + S +
                    "'+994 50 123 45 67' 0A" + end));
}

// A kitchen profile that would print logos and QR codes prints neither on a ticket.
TEST(KitchenTicket, NoLogoAndNoQrCode) {
    const PrinterProfiles profiles = PrinterProfiles::fromJson(R"({"profiles": {
        "plain": {"layout": "kitchen", "codePages": {"17": "CP866"}},
        "pictures": {"layout": "kitchen", "logo": true, "qr": "native",
                     "codePages": {"17": "CP866"}}}})");
    RasterImage logo = RasterImage::blank(16, 1);
    std::vector<std::string> notes;
    EXPECT_EQ(buildReceipt(kitchenCustomer(), kitchenOrder(), profiles.find("pictures"),
                           {.logo = &logo, .notes = &notes}),
              buildReceipt(kitchenCustomer(), kitchenOrder(), profiles.find("plain")));
    EXPECT_TRUE(notes.empty());
}

}  // namespace
}  // namespace printchannel
