#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace printchannel {

// One chosen option of an add-on group.
// fromJson raises OrderParseError when a value has the wrong JSON type; toJson is its inverse.
struct OrderItemAddonOption {
    std::string optionTitle;
    std::string quantity;
    std::string singlePrice;
    std::string totalPrice;

    static OrderItemAddonOption fromJson(const nlohmann::json& object);
    nlohmann::ordered_json toJson() const;

    bool operator==(const OrderItemAddonOption&) const = default;
};

}  // namespace printchannel
