#include "receipt/receipt_builder.h"

#include "receipt/body_section.h"
#include "receipt/customer_section.h"
#include "receipt/footer_section.h"
#include "receipt/header_section.h"
#include "receipt/receipt_formatter.h"

namespace printchannel {

ReceiptBytes buildReceipt(const std::optional<Customer>& customer,
                          const std::optional<Order>& order) {
    ReceiptFormatter formatter = ReceiptFormatter::create();
    auto& writer = formatter.writer();
    writer.selectCodeTable("CP866");
    if (order) {
        prepareHeaderSection(*order, formatter);
        prepareBodySection(order->items, formatter);
        writer.paperFeed(2);
        prepareFooterSection(*order, formatter);
    }
    if (customer) {
        writer.paperFeed(3);
        prepareCustomerSection(*customer, formatter);
    }
    writer.paperFeed(3);
    writer.paperCut();
    return writer.takeBytes();
}

}  // namespace printchannel
