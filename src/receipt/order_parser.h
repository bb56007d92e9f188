#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "receipt/customer.h"
#include "receipt/message_json.h"
#include "receipt/order.h"
#include "receipt/order_parse_error.h"
#include "receipt/print_target.h"

namespace printchannel {

// A print message after parsing: the customer and the order, each absent when the message
// carries none.
using ParsedMessage = std::pair<std::optional<Customer>, std::optional<Order>>;

// A print message after parsing, with where it asks to be printed.
struct PrintMessage {
    std::optional<Customer> customer;
    std::optional<Order> order;
    PrintTarget target;
};

// A print message longer than maxMessageSize; what() says so, for the user.
class MessageTooLong : public std::runtime_error {
public:
    explicit MessageTooLong(std::size_t size);
};

// Parses one print message. A message longer than maxMessageSize throws MessageTooLong before
// it is decoded. A text that is not a JSON object (or is nested deeper than
// maxMessageDepth) gives two absent parts; "receiptData" and "customerData" that are not objects
// give absent parts. Throws OrderParseError when a part breaks a value rule; the order part is
// read first, so its failure wins.
ParsedMessage parseOrderFromJsMessage(std::string_view message);

// parseOrderFromJsMessage with the message's optional "printer" object, read after the two parts
// (a text that is not a JSON object asks for the defaults).
PrintMessage parsePrintMessage(std::string_view message);

// The same for a message in a string, which a large message is read from in place when the
// string has room to spare past its end (see std::string::reserve).
PrintMessage parsePrintMessage(const std::string& message);

}  // namespace printchannel
