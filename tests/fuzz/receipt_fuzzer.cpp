// Any text as a print message: parsing may refuse it only with OrderParseError (or MessageTooLong),
// and whatever parses composes into a whole receipt and survives a toJson round trip.
// The same bytes as a name from outside: shown without a control or bidi character left in it.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "receipt/order_parser.h"
#include "names/visible_name.h"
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
    const std::string shown = printchannel::visibleName(message);
    for (const char c : shown) {
        check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    }
    check(shown.find("\u202E") == std::string::npos && shown.find("\u200B") == std::string::npos);

    printchannel::ParsedMessage parsed;
    try {
        parsed = printchannel::parseOrderFromJsMessage(message);
    } catch (const printchannel::OrderParseError&) {
        return 0;
    } catch (const printchannel::MessageTooLong&) {
        return 0;
    }
    const auto& [customer, order] = parsed;

    const printchannel::ReceiptBytes receipt = printchannel::buildReceipt(customer, order);
    check(receipt.size() >= 14);
    check(receipt[0] == 0x1B && receipt[1] == 0x74);
    check(receipt[receipt.size() - 3] == 0x1D && receipt[receipt.size() - 1] == 0x30);

    if (order) {
        check(printchannel::Order::fromJson(order->toJson()) == *order);
    }
    if (customer) {
        check(printchannel::Customer::fromJson(customer->toJson()) == *customer);
    }
    return 0;
}
