#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "receipt/order_footer.h"
#include "receipt/order_header.h"
#include "receipt/order_item.h"

namespace printchannel {

// One receipt's order, built from the "receiptData" object of a print message.
// fromJson raises OrderParseError when a value has the wrong JSON type; toJson is its inverse.
struct Order {
    OrderHeader header;
    std::vector<OrderItem> items;
    OrderFooter footer;
    std::optional<std::string> qrCode;  // the text of a QR code printed after the totals

    static Order fromJson(const nlohmann::json& object);
    nlohmann::ordered_json toJson() const;

    bool operator==(const Order&) const = default;
};

}  // namespace printchannel
