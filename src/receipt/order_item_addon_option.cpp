#include "receipt/order_item_addon_option.h"

#include <nlohmann/json.hpp>

#include "receipt/json_fields.h"

namespace printchannel {

OrderItemAddonOption OrderItemAddonOption::fromJson(const nlohmann::json& object) {
    // Braced initialisation evaluates in order: keys are read, and fail, in field order.
    return OrderItemAddonOption{
        json_fields::text(object, "optionTitle"), json_fields::text(object, "quantity"),
        json_fields::text(object, "singlePrice"), json_fields::text(object, "totalPrice")};
}

nlohmann::ordered_json OrderItemAddonOption::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["optionTitle"] = optionTitle;
    json["quantity"] = quantity;
    json["singlePrice"] = singlePrice;
    json["totalPrice"] = totalPrice;
    return json;
}

}  // namespace printchannel
