/*
 * Converts an OrderHeader between a parsed JSON object and an ordered one; toJson emits the keys
 * in the order fromJson reads them, with businessLogo second.
 */
#include "receipt/order_header.h"

#include <nlohmann/json.hpp>

#include "receipt/json_fields.h"

namespace printchannel {

OrderHeader OrderHeader::fromJson(const nlohmann::json& object) {
    // Braced initialisation evaluates in order: keys are read, and fail, in field order.
    return OrderHeader{json_fields::text(object, "businessName"),
                       json_fields::optionalText(object, "businessLogo"),
                       json_fields::text(object, "receiptTitle"),
                       json_fields::text(object, "dateTitle"),
                       json_fields::text(object, "dateValue"),
                       json_fields::text(object, "tableTitle"),
                       json_fields::text(object, "tableValue"),
                       json_fields::text(object, "orderNoTitle"),
                       json_fields::text(object, "orderNoValue")};
}

nlohmann::ordered_json OrderHeader::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["businessName"] = businessName;
    // businessLogo is the header's only optional key. When it is absent the key is left out
    // entirely, so businessName is followed directly by receiptTitle in the output.
    if (businessLogo) {
        json["businessLogo"] = *businessLogo;
    }
    // The remaining seven texts are always written, even when empty.
    json["receiptTitle"] = receiptTitle;
    json["dateTitle"] = dateTitle;
    json["dateValue"] = dateValue;
    json["tableTitle"] = tableTitle;
    json["tableValue"] = tableValue;
    json["orderNoTitle"] = orderNoTitle;
    json["orderNoValue"] = orderNoValue;
    return json;
}

}  // namespace printchannel
