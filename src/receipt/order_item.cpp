/*
 * Converts an OrderItem between a parsed JSON object and an ordered one; add-on groups come in
 * through json_fields::optionalList and go out through OrderItemAddon::toJson.
 */
#include "receipt/order_item.h"

#include <nlohmann/json.hpp>

#include "receipt/json_fields.h"

namespace printchannel {

OrderItem OrderItem::fromJson(const nlohmann::json& object) {
    // Braced initialisation evaluates in order: keys are read, and fail, in field order.
    return OrderItem{json_fields::text(object, "name"),
                     json_fields::text(object, "quantity"),
                     json_fields::text(object, "singlePrice"),
                     json_fields::text(object, "totalPrice"),
                     json_fields::optionalText(object, "variantTitle"),
                     json_fields::optionalList<OrderItemAddon>(object, "addons"),
                     json_fields::optionalText(object, "note")};
}

nlohmann::ordered_json OrderItem::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["name"] = name;
    json["quantity"] = quantity;
    json["singlePrice"] = singlePrice;
    json["totalPrice"] = totalPrice;
    if (variantTitle) {
        json["variantTitle"] = *variantTitle;
    }
    // An empty addons list is still written, as [], which keeps it apart from absent addons, which
    // leave the key out; groups are appended in list order.
    if (addons) {
        auto& addonsJson = json["addons"] = nlohmann::ordered_json::array();
        for (const auto& element : *addons) {
            addonsJson.push_back(element.toJson());
        }
    }
    if (note) {
        json["note"] = *note;
    }
    return json;
}

}  // namespace printchannel
