#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "receipt/order_item_addon_option.h"

namespace printchannel {

// One add-on group of an order line.
// fromJson raises OrderParseError when a value has the wrong JSON type; toJson is its inverse.
struct OrderItemAddon {
    std::string addonTitle;
    std::vector<OrderItemAddonOption> options;

    static OrderItemAddon fromJson(const nlohmann::json& object);
    nlohmann::ordered_json toJson() const;

    bool operator==(const OrderItemAddon&) const = default;
};

}  // namespace printchannel
