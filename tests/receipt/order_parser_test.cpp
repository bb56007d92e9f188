/*
 * Checks how print messages are read. parseOrderFromJsMessage turns JSON text into an optional
 * customer and an optional order: it gives neither for text that is not a JSON object, and it
 * throws OrderParseError, naming the key path, where a value that is read has the wrong type or
 * range. parsePrintMessage adds the printer target (role, copies, drawer, beep), and the one-pass
 * and tree readers are held to the same results. The records also go through toJson and back.
 * Helpers build messages by splicing JSON text into fixed frames.
 */
#include "receipt/order_parser.h"

#include <optional>

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "receipt/print_message_reader.h"

namespace printchannel {
namespace {

using testing::StrEq;
using testing::ThrowsMessage;

// A valid order whose parts a test replaces: `items` and `extraHeader` are spliced in as JSON text.
std::string orderMessage(const std::string& items, const std::string& customer = "null") {
    // The header holds only businessName and the footer only totalValue, so every other key is
    // absent. The default customer text "null" is not an object, so that part reads as absent
    // rather than failing.
    return R"({"receiptData": {"header": {"businessName": "Cafe"}, "items": )" + items +
           R"(, "footer": {"totalValue": "9"}}, "customerData": )" + customer + "}";
}

// nested(3) is "[[[]]]": a balanced array nested depth levels deep, so tests can reach great depth
// with valid JSON.
std::string nested(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

// Each text must give two empty optionals and no exception. Examples are an unclosed object,
// top-level values that are not objects, "{}" with neither part, parts of the wrong kind, 100000
// unbalanced brackets, and deep but balanced nesting.
TEST(ParseOrderFromJsMessage, AnythingButAJsonObjectGivesNothing) {
    const std::string texts[] = {
        "",
        "   ",
        "{\"receiptData\": {\"header\": {}, \"footer\": {}}",
        "not json",
        "[1, 2]",
        "\"{}\"",
        "42",
        "true",
        "null",
        "{}",
        "{\"receiptData\": 1, \"customerData\": [{}]}",
        std::string(100000, '['),
        nested(100000),
        "{\"a\": " + nested(600) + "}",
        // Still not JSON after lone surrogates and huge numbers are read.
        R"({"customerData": {"fullName": "\ud83"}})",
        R"({"customerData": {"x": 1e999-5}})",
        R"({"customerData": {"x": 01e999}})",
    };
    // The substr(0, 60) keeps the failure text short for the 100000-byte inputs.
    for (const auto& text : texts) {
        const auto [customer, order] = parseOrderFromJsMessage(text);
        EXPECT_FALSE(customer.has_value()) << text.substr(0, 60);
        EXPECT_FALSE(order.has_value()) << text.substr(0, 60);
    }
}

TEST(ParseOrderFromJsMessage, LoneSurrogateEscapesReadAsReplacementCharacter) {
    const struct {
        const char* json;
        const char* text;
    } cases[] = {
        {R"("\ud83d")", "\uFFFD"},  // half an emoji, as JSON.stringify writes it
        {R"("a\ud83db")", "a\uFFFDb"},
        {R"("\udc00\ud83d")", "\uFFFD\uFFFD"},
        {R"("\ud83d\ud83d\ude00")", "\uFFFD\U0001F600"},
        {R"("\ud83d\u0041")", "\uFFFDA"},
        {R"("\uD83D\uDE00")", "\U0001F600"},
        {R"("\\ud83d")", "\\ud83d"},  // an escaped backslash, not an escape
    };
    // The doubled backslash case is a literal backslash followed by "ud83d", so no surrogate
    // handling applies.
    for (const auto& c : cases) {
        const auto customer =
            parseOrderFromJsMessage(std::string(R"({"customerData": {"fullName": )") + c.json +
                                    R"(, "email": "\ud800"}})")
                .first;
        ASSERT_TRUE(customer.has_value()) << c.json;
        EXPECT_EQ(customer->fullName, c.text) << c.json;
        EXPECT_EQ(customer->email, "\uFFFD");
    }
}

// The unread key "x" holds out-of-range and 400-digit numbers among ordinary ones. floor must
// still read as 7, so such numbers parse as JSON and are only judged where a key uses them.
TEST(ParseOrderFromJsMessage, NumbersBeyondADoubleAreStillNumbers) {
    const std::string digits400(400, '7');
    // Where nothing reads them they change nothing, and numbers around them keep their places.
    for (const std::string& number : {std::string("1e999"), std::string("-1E+400"), digits400}) {
        const auto customer = parseOrderFromJsMessage(R"({"customerData": {"x": [1, 2.5, )" +
                                                      number + R"(, -3], "floor": 7}})")
                                  .first;
        ASSERT_TRUE(customer.has_value()) << number.substr(0, 20);
        EXPECT_EQ(customer->floor, 7);
    }
    // Where they are read they fail as numbers do (see also ValueRuleFailuresNameTheKey).
    EXPECT_THAT(
        [] { parseOrderFromJsMessage(R"({"customerData": {"a": 1e999, "b": 2e999, "floor": 3e999}})"); },
        ThrowsMessage<OrderParseError>(StrEq("floor: the number 3e999 is out of range")));
    // The 400-digit integer is quoted with only its first 40 digits and "...", which keeps the
    // message bounded.
    EXPECT_THAT(
        [&] { parseOrderFromJsMessage(R"({"customerData": {"floor": )" + digits400 + "}}"); },
        ThrowsMessage<OrderParseError>(
            StrEq("floor: the integer " + digits400.substr(0, 40) + "... does not fit in 64 bits")));
    // quantity is a string field, so 1e400 fails on its type before any question of range.
    EXPECT_THAT([] { parseOrderFromJsMessage(orderMessage(R"([{"quantity": 1e400}])")); },
                ThrowsMessage<OrderParseError>(
                    StrEq("items[0].quantity: expected a string, got a number")));
}

// atBound is padded with spaces to exactly maxMessageSize bytes and must still parse.
TEST(ParseOrderFromJsMessage, MessageLongerThanTheBoundFailsBeforeDecoding) {
    const std::string object = R"({"customerData": {"fullName": "A"}})";
    const std::string atBound = object + std::string(maxMessageSize - object.size(), ' ');
    EXPECT_TRUE(parseOrderFromJsMessage(atBound).first.has_value());
    // One byte more fails, even where the text would not even decode.
    for (const std::string& tooLong : {atBound + " ", std::string(maxMessageSize + 1, '[')}) {
        // The message reports the actual size, maxMessageSize + 1, and the bound.
        EXPECT_THAT([&] { parseOrderFromJsMessage(tooLong); },
                    ThrowsMessage<MessageTooLong>(StrEq(
                        "The print message is too long: " + std::to_string(maxMessageSize + 1) +
                        " bytes, at most " + std::to_string(maxMessageSize) +
                        " are accepted.")));
    }
}

TEST(ParseOrderFromJsMessage, PartsThatNothingPrintsMayNestAsDeepAsTheSizeAllows) {
    // The same extra value goes under "extra" in an item and in the customer. No reader uses that
    // key, so its nesting does not matter. The trailing space shows that whitespace after the
    // object is accepted.
    const auto withExtra = [](const std::string& extra) {
        return orderMessage("[{\"name\": \"Tea\", \"extra\": " + extra + "}]",
                            R"({"fullName": "A", "extra": )" + extra + "}") +
               std::string(" ");
    };
    // deep nests 20001 levels: 20000 brackets around an empty object, well within the size bound.
    const std::string deep = std::string(20000, '[') + "{}" + std::string(20000, ']');
    const auto [customer, order] = parseOrderFromJsMessage(withExtra(deep));
    ASSERT_TRUE(customer.has_value());
    EXPECT_EQ(customer->fullName, "A");
    ASSERT_TRUE(order.has_value());
    EXPECT_EQ(order->items.at(0).name, "Tea");

    // Deep but not JSON: still nothing, and no failure.
    const std::string broken = std::string(20000, '[') + std::string(19999, ']');
    const auto nothing = parseOrderFromJsMessage(withExtra(broken));
    EXPECT_FALSE(nothing.first || nothing.second);

    // Deep where a key that prints expects something else: the type failure.
    EXPECT_THAT([&] { parseOrderFromJsMessage(orderMessage("[" + deep + "]")); },
                ThrowsMessage<OrderParseError>(StrEq("items[0]: expected an object, got an array")));
}

// Each tail sits under the unread key "z", while floor is the string "x", which would throw if it
// were read. Both parts come back absent, which shows that the whole text is validated as JSON
// before any value rule applies.
TEST(ParseOrderFromJsMessage, TextThatIsNotJsonAnywhereGivesNothingNotAFailure) {
    // Each would fail the parse (the floor is a string) if the rest were JSON.
    const std::string tails[] = {
        "01", "1.", ".5", "-", "+1", "1e", "1e+", "0x10", "tru", "nul", "True", "NaN",
        "\"\\q\"", "\"\\u12\"", "\"\\u12G4\"", "\"a\tb\"", "\"\xff\"", "\"\xc3\"",
        "[1 2]", "[1,]", "{\"a\" 1}", "{\"a\": 1,}", "{1: 2}", "[", "]",
        // A string that a colon follows, where no key may stand.
        "[\"a\": 1]", "{\"a\": \"b\": 1}", "[{\"a\": [\"b\": [1]]}]",
    };
    for (const auto& tail : tails) {
        const std::string text = R"({"customerData": {"floor": "x"}, "z": )" + tail + "}";
        const auto [customer, order] = parseOrderFromJsMessage(text);
        EXPECT_FALSE(customer || order) << text;
    }
    // The misplaced colon sits inside a part that would be read, and still gives nothing rather
    // than a type failure.
    for (const char* text : {R"({"customerData": {"floor": "x", "fullName": "A": 1}})",
                             R"({"receiptData": {"header": {"businessName": "A": 1}}})"}) {
        const auto [customer, order] = parseOrderFromJsMessage(text);
        EXPECT_FALSE(customer || order) << text;
    }
    // Trailing text after the object's closing brace makes the message not JSON. The {"\0x", 2}
    // entry is built with a length so that its NUL byte stays in the string.
    for (const std::string& after : std::vector<std::string>{"}", " x", "{}", " []", {"\0x", 2}}) {
        const std::string text = std::string(R"({"customerData": {"floor": "x"}})") + after;
        const auto [customer, order] = parseOrderFromJsMessage(text);
        EXPECT_FALSE(customer || order) << text;
    }
}

// The second customerData replaces the first whole: its fullName 1 never fails, and email becomes
// "" because the surviving object has no email. Within an object the last floor, 2, wins.
TEST(ParseOrderFromJsMessage, AKeyGivenTwiceCountsOnceWithItsLastValue) {
    const auto customer = parseOrderFromJsMessage(
        R"({"customerData": {"fullName": 1, "email": "a", "fullName": "B", "email": null},
            "customerData": {"floor": 1, "fullName": "Ann", "floor": 2}})")
                              .first;
    ASSERT_TRUE(customer.has_value());
    EXPECT_EQ(customer->fullName, "Ann");
    EXPECT_EQ(customer->floor, 2);
    EXPECT_EQ(customer->email, "");

    // header 1 is replaced by an object, and the failing items [null] are replaced twice. The last
    // items value is the string "none", which reads as no items, as in LenientAboutAbsence.
    const auto order = parseOrderFromJsMessage(
        R"({"receiptData": {"header": 1, "items": [null], "footer": {}, "header": {"businessName": "X"},
            "items": [{"name": "Tea"}], "items": "none"}})")
                           .second;
    ASSERT_TRUE(order.has_value());
    EXPECT_EQ(order->header.businessName, "X");
    EXPECT_TRUE(order->items.empty());

    // A later part replaces an earlier one with its failure, or without.
    EXPECT_FALSE(parseOrderFromJsMessage(R"({"receiptData": {"header": 1}, "receiptData": 2})")
                     .second.has_value());
    // Here the later duplicate is the one that fails, and its failure is thrown.
    EXPECT_THAT(
        [] { parseOrderFromJsMessage(R"({"customerData": {}, "customerData": {"email": 1}})"); },
        ThrowsMessage<OrderParseError>(StrEq("email: expected a string, got a number")));
}

TEST(ParseOrderFromJsMessage, EscapedKeysAndTextsAreReadUnescaped) {
    const auto [customer, order] = parseOrderFromJsMessage(
        R"({"customer\u0044ata": {"full\u004Eame": "a\"b\\c\/d\u00e9\n"}, "\ud800": 1})");
    ASSERT_TRUE(customer.has_value());
    EXPECT_EQ(customer->fullName, "a\"b\\c/d\u00e9\n");
    EXPECT_FALSE(order.has_value());
}

// receiptData as an array makes only the order absent, the customer is still read, and the unknown
// key "other" is ignored.
TEST(ParseOrderFromJsMessage, PartsThatAreNotObjectsAreAbsent) {
    const auto customerOnly = parseOrderFromJsMessage(
        R"({"receiptData": ["x"], "customerData": {"fullName": "Ann"}, "other": 1})");
    ASSERT_TRUE(customerOnly.first.has_value());
    EXPECT_EQ(customerOnly.first->fullName, "Ann");
    EXPECT_FALSE(customerOnly.second.has_value());

    // customerData given as the string "Ann" is not an object, so only the customer is absent.
    const auto orderOnly = parseOrderFromJsMessage(orderMessage("[]", "\"Ann\""));
    EXPECT_FALSE(orderOnly.first.has_value());
    ASSERT_TRUE(orderOnly.second.has_value());
    EXPECT_EQ(orderOnly.second->header.businessName, "Cafe");
    EXPECT_EQ(orderOnly.second->footer.totalValue, "9");

    // Keys match case and all.
    const auto wrongCase = parseOrderFromJsMessage(R"({"ReceiptData": {}, "customerdata": {}})");
    EXPECT_FALSE(wrongCase.first || wrongCase.second);
}

// items given as null, an object, a string, a number or an empty array all read as an empty list,
// with no failure.
TEST(ParseOrderFromJsMessage, LenientAboutAbsence) {
    for (const char* items : {"null", "{}", "\"x\"", "3", "[]"}) {
        const auto order =
            parseOrderFromJsMessage(
                std::string(R"({"receiptData": {"header": {}, "footer": {}, "items": )") + items +
                "}}")
                .second;
        ASSERT_TRUE(order.has_value()) << items;
        EXPECT_TRUE(order->items.empty()) << items;
    }
    // null for variantTitle or note reads as absent, not as an empty string. Missing texts read as
    // "". An addon without options gets an empty list, and one without a title gets "". An unknown
    // key is ignored, and addons given as a string read as absent.
    const auto order = parseOrderFromJsMessage(orderMessage(R"([
        {"name": "Plov", "variantTitle": null, "note": null},
        {"name": "Tea", "variantTitle": "", "addons": []},
        {"name": "Dolma", "addons": [{"addonTitle": "Sauce"}, {"options": null}], "unknown": [1]},
        {"addons": "x"}])"))
                           .second;
    ASSERT_TRUE(order.has_value());
    const auto& items = order->items;
    ASSERT_EQ(items.size(), 4u);
    // The fifth to seventh fields are the variant title, the add-ons and the note. All three are
    // absent here, while the missing quantity and prices are "".
    EXPECT_EQ(items[0], (OrderItem{"Plov", "", "", "", std::nullopt, std::nullopt, std::nullopt}));
    // An empty variantTitle and an empty addons array stay present and empty, unlike null or
    // missing ones.
    EXPECT_EQ(items[1].variantTitle, "");
    EXPECT_EQ(items[1].addons, std::vector<OrderItemAddon>{});
    EXPECT_EQ(items[2].addons, (std::vector<OrderItemAddon>{{"Sauce", {}}, {"", {}}}));
    EXPECT_FALSE(items[3].addons.has_value());
    // The default header with only businessName set shows that every other header field is left at
    // its default.
    OrderHeader header;
    header.businessName = "Cafe";
    EXPECT_EQ(order->header, header);
    EXPECT_FALSE(order->footer.deliveryFeeTitle.has_value());
}

TEST(ParseOrderFromJsMessage, TextsAreTakenUnchanged) {
    const auto [customer, order] = parseOrderFromJsMessage(
        R"({"customerData": {"fullName": "  Şəki Привет Ωμέγα 😀 ", "postCode": "", "floor": null,
            "instructions": "line\nline\u001b"}})");
    ASSERT_TRUE(customer.has_value());
    EXPECT_EQ(customer->fullName, "  Şəki Привет Ωμέγα 😀 ");
    EXPECT_EQ(customer->postCode, "");
    EXPECT_FALSE(customer->floor.has_value());
    EXPECT_EQ(customer->instructions, "line\nline\x1b");
}

// Both ends of the int64 range are accepted exactly, INT64_MIN included.
TEST(ParseOrderFromJsMessage, FloorIsA64BitInteger) {
    const struct {
        const char* json;
        std::int64_t floor;
    } taken[] = {{"3", 3},
                 {"0", 0},
                 {"-2", -2},
                 {"9223372036854775807", INT64_MAX},
                 {"-9223372036854775808", INT64_MIN}};
    for (const auto& c : taken) {
        const auto customer =
            parseOrderFromJsMessage(std::string(R"({"customerData": {"floor": )") + c.json + "}}")
                .first;
        ASSERT_TRUE(customer.has_value());
        EXPECT_EQ(customer->floor, c.floor) << c.json;
    }
    // An oversized integer where nothing reads it changes nothing.
    EXPECT_TRUE(
        parseOrderFromJsMessage(R"({"customerData": {"x": 123456789012345678901234567890}})")
            .first.has_value());
}

// Paths join keys with dots and indexes with [n], and customer keys carry no prefix. A missing
// object says "but it is missing", while a present one names its type. 3.0 and 1e2 fail as
// integers, because the written form decides and not the value. 9223372036854775808 is INT64_MAX +
// 1. An exponent like 0e99999999999999999999 fails as an exponent, not as out of range.
TEST(ParseOrderFromJsMessage, ValueRuleFailuresNameTheKey) {
    const struct {
        std::string message;
        const char* failure;
    } cases[] = {
        {R"({"receiptData": {"footer": {}}})", "header: expected an object, but it is missing"},
        {R"({"receiptData": {"header": null, "footer": {}}})",
         "header: expected an object, got null"},
        {R"({"receiptData": {"header": [], "footer": {}}})",
         "header: expected an object, got an array"},
        {R"({"receiptData": {"header": {}}})", "footer: expected an object, but it is missing"},
        {R"({"receiptData": {"header": {"businessName": true}, "footer": {}}})",
         "header.businessName: expected a string, got true"},
        {R"({"receiptData": {"header": {"businessLogo": 1}, "footer": {}}})",
         "header.businessLogo: expected a string, got a number"},
        {R"({"receiptData": {"header": {}, "footer": {"deliveryFeeValue": false}}})",
         "footer.deliveryFeeValue: expected a string, got false"},
        {orderMessage(R"([{}, {}, {"quantity": 2}])"),
         "items[2].quantity: expected a string, got a number"},
        {orderMessage(R"([{}, null])"), "items[1]: expected an object, got null"},
        {orderMessage(R"(["x"])"), "items[0]: expected an object, got a string"},
        {orderMessage(R"([{"variantTitle": 1.5}])"),
         "items[0].variantTitle: expected a string, got a number"},
        {orderMessage(R"([{}, {"note": ["no onions"]}])"),
         "items[1].note: expected a string, got an array"},
        {orderMessage(R"([{"addons": [{}, 7]}])"),
         "items[0].addons[1]: expected an object, got a number"},
        {orderMessage(R"([{"addons": [{"options": [{"totalPrice": {}}]}]}])"),
         "items[0].addons[0].options[0].totalPrice: expected a string, got an object"},
        {orderMessage(R"([{"addons": [{"addonTitle": ["A"]}]}])"),
         "items[0].addons[0].addonTitle: expected a string, got an array"},
        {R"({"customerData": {"floor": "3"}})", "floor: expected an integer, got a string"},
        {R"({"customerData": {"floor": 3.0}})",
         "floor: expected an integer, got a number with a fraction or an exponent"},
        {R"({"customerData": {"floor": 1e2}})",
         "floor: expected an integer, got a number with a fraction or an exponent"},
        {R"({"customerData": {"floor": true}})", "floor: expected an integer, got true"},
        {R"({"customerData": {"floor": 9223372036854775808}})",
         "floor: the integer 9223372036854775808 does not fit in 64 bits"},
        {R"({"customerData": {"floor": 123456789012345678901234567890}})",
         "floor: the integer 123456789012345678901234567890 does not fit in 64 bits"},
        {R"({"customerData": {"floor": -9223372036854775809}})",
         "floor: the integer -9223372036854775809 does not fit in 64 bits"},
        {R"({"customerData": {"floor": -1e309}})", "floor: the number -1e309 is out of range"},
        {R"({"customerData": {"floor": 0e99999999999999999999}})",
         "floor: expected an integer, got a number with a fraction or an exponent"},
        {R"({"customerData": {"floor": 1e-99999999999999999999}})",
         "floor: expected an integer, got a number with a fraction or an exponent"},
        {R"({"customerData": {"fullName": 1e309}})", "fullName: expected a string, got a number"},
        {R"({"customerData": {"postCode": 1000}})", "postCode: expected a string, got a number"},
        {R"({"customerData": {"instructionsTitle": {}}})",
         "instructionsTitle: expected a string, got an object"},
        // First failure in reading order: the header before the items, the items before the
        // footer, a line's keys in table order, the order before the customer.
        {R"({"receiptData": {"header": {"receiptTitle": 1}, "items": [null]}})",
         "header.receiptTitle: expected a string, got a number"},
        {R"({"receiptData": {"header": {}, "items": [null]}})",
         "items[0]: expected an object, got null"},
        {orderMessage(R"([{"addons": [null], "variantTitle": 2, "name": 1}])"),
         "items[0].name: expected a string, got a number"},
        {orderMessage(R"([{"addons": [null], "variantTitle": 2}])"),
         "items[0].variantTitle: expected a string, got a number"},
        {orderMessage(R"([{"note": false, "addons": [null]}])"),
         "items[0].addons[0]: expected an object, got null"},
        {orderMessage(R"([{"quantity": 1}])", R"({"fullName": 1})"),
         "items[0].quantity: expected a string, got a number"},
        {R"({"customerData": {"fullName": 1}, "receiptData": {"header": 1}})",
         "header: expected an object, got a number"},
        {R"({"receiptData": {"header": {}, "footer": {}}, "customerData": {"floor": "1", "email": 1}})",
         "email: expected a string, got a number"},
        {R"({"receiptData": {"qrCode": [], "header": {}, "footer": {}}})",
         "qrCode: expected a string, got an array"},
        {R"({"receiptData": {"qrCode": "x", "header": {"businessName": 1}, "footer": {}}})",
         "header.businessName: expected a string, got a number"},
    };
    // Each message must throw OrderParseError with exactly this text, and the message is printed
    // when it does not.
    for (const auto& c : cases) {
        EXPECT_THAT([&] { parseOrderFromJsMessage(c.message); },
                    ThrowsMessage<OrderParseError>(StrEq(c.failure)))
            << c.message;
    }
}

// Every field is filled, and the optional ones are given both ways. The option appears twice,
// "Empty" has no options, Tea's addons are an empty list where Water's are absent, Water's note is
// "" where Tea's is absent, and the delivery fee value is absent. A round trip must keep each of
// these distinctions.
Order fullOrder() {
    OrderItemAddonOption option{"Garlic", "2", "0.50 ₼", "1.00 ₼"};
    return Order{
        OrderHeader{"Çay Evi", "logo.png", "Qəbz", "Tarix", "01.02.2026", "Masa", "7", "Sifariş",
                    "A-12"},
        {OrderItem{"Plov", "1", "12.00", "12.00", "Böyük",
                   std::vector<OrderItemAddon>{{"Sauce", {option, option}}, {"Empty", {}}},
                   "no onions"},
         OrderItem{"Tea", "2", "1.50", "3.00", std::nullopt, std::vector<OrderItemAddon>{},
                   std::nullopt},
         OrderItem{"Water", "", "", "", std::nullopt, std::nullopt, ""}},
        OrderFooter{"Items", "16.00", "Tax", "0.00", "Total", "16.00", "Delivery", std::nullopt},
        "https://pos.example/r/A-12",
    };
}

// Positional by field order, which matches the key order of Customer{}.toJson() below: postCode
// "AZ1000", floor -1 (a negative integer) and instructions absent.
Customer fullCustomer() {
    return Customer{"Ann",      "+994",     "a@b.az",    "AZ1000",  -1,      std::nullopt,
                    "Nizami 5", "Baku, AZ", "Customer",  "Address", "Name",  "Phone",
                    "E-mail",   "City",     "Post code", "Street",  "Floor", "Notes"};
}

// Both records, including default-built ones, must survive toJson and fromJson unchanged.
TEST(Records, ToJsonAndBack) {
    const Order order = fullOrder();
    const Customer customer = fullCustomer();
    EXPECT_EQ(Order::fromJson(order.toJson()), order);
    EXPECT_EQ(Customer::fromJson(customer.toJson()), customer);
    EXPECT_EQ(Customer::fromJson(Customer{}.toJson()), Customer{});

    // The dumped message goes through the real parser, so toJson output must be text that
    // parseOrderFromJsMessage reads back to equal records.
    const nlohmann::json message = {{"receiptData", order.toJson()},
                                    {"customerData", customer.toJson()}};
    const auto [parsedCustomer, parsedOrder] = parseOrderFromJsMessage(message.dump());
    EXPECT_EQ(parsedCustomer, customer);
    EXPECT_EQ(parsedOrder, order);
}

// The expected texts list keys in field order, not sorted. Absent optionals are left out of the
// order records.
TEST(Records, ToJsonKeysInFieldOrderAndOptionalsOmitted) {
    const Order order = fullOrder();
    // Water has no variantTitle or addons key, yet its empty note is written, because "" is
    // present and not absent.
    EXPECT_EQ(order.items[2].toJson().dump(),
              R"({"name":"Water","quantity":"","singlePrice":"","totalPrice":"","note":""})");
    EXPECT_TRUE(order.items[0].toJson().dump().ends_with(R"("options":[]}],"note":"no onions"})"));
    EXPECT_EQ(
        order.items[1].toJson().dump(),
        R"({"name":"Tea","quantity":"2","singlePrice":"1.50","totalPrice":"3.00","addons":[]})");
    EXPECT_EQ(order.items[0].addons->at(1).toJson().dump(),
              R"({"addonTitle":"Empty","options":[]})");
    // deliveryFeeValue is absent, so the footer ends with deliveryFeeTitle.
    EXPECT_EQ(order.footer.toJson().dump(),
              R"({"itemsTitle":"Items","itemsValue":"16.00","taxTitle":"Tax","taxValue":"0.00",)"
              R"("totalTitle":"Total","totalValue":"16.00","deliveryFeeTitle":"Delivery"})");
    // The default header has no businessLogo key, since that field is optional and absent by
    // default.
    EXPECT_EQ(
        OrderHeader{}.toJson().dump(),
        R"({"businessName":"","receiptTitle":"","dateTitle":"","dateValue":"","tableTitle":"",)"
        R"("tableValue":"","orderNoTitle":"","orderNoValue":""})");
    EXPECT_EQ(Order{}.toJson().dump().substr(0, 27), R"({"header":{"businessName":")");
    // Unlike the order records, the customer writes its absent postCode, floor and instructions as
    // null rather than leaving them out.
    EXPECT_EQ(
        Customer{}.toJson().dump(),
        R"({"fullName":"","phoneNumber":"","email":"","postCode":null,"floor":null,)"
        R"("instructions":null,"fullAddress":"","cityAndCountry":"","customerInfoTitle":"",)"
        R"("addressBlockTitle":"","fullNameTitle":"","phoneNumberTitle":"","emailTitle":"",)"
        R"("cityAndCountryTitle":"","postCodeTitle":"","fullAddressTitle":"","floorTitle":"",)"
        R"("instructionsTitle":""})");
}

}  // namespace
}  // namespace printchannel

namespace printchannel {
namespace {

// A missing, null or empty printer object gives role "receipt" and one copy. Unknown keys inside
// it are ignored. A role may use lower-case letters, digits, - and _.
TEST(ParsePrintMessage, PrinterKeyGivesRoleAndCopies) {
    const struct {
        const char* printer;
        const char* role;
        int copies;
    } cases[] = {
        {"", "receipt", 1},  // no key: the defaults
        {R"(, "printer": null)", "receipt", 1},
        {R"(, "printer": {})", "receipt", 1},
        {R"(, "printer": {"role": "kitchen"})", "kitchen", 1},
        {R"(, "printer": {"role": "bar-2_b", "copies": 10})", "bar-2_b", 10},
        {R"(, "printer": {"copies": 1, "extra": [1]})", "receipt", 1},
    };
    for (const auto& c : cases) {
        const std::string message =
            std::string(R"({"customerData": {"fullName": "A"})") + c.printer + "}";
        const PrintMessage parsed = parsePrintMessage(message);
        EXPECT_TRUE(parsed.customer.has_value()) << c.printer;
        EXPECT_EQ(parsed.target.role, c.role) << c.printer;
        EXPECT_EQ(parsed.target.copies, c.copies) << c.printer;
    }
}

// customerData is an empty object, so the only failure can come from the printer value.
TEST(ParsePrintMessage, WrongPrinterValuesNameTheField) {
    const struct {
        const char* printer;
        const char* error;
    } cases[] = {
        {R"("kitchen")", "printer: expected an object, got a string"},
        {R"([1])", "printer: expected an object, got an array"},
        {R"({"role": 5})", "printer.role: expected a string, got a number"},
        {R"({"role": "Kitchen"})",
         R"(printer.role: "Kitchen" is not a role name (lower-case letters, digits, - and _))"},
        {R"({"role": ""})",
         R"(printer.role: "" is not a role name (lower-case letters, digits, - and _))"},
        {R"({"copies": 0})", "printer.copies: expected 1 to 10, got 0"},
        {R"({"copies": 11})", "printer.copies: expected 1 to 10, got 11"},
        {R"({"copies": 2.5})",
         "printer.copies: expected an integer, got a number with a fraction or an exponent"},
        {R"({"copies": "2"})", "printer.copies: expected an integer, got a string"},
    };
    for (const auto& c : cases) {
        const std::string message =
            std::string(R"({"customerData": {}, "printer": )") + c.printer + "}";
        EXPECT_THAT([&] { parsePrintMessage(message); },
                    ThrowsMessage<OrderParseError>(StrEq(c.error)))
            << c.printer;
    }
}

// A line's note as the one-pass reader and the tree reader of the Windows build read it: the
// same text, or the same failure.
TEST(ParsePrintMessage, BothReadersReadTheNote) {
    // note null or missing reads as absent. With a duplicate note the last value wins, even when
    // it is "".
    const struct {
        const char* item;
        std::optional<std::string> note;
        const char* failure;
    } cases[] = {
        {R"({"name": "Plov", "note": "no onions"})", "no onions", nullptr},
        {R"({"note": "\u00e7ox acı \"!\""})", "çox acı \"!\"", nullptr},
        {R"({"note": null})", std::nullopt, nullptr},
        {R"({"name": "Tea"})", std::nullopt, nullptr},
        {R"({"note": "a", "note": ""})", "", nullptr},
        {R"({"note": 3})", std::nullopt, "items[0].note: expected a string, got a number"},
        {R"({"note": {"text": "x"}})", std::nullopt,
         "items[0].note: expected a string, got an object"},
    };
    for (const auto& c : cases) {
        const std::string message =
            std::string(R"({"receiptData": {"header": {}, "footer": {}, "items": [)") + c.item +
            "]}}";
        using Read = PrintMessage (*)(std::string_view);
        // The casts give both function pointers one type, so the list holds both readers. Each
        // case must then pass for each reader in turn.
        for (const Read read : {Read(&readPrintMessageTree), Read(&readPrintMessage)}) {
            if (c.failure) {
                EXPECT_THAT([&] { read(message); },
                            ThrowsMessage<OrderParseError>(StrEq(c.failure)))
                    << c.item;
                continue;
            }
            const PrintMessage parsed = read(message);
            ASSERT_TRUE(parsed.order.has_value()) << c.item;
            EXPECT_EQ(parsed.order->items.at(0).note, c.note) << c.item;
        }
    }
}

// The drawer and the buzzer as both readers read them: the same request, or the same failure,
// the first in key order (role, copies, drawer, beep) whatever the message's order.
TEST(ParsePrintMessage, BothReadersReadTheDrawerAndTheBeeps) {
    // null reads as false for the drawer and 0 for beep, and a duplicate drawer takes its last
    // value. beep must lie from 1 to 9. The last two cases put beep first in the message, yet the
    // drawer or copies failure is reported, following key order.
    const struct {
        const char* printer;
        bool drawer;
        int beep;
        const char* failure;
    } cases[] = {
        {R"({})", false, 0, nullptr},
        {R"({"drawer": true, "beep": 3})", true, 3, nullptr},
        {R"({"drawer": false, "beep": null})", false, 0, nullptr},
        {R"({"drawer": null, "beep": 9})", false, 9, nullptr},
        {R"({"drawer": true, "drawer": false})", false, 0, nullptr},
        {R"({"drawer": 1})", false, 0, "printer.drawer: expected true or false, got a number"},
        {R"({"drawer": "true"})", false, 0, "printer.drawer: expected true or false, got a string"},
        {R"({"drawer": {}})", false, 0, "printer.drawer: expected true or false, got an object"},
        {R"({"beep": 0})", false, 0, "printer.beep: expected 1 to 9, got 0"},
        {R"({"beep": 10})", false, 0, "printer.beep: expected 1 to 9, got 10"},
        {R"({"beep": -1})", false, 0, "printer.beep: expected 1 to 9, got -1"},
        {R"({"beep": 2.0})", false, 0,
         "printer.beep: expected an integer, got a number with a fraction or an exponent"},
        {R"({"beep": true})", false, 0, "printer.beep: expected an integer, got true"},
        {R"({"beep": 99, "drawer": 1})", false, 0,
         "printer.drawer: expected true or false, got a number"},
        {R"({"beep": 99, "copies": 0})", false, 0, "printer.copies: expected 1 to 10, got 0"},
    };
    for (const auto& c : cases) {
        const std::string message =
            std::string(R"({"customerData": {"fullName": "A"}, "printer": )") + c.printer + "}";
        using Read = PrintMessage (*)(std::string_view);
        for (const Read read : {Read(&readPrintMessageTree), Read(&readPrintMessage)}) {
            if (c.failure) {
                EXPECT_THAT([&] { read(message); },
                            ThrowsMessage<OrderParseError>(StrEq(c.failure)))
                    << c.printer;
                continue;
            }
            const PrintMessage parsed = read(message);
            EXPECT_EQ(parsed.target.drawer, c.drawer) << c.printer;
            EXPECT_EQ(parsed.target.beep, c.beep) << c.printer;
        }
    }
}

// Both the missing header and copies 99 are errors. The order's failure is the one thrown.
TEST(ParsePrintMessage, OrderFailureWinsOverPrinterFailure) {
    const std::string message =
        R"({"receiptData": {"items": []}, "printer": {"copies": 99}})";
    EXPECT_THAT([&] { parsePrintMessage(message); },
                ThrowsMessage<OrderParseError>(StrEq("header: expected an object, but it is missing")));
}

// A large message is read where it is when its string has room past the end: the same records and
// the same failures as from a copy, whatever the spare bytes hold.
TEST(ParsePrintMessage, ALargeMessageReadInPlaceReadsAsACopy) {
    std::string items;
    for (int i = 0; i < 2000; ++i)
        items += std::string(i ? "," : "") + R"({"name": "Плов \u00e7ay )" + std::to_string(i) +
                 R"(", "quantity": "1", "singlePrice": "1", "totalPrice": "1"})";
    const std::string head = R"({"receiptData": {"header": {}, "footer": {}, "items": [)";
    const struct {
        const char* tail;
        const char* error;  // nullptr: it parses
    } cases[] = {
        {"]}}", nullptr},
        {R"(, {"name": 5}]}})", "items[2000].name: expected a string, got a number"},
        {"]", nullptr},  // cut short: not JSON, two absent parts
    };
    for (const auto& c : cases) {
        std::string message = head + items + c.tail;
        ASSERT_GT(message.size(), 64u * 1024);
        // Spare bytes that would read as JSON if the reader took them for the text.
        const std::size_t size = message.size();
        // Growing the string with '}' and shrinking it back leaves spare room past its end that
        // can hold bytes which would close the JSON if they were read as text.
        message.resize(size + 4096, '}');
        message.resize(size);
        // copy views the same text without the string's spare room. Each result through it is the
        // reference that the call on the string itself must match.
        const std::string_view copy(message);
        if (c.error) {
            EXPECT_THAT([&] { parsePrintMessage(message); },
                        ThrowsMessage<OrderParseError>(StrEq(c.error)));
            EXPECT_THAT([&] { parsePrintMessage(copy); },
                        ThrowsMessage<OrderParseError>(StrEq(c.error)));
            continue;
        }
        const PrintMessage inPlace = parsePrintMessage(message);
        const PrintMessage copied = parsePrintMessage(copy);
        EXPECT_EQ(inPlace.order, copied.order) << c.tail;
        // Only the complete tail gives an order. The cut-short one gives none from either call,
        // and nullopt equals nullopt above.
        EXPECT_EQ(inPlace.order.has_value(), std::string_view(c.tail) == "]}}") << c.tail;
        if (inPlace.order) {
            ASSERT_EQ(inPlace.order->items.size(), 2000u);
            // The last item's name shows that the escape decodes to ç next to the raw Cyrillic
            // bytes.
            EXPECT_EQ(inPlace.order->items[1999].name, "Плов çay 1999");
        }
    }
}

}  // namespace
}  // namespace printchannel
