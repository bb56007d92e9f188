#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace printchannel {

// The customer of a delivery, built from the "customerData" object of a print message.
// fromJson raises OrderParseError when a value has the wrong JSON type; toJson is its inverse.
struct Customer {
    std::string fullName;
    std::string phoneNumber;
    std::string email;
    std::optional<std::string> postCode;
    std::optional<std::int64_t> floor;
    std::optional<std::string> instructions;
    std::string fullAddress;
    std::string cityAndCountry;
    std::string customerInfoTitle;
    std::string addressBlockTitle;
    std::string fullNameTitle;
    std::string phoneNumberTitle;
    std::string emailTitle;
    std::string cityAndCountryTitle;
    std::string postCodeTitle;
    std::string fullAddressTitle;
    std::string floorTitle;
    std::string instructionsTitle;

    static Customer fromJson(const nlohmann::json& object);
    nlohmann::ordered_json toJson() const;

    bool operator==(const Customer&) const = default;
};

}  // namespace printchannel
