#pragma once

#include "receipt/order.h"
#include "receipt/receipt_formatter.h"

namespace printchannel {

// Items, tax, delivery fee (only when both its texts are present) and total rows.
void prepareFooterSection(const Order& order, ReceiptFormatter& formatter);

}  // namespace printchannel
