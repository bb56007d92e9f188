/*
 * Converts a Customer to and from JSON under keys spelled like its fields: fromJson reads each one
 * through the json_fields helpers, and toJson writes them all back, optionals included.
 */
#include "receipt/customer.h"

#include <nlohmann/json.hpp>

#include "receipt/json_fields.h"

namespace printchannel {

// postCode and instructions are read with optionalText, while every title and the other contact
// fields are read with text.
Customer Customer::fromJson(const nlohmann::json& object) {
    // Braced initialisation evaluates in order: keys are read, and fail, in field order.
    return Customer{json_fields::text(object, "fullName"),
                    json_fields::text(object, "phoneNumber"),
                    json_fields::text(object, "email"),
                    json_fields::optionalText(object, "postCode"),
                    json_fields::integer(object, "floor"),
                    json_fields::optionalText(object, "instructions"),
                    json_fields::text(object, "fullAddress"),
                    json_fields::text(object, "cityAndCountry"),
                    json_fields::text(object, "customerInfoTitle"),
                    json_fields::text(object, "addressBlockTitle"),
                    json_fields::text(object, "fullNameTitle"),
                    json_fields::text(object, "phoneNumberTitle"),
                    json_fields::text(object, "emailTitle"),
                    json_fields::text(object, "cityAndCountryTitle"),
                    json_fields::text(object, "postCodeTitle"),
                    json_fields::text(object, "fullAddressTitle"),
                    json_fields::text(object, "floorTitle"),
                    json_fields::text(object, "instructionsTitle")};
}

nlohmann::ordered_json Customer::toJson() const {
    // ordered_json keeps keys in insertion order, so the output lists them in field order, whereas
    // plain nlohmann::json would sort them alphabetically.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["fullName"] = fullName;
    json["phoneNumber"] = phoneNumber;
    json["email"] = email;
    // An unset optional is written as JSON null rather than left out, so every key is present; for
    // example, an unset postCode gives "postCode": null.
    json["postCode"] =
        postCode ? nlohmann::ordered_json(*postCode) : nlohmann::ordered_json(nullptr);
    // floor becomes a JSON integer when set; for example, 3 is written as 3, not "3".
    json["floor"] = floor ? nlohmann::ordered_json(*floor) : nlohmann::ordered_json(nullptr);
    json["instructions"] =
        instructions ? nlohmann::ordered_json(*instructions) : nlohmann::ordered_json(nullptr);
    json["fullAddress"] = fullAddress;
    json["cityAndCountry"] = cityAndCountry;
    json["customerInfoTitle"] = customerInfoTitle;
    json["addressBlockTitle"] = addressBlockTitle;
    json["fullNameTitle"] = fullNameTitle;
    json["phoneNumberTitle"] = phoneNumberTitle;
    json["emailTitle"] = emailTitle;
    json["cityAndCountryTitle"] = cityAndCountryTitle;
    json["postCodeTitle"] = postCodeTitle;
    json["fullAddressTitle"] = fullAddressTitle;
    json["floorTitle"] = floorTitle;
    json["instructionsTitle"] = instructionsTitle;
    return json;
}

}  // namespace printchannel
