/*
 * Builds the kitchen ticket. Each line's text is put together in one reused string and passed to
 * the formatter, and the writer is called directly only for the rules. The order's header lines
 * come first, then the customer rows, then the item block. Without an order only the customer rows
 * can appear.
 */
#include "receipt/kitchen_ticket.h"

#include <string>

namespace printchannel {

namespace {

// Sizes and indents, in grid columns: the order number and table in large characters, item lines
// tall, notes bold, add-ons two columns in and their options four.
constexpr PrintStyle large{.doubleWidth = true, .doubleHeight = true};
constexpr PrintStyle tall{.doubleHeight = true};
constexpr PrintStyle bold{.bold = true};
constexpr int addonIndent = 2;
constexpr int optionIndent = 4;

// "2 x Plov", or the name alone when there is no quantity.
void quantityAndName(std::string& out, std::string_view quantity, std::string_view name) {
    // This assigns rather than appends, which drops the previous line's text. An empty quantity
    // gives the name alone: "" and "Plov" give "Plov".
    out.assign(quantity);
    if (!quantity.empty()) {
        out.append(" x ");
    }
    out.append(name);
}

// "Table 4" in large characters; nothing when there is no value.
void largeLine(std::string& out, std::string_view title, std::string_view value,
               ReceiptFormatter& formatter) {
    if (value.empty()) {
        return;
    }
    // "Table" and "4" give "Table 4". An empty title gives just "4", with no leading blank.
    out.assign(title);
    if (!title.empty()) {
        out.push_back(' ');
    }
    out.append(value);
    formatter.encodeTextLines(out, large);
}

// `text` is the caller's buffer. Each quantityAndName call overwrites whatever the previous line
// left in it.
void itemLines(const OrderItem& item, std::string& text, ReceiptFormatter& formatter) {
    quantityAndName(text, item.quantity, item.name);
    if (item.variantTitle) {
        text.append(" (").append(*item.variantTitle).append(")");
    }
    formatter.encodeTextLines(text, tall);
    if (item.addons) {
        for (const OrderItemAddon& addon : *item.addons) {
            if (!addon.addonTitle.empty()) {
                formatter.encodeTextLines(addon.addonTitle, {}, addonIndent);
            }
            for (const OrderItemAddonOption& option : addon.options) {
                quantityAndName(text, option.quantity, option.optionTitle);
                // An option with neither a quantity nor a title gives an empty text, so it prints
                // no line.
                if (!text.empty()) {
                    formatter.encodeTextLines(text, {}, optionIndent);
                }
            }
        }
    }
    if (item.note && !item.note->empty()) {
        formatter.encodeTextLines(*item.note, bold, addonIndent);
    }
}

}  // namespace

void prepareKitchenTicket(const std::optional<Customer>& customer,
                          const std::optional<Order>& order, ReceiptFormatter& formatter) {
    auto& writer = formatter.writer();
    std::string text;
    if (order) {
        const OrderHeader& header = order->header;
        largeLine(text, header.orderNoTitle, header.orderNoValue, formatter);
        largeLine(text, header.tableTitle, header.tableValue, formatter);
        if (!header.dateValue.empty()) {
            formatter.encodeTextLines(header.dateValue, {});
        }
    }
    if (customer) {
        formatter.encodeTwoColumnRow(customer->fullNameTitle, customer->fullName);
        formatter.encodeTwoColumnRow(customer->phoneNumberTitle, customer->phoneNumber);
    }
    if (!order) {
        return;
    }
    writer.ruleLine();
    for (const OrderItem& item : order->items) {
        itemLines(item, text, formatter);
    }
    writer.ruleLine();
    // This counts order lines, not quantities: two items of "3 x" show 2.
    formatter.encodeTwoColumnRow(order->footer.itemsTitle, std::to_string(order->items.size()));
}

}  // namespace printchannel
