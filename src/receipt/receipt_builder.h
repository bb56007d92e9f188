#pragma once

#include <optional>

#include "receipt/customer.h"
#include "receipt/order.h"
#include "receipt/printer_profile.h"
#include "receipt/receipt_bytes.h"

namespace printchannel {

// The whole receipt of one print message: code table selection, the order's header, items and
// totals when there is an order, the customer block when there is a customer, then feed and cut.
// Never empty. Throws the printer profile's errors (PrinterProfileError) when the profile cannot
// serve; the texts of the records never make it fail.
ReceiptBytes buildReceipt(const std::optional<Customer>& customer,
                          const std::optional<Order>& order, const PrinterProfile& profile);

// The receipt for the built-in "default" profile: 80 mm paper, code page 866.
ReceiptBytes buildReceipt(const std::optional<Customer>& customer,
                          const std::optional<Order>& order);

}  // namespace printchannel
