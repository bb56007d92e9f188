#include "receipt/receipt_builder.h"

#include "receipt/body_section.h"
#include "receipt/customer_section.h"
#include "receipt/footer_section.h"
#include "receipt/header_section.h"
#include "receipt/receipt_formatter.h"

namespace printchannel {

ReceiptBytes buildReceipt(const std::optional<Customer>& customer,
                          const std::optional<Order>& order, const PrinterProfile& profile) {
    ReceiptFormatter formatter(profile);
    auto& writer = formatter.writer();
    writer.selectCodeTable(profile.startCodePage());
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

ReceiptBytes buildReceipt(const std::optional<Customer>& customer,
                          const std::optional<Order>& order) {
    return buildReceipt(customer, order, PrinterProfile::loadDefault());
}

}  // namespace printchannel
