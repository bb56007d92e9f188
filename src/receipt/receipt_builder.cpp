#include "receipt/receipt_builder.h"

#include "receipt/body_section.h"
#include "receipt/customer_section.h"
#include "receipt/footer_section.h"
#include "receipt/header_section.h"
#include "receipt/logo_section.h"
#include "receipt/qr_section.h"
#include "receipt/receipt_formatter.h"

namespace printchannel {

ReceiptBytes buildReceipt(const std::optional<Customer>& customer,
                          const std::optional<Order>& order, const PrinterProfile& profile,
                          const ReceiptExtras& extras) {
    std::vector<std::string> unused;
    std::vector<std::string>& notes = extras.notes ? *extras.notes : unused;
    ReceiptFormatter formatter(profile);
    auto& writer = formatter.writer();
    writer.selectCodeTable(profile.startCodePage());
    if (order) {
        if (profile.logo() && extras.logo)
            prepareLogoSection(*extras.logo, profile.paperDots(), writer, notes);
        prepareHeaderSection(*order, formatter);
        prepareBodySection(order->items, formatter);
        writer.paperFeed(2);
        prepareFooterSection(*order, formatter);
        if (order->qrCode)
            prepareQrSection(*order->qrCode, profile, writer, notes);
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
