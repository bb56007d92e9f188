/*
 * Entry points for decoding a print message. The size limit is checked first; the text then goes
 * to the simdjson reader when it is built in, or else to the nlohmann tree reader defined here.
 */
#include "receipt/order_parser.h"

#include <string>

#include <nlohmann/json.hpp>

#include "receipt/message_json.h"
#include "receipt/print_message_reader.h"

namespace printchannel {

MessageTooLong::MessageTooLong(std::size_t size)
    : std::runtime_error("The print message is too long: " + std::to_string(size) +
                         " bytes, at most " + std::to_string(maxMessageSize) + " are accepted.") {}

ParsedMessage parseOrderFromJsMessage(std::string_view message) {
    PrintMessage parsed = parsePrintMessage(message);
    return {std::move(parsed.customer), std::move(parsed.order)};
}

PrintMessage parsePrintMessage(std::string_view message) {
    if (message.size() > maxMessageSize) {
        throw MessageTooLong(message.size());
    }
#ifdef PRINTCHANNEL_HAS_SIMDJSON
    return readPrintMessage(message);
#else
    return readPrintMessageTree(message);
#endif
}

PrintMessage parsePrintMessage(const std::string& message) {
#ifdef PRINTCHANNEL_HAS_SIMDJSON
    // The size is checked here as well because this branch calls readPrintMessage directly instead
    // of going through the string_view overload.
    if (message.size() > maxMessageSize) {
        throw MessageTooLong(message.size());
    }
    return readPrintMessage(message);
#else
    return parsePrintMessage(std::string_view(message));
#endif
}

PrintMessage readPrintMessageTree(std::string_view message) {
    nlohmann::json document;
    // Text that is not JSON, nests too deeply, or has a top level that is not an object yields
    // empty parts, not an error.
    if (!readMessageJson(message, document) || !document.is_object()) {
        return {};
    }

    std::optional<Order> order;
    if (const auto it = document.find("receiptData"); it != document.end() && it->is_object()) {
        // The order is read before the customer, so an OrderParseError from the order is the one
        // that propagates.
        order = Order::fromJson(*it);
    }
    std::optional<Customer> customer;
    if (const auto it = document.find("customerData"); it != document.end() && it->is_object()) {
        customer = Customer::fromJson(*it);
    }
    PrintTarget target;
    // Unlike the two parts, printer is passed on whatever its JSON type; PrintTarget::fromJson
    // decides what to do with it.
    if (const auto it = document.find("printer"); it != document.end()) {
        target = PrintTarget::fromJson(*it);
    }
    return {std::move(customer), std::move(order), std::move(target)};
}

}  // namespace printchannel
