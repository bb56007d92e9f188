#pragma once

#include "receipt/customer.h"
#include "receipt/receipt_formatter.h"

namespace printchannel {

// The customer block: contact rows under their heading, then address rows under theirs.
void prepareCustomerSection(const Customer& customer, ReceiptFormatter& formatter);

}  // namespace printchannel
