/*
 * Writes the footer's title and value rows through the formatter, in a fixed order: items, tax,
 * the delivery fee, then the total.
 */
#include "receipt/footer_section.h"

namespace printchannel {

void prepareFooterSection(const Order& order, ReceiptFormatter& formatter) {
    const OrderFooter& footer = order.footer;
    formatter.encodeTwoColumnRow(footer.itemsTitle, footer.itemsValue);
    formatter.encodeTwoColumnRow(footer.taxTitle, footer.taxValue);
    // A fee with a title but no value, or a value but no title, writes no row at all.
    if (footer.deliveryFeeTitle && footer.deliveryFeeValue) {
        formatter.encodeTwoColumnRow(*footer.deliveryFeeTitle, *footer.deliveryFeeValue);
    }
    formatter.encodeTwoColumnRow(footer.totalTitle, footer.totalValue);
}

}  // namespace printchannel
