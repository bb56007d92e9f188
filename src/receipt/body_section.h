#pragma once

#include <vector>

#include "receipt/order_item.h"
#include "receipt/receipt_formatter.h"

namespace printchannel {

// Per item its row, its add-on and option rows and a rule, then a feed of 2; nothing at all for
// an empty list.
void prepareBodySection(const std::vector<OrderItem>& items, ReceiptFormatter& formatter);

}  // namespace printchannel
