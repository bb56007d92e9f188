#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace printchannel {

// Totals of a receipt.
// fromJson raises OrderParseError when a value has the wrong JSON type; toJson is its inverse.
struct OrderFooter {
    std::string itemsTitle;
    std::string itemsValue;
    std::string taxTitle;
    std::string taxValue;
    std::string totalTitle;
    std::string totalValue;
    std::optional<std::string> deliveryFeeTitle;
    std::optional<std::string> deliveryFeeValue;

    static OrderFooter fromJson(const nlohmann::json& object);
    nlohmann::ordered_json toJson() const;

    bool operator==(const OrderFooter&) const = default;
};

}  // namespace printchannel
