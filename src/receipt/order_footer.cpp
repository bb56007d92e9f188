/*
 * Converts an OrderFooter between a parsed JSON object and an ordered one, keeping the keys in the
 * struct's field order in both directions.
 */
#include "receipt/order_footer.h"

#include <nlohmann/json.hpp>

#include "receipt/json_fields.h"

namespace printchannel {

OrderFooter OrderFooter::fromJson(const nlohmann::json& object) {
    // Braced initialisation evaluates in order: keys are read, and fail, in field order.
    return OrderFooter{json_fields::text(object, "itemsTitle"),
                       json_fields::text(object, "itemsValue"),
                       json_fields::text(object, "taxTitle"),
                       json_fields::text(object, "taxValue"),
                       json_fields::text(object, "totalTitle"),
                       json_fields::text(object, "totalValue"),
                       json_fields::optionalText(object, "deliveryFeeTitle"),
                       json_fields::optionalText(object, "deliveryFeeValue")};
}

nlohmann::ordered_json OrderFooter::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    // The six title and value texts are written unconditionally, empty ones included; only the
    // delivery-fee pair below may be left out.
    json["itemsTitle"] = itemsTitle;
    json["itemsValue"] = itemsValue;
    json["taxTitle"] = taxTitle;
    json["taxValue"] = taxValue;
    json["totalTitle"] = totalTitle;
    json["totalValue"] = totalValue;
    // Each delivery-fee key is tested on its own, so a title without a value, or a value without a
    // title, comes back out as it went in.
    if (deliveryFeeTitle) {
        json["deliveryFeeTitle"] = *deliveryFeeTitle;
    }
    if (deliveryFeeValue) {
        json["deliveryFeeValue"] = *deliveryFeeValue;
    }
    return json;
}

}  // namespace printchannel
