#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "receipt/order_item_addon.h"

namespace printchannel {

// One line of an order. Every value is display text from the web application. `note` is the
// kitchen's ("no onions"): only a kitchen ticket prints it.
// fromJson raises OrderParseError when a value has the wrong JSON type; toJson is its inverse.
struct OrderItem {
    std::string name;
    std::string quantity;
    std::string singlePrice;
    std::string totalPrice;
    std::optional<std::string> variantTitle;
    std::optional<std::vector<OrderItemAddon>> addons;
    std::optional<std::string> note;

    static OrderItem fromJson(const nlohmann::json& object);
    nlohmann::ordered_json toJson() const;

    bool operator==(const OrderItem&) const = default;
};

}  // namespace printchannel
