#include "receipt/order_item_addon.h"

#include <nlohmann/json.hpp>

#include "receipt/json_fields.h"

namespace printchannel {

OrderItemAddon OrderItemAddon::fromJson(const nlohmann::json& object) {
    // Braced initialisation evaluates in order: keys are read, and fail, in field order.
    return OrderItemAddon{json_fields::text(object, "addonTitle"),
                          json_fields::list<OrderItemAddonOption>(object, "options")};
}

nlohmann::ordered_json OrderItemAddon::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["addonTitle"] = addonTitle;
    auto& optionsJson = json["options"] = nlohmann::ordered_json::array();
    for (const auto& element : options) {
        optionsJson.push_back(element.toJson());
    }
    return json;
}

}  // namespace printchannel
