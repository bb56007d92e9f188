/*
 * Writes an order's items into the receipt through the formatter. Each item becomes a three-column
 * row of title, quantity-times-price and total. Its addon titles follow on single-column lines,
 * and each addon's options on three-column rows. A rule line closes each item, and one two-line
 * paper feed ends the section. An empty list writes nothing, not even the feed.
 */
#include "receipt/body_section.h"

#include <string>

namespace printchannel {

namespace {

void joinInto(std::string& out, std::string_view first, std::string_view separator,
              std::string_view second) {
    // assign replaces the buffer's old text, so a buffer reused across rows carries nothing over.
    out.assign(first);
    out.append(separator);
    out.append(second);
}

}  // namespace

void prepareBodySection(const std::vector<OrderItem>& items, ReceiptFormatter& formatter) {
    if (items.empty()) {
        return;
    }
    auto& writer = formatter.writer();
    std::string left;
    std::string center;
    for (const OrderItem& item : items) {
        // With a variant, title views left, which stays valid until left is next assigned after
        // this row is encoded. For example, "Latte" with variant "Large" gives "Latte (Large)".
        std::string_view title = item.name;
        if (item.variantTitle) {
            left.assign(item.name);
            left.append(" (");
            left.append(*item.variantTitle);
            left.append(")");
            title = left;
        }
        // Quantity "2" and price "3.50" give "2x3.50".
        joinInto(center, item.quantity, "x", item.singlePrice);
        formatter.encodeThreeColumnRow(title, center, item.totalPrice);

        if (item.addons) {
            for (const OrderItemAddon& addon : *item.addons) {
                // Addons are marked "- " and their options "- - ", showing the nesting without
                // extra columns.
                left.assign("- ");
                left.append(addon.addonTitle);
                formatter.encodeSingleColumn(left);
                for (const OrderItemAddonOption& option : addon.options) {
                    left.assign("- - ");
                    left.append(option.optionTitle);
                    joinInto(center, option.quantity, "x", option.singlePrice);
                    formatter.encodeThreeColumnRow(left, center, option.totalPrice);
                }
            }
        }
        writer.ruleLine();
    }
    // Fed once after all items, not per item.
    writer.paperFeed(2);
}

}  // namespace printchannel
