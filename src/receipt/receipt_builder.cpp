#include "receipt/receipt_builder.h"

#include "receipt/body_section.h"
#include "receipt/customer_section.h"
#include "receipt/footer_section.h"
#include "receipt/header_section.h"
#include "receipt/kitchen_ticket.h"
#include "receipt/logo_section.h"
#include "receipt/qr_section.h"
#include "receipt/receipt_formatter.h"
#include "receipt/text_drawing.h"

namespace printchannel {

namespace {

// A generous size of the receipt of `order`, so that its buffer is allocated once: growing by
// doubling would, at the last growth, hold the old and the new buffer at once. Room that is not
// written costs little, as the system provides only the pages that are written. Texts count twice
// (a character may be spelled out longer); a wrapped row may still need more.
std::size_t expectedSize(const std::optional<Order>& order) {
    constexpr std::size_t perRow = 64;  // a row's positions, styles, code tables and line feed
    std::size_t size = 4096;            // the header, the totals, the customer block, feeds, cut
    if (!order)
        return size;
    for (const OrderItem& item : order->items) {
        size += perRow + 2 * (item.name.size() + item.quantity.size() + item.singlePrice.size() +
                              item.totalPrice.size());
        if (item.variantTitle)
            size += perRow + 2 * item.variantTitle->size();
        if (item.note)
            size += perRow + 2 * item.note->size();
        if (!item.addons)
            continue;
        for (const OrderItemAddon& addon : *item.addons) {
            size += perRow + 2 * addon.addonTitle.size();
            for (const OrderItemAddonOption& option : addon.options)
                size += perRow + 2 * (option.optionTitle.size() + option.quantity.size() +
                                      option.singlePrice.size() + option.totalPrice.size());
        }
    }
    return size;
}

// The receipt's lines, written to the formatter's writer.
void compose(const std::optional<Customer>& customer, const std::optional<Order>& order,
             const PrinterProfile& profile, const ReceiptExtras& extras,
             ReceiptFormatter& formatter) {
    std::vector<std::string> unused;
    std::vector<std::string>& notes = extras.notes ? *extras.notes : unused;
    if (profile.drawsUnprintableLines() && !canDrawText()) {
        if (profile.language() == PrinterLanguage::starRaster)
            throw PrinterProfileError("The printer profile '" + profile.name() +
                                      "' prints only pictures, and this build cannot draw text");
        notes.push_back("This build cannot draw text: letters that no code page of the printer "
                        "has are spelled out");
    }
    auto& writer = formatter.writer();
    writer.selectCodeTable(profile.startCodePage());
    if (profile.layout() == ReceiptLayout::kitchen) {
        prepareKitchenTicket(customer, order, formatter);
        writer.paperFeed(3);
        writer.paperCut();
        return;
    }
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
}

}  // namespace

ReceiptDocument composeReceipt(const std::optional<Customer>& customer,
                               const std::optional<Order>& order, const PrinterProfile& profile,
                               const ReceiptExtras& extras) {
    ReceiptFormatter formatter(profile);
    compose(customer, order, profile, extras, formatter);
    return formatter.writer().takeDocument();
}

ReceiptBytes buildReceipt(const std::optional<Customer>& customer,
                          const std::optional<Order>& order, const PrinterProfile& profile,
                          const ReceiptExtras& extras) {
    // The lines go to the printer's language as they are written: no document is kept.
    ReceiptFormatter formatter(profile, DocumentWriter::Keep::bytesOnly);
    formatter.writer().reserve(expectedSize(order));
    compose(customer, order, profile, extras, formatter);
    return formatter.writer().takeBytes();
}

ReceiptBytes buildReceipt(const std::optional<Customer>& customer,
                          const std::optional<Order>& order) {
    return buildReceipt(customer, order, PrinterProfile::loadDefault());
}

}  // namespace printchannel
