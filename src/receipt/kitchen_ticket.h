#pragma once

#include <optional>

#include "receipt/customer.h"
#include "receipt/order.h"
#include "receipt/receipt_formatter.h"

namespace printchannel {

// What the kitchen needs of a print message, with no prices, totals or address: the order number
// and the table in double width and height, the date; the customer's name and phone; between two
// rules every line as "QTY x NAME" in double height, its add-ons and options indented under it and
// its note in bold; then the number of lines. Parts that the message lacks are left out.
void prepareKitchenTicket(const std::optional<Customer>& customer,
                          const std::optional<Order>& order, ReceiptFormatter& formatter);

}  // namespace printchannel
