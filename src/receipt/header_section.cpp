#include "receipt/header_section.h"

namespace printchannel {

void prepareHeaderSection(const Order& order, ReceiptFormatter& formatter) {
    const OrderHeader& header = order.header;
    auto& writer = formatter.writer();
    // Encoded like every other receipt text, so that a name in any script prints (transliterated
    // where code page 866 lacks a letter) instead of failing the receipt.
    formatter.encodeTextLines(header.businessName, PrintStyle{true, ColumnAlign::center});
    writer.paperFeed(2);
    formatter.encodeBoldTitle(header.receiptTitle);
    formatter.encodeTwoColumnRow(header.dateTitle, header.dateValue);
    formatter.encodeTwoColumnRow(header.tableTitle, header.tableValue);
    formatter.encodeTwoColumnRow(header.orderNoTitle, header.orderNoValue);
    writer.paperFeed(2);
}

}  // namespace printchannel
