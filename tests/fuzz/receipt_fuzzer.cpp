// Any text as a print message: parsing may refuse it only with OrderParseError (or MessageTooLong),
// and whatever parses composes into a whole receipt on every built-in printer profile and
// survives a toJson round trip.
// The same text as a web message's JSON form: the web view renders it (deep nesting included)
// unless it cannot be decoded, and then it cannot be parsed as a print message either.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge/web_message_text.h"
#include "receipt/order_parser.h"
#include "receipt/printer_profile.h"
#include "receipt/receipt_builder.h"

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view message(reinterpret_cast<const char*>(data), size);
    const bool rendered = printchannel::renderWebMessage(message).has_value();

    printchannel::ParsedMessage parsed;
    try {
        parsed = printchannel::parseOrderFromJsMessage(message);
    } catch (const printchannel::OrderParseError&) {
        return 0;
    } catch (const printchannel::MessageTooLong&) {
        return 0;
    }
    const auto& [customer, order] = parsed;
    check(rendered || (!customer && !order));

    for (const auto& profile : printchannel::PrinterProfiles::builtIn().all()) {
        const printchannel::ReceiptBytes receipt =
            printchannel::buildReceipt(customer, order, profile);
        check(receipt.size() >= 14);
        check(receipt[0] == 0x1B && receipt[1] == 0x74);
        check(receipt[receipt.size() - 3] == 0x1D && receipt[receipt.size() - 1] == 0x30);
    }

    if (order) {
        check(printchannel::Order::fromJson(order->toJson()) == *order);
    }
    if (customer) {
        check(printchannel::Customer::fromJson(customer->toJson()) == *customer);
    }
    return 0;
}
