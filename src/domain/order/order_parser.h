#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include "domain/customer/customer.h"
#include "domain/order/order.h"
#include "domain/order/order_parse_error.h"

namespace printchannel {

// A print message after parsing: the customer and the order, each absent when the message
// carries none.
using ParsedMessage = std::pair<std::optional<Customer>, std::optional<Order>>;

// Nesting deeper than this is treated as a message that is not JSON.
inline constexpr std::size_t maxMessageDepth = 512;

// Parses one print message. A text that is not a JSON object (or is nested deeper than
// maxMessageDepth) gives two absent parts; "receiptData" and "customerData" that are not objects
// give absent parts. Throws OrderParseError when a part breaks a value rule; the order part is
// read first, so its failure wins.
ParsedMessage parseOrderFromJsMessage(std::string_view message);

}  // namespace printchannel
