#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace printchannel {

// Head of a receipt. businessLogo (a data: URL or an address of a picture) prints only for a
// printer profile that prints logos.
// fromJson raises OrderParseError when a value has the wrong JSON type; toJson is its inverse.
struct OrderHeader {
    std::string businessName;
    std::optional<std::string> businessLogo;
    std::string receiptTitle;
    std::string dateTitle;
    std::string dateValue;
    std::string tableTitle;
    std::string tableValue;
    std::string orderNoTitle;
    std::string orderNoValue;

    static OrderHeader fromJson(const nlohmann::json& object);
    nlohmann::ordered_json toJson() const;

    bool operator==(const OrderHeader&) const = default;
};

}  // namespace printchannel
