/*
 * Converts an Order between a parsed JSON object and an ordered one: fromJson hands each key to a
 * json_fields reader, and toJson writes the keys back in field order through each part's own
 * toJson.
 */
#include "receipt/order.h"

#include <nlohmann/json.hpp>

#include "receipt/json_fields.h"

namespace printchannel {

Order Order::fromJson(const nlohmann::json& object) {
    // Braced initialisation evaluates in order: keys are read, and fail, in field order.
    return Order{json_fields::record<OrderHeader>(object, "header"),
                 json_fields::list<OrderItem>(object, "items"),
                 json_fields::record<OrderFooter>(object, "footer"),
                 json_fields::optionalText(object, "qrCode")};
}

nlohmann::ordered_json Order::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["header"] = header.toJson();
    auto& itemsJson = json["items"] = nlohmann::ordered_json::array();
    for (const auto& element : items) {
        itemsJson.push_back(element.toJson());
    }
    json["footer"] = footer.toJson();
    // qrCode is written only when present, so an absent code leaves out the key instead of writing
    // null.
    if (qrCode) {
        json["qrCode"] = *qrCode;
    }
    return json;
}

}  // namespace printchannel
