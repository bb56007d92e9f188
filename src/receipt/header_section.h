#pragma once

#include "receipt/order.h"
#include "receipt/receipt_formatter.h"

namespace printchannel {

// Business name (bold, centred), receipt title, date, table and order-number rows, with their
// feeds; written through `formatter` into the receipt.
void prepareHeaderSection(const Order& order, ReceiptFormatter& formatter);

}  // namespace printchannel
