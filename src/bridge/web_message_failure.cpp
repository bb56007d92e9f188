#include "bridge/web_message_text.h"

#include <nlohmann/json.hpp>

#include "receipt/message_json.h"

namespace printchannel {

namespace {

using Json = nlohmann::ordered_json;  // keeps the page's key order

// Recursive, but readMessageJson has bounded the depth to maxMessageDepth.
void render(const Json& value, std::string& out) {
    switch (value.type()) {
        case Json::value_t::string:
            out += value.get_ref<const std::string&>();
            break;
        case Json::value_t::object: {
            out += '{';
            bool first = true;
            for (const auto& [key, item] : value.items()) {
                if (!first)
                    out += ", ";
                first = false;
                out += key;
                out += ": ";
                render(item, out);
            }
            out += '}';
            break;
        }
        case Json::value_t::array: {
            out += '[';
            bool first = true;
            for (const auto& item : value) {
                if (!first)
                    out += ", ";
                first = false;
                render(item, out);
            }
            out += ']';
            break;
        }
        case Json::value_t::binary:
            out += numberLiteral(value);  // a number out of range, as the page wrote it
            break;
        default:
            out += value.dump();  // null, booleans and numbers
            break;
    }
}

}  // namespace

std::optional<std::string> renderWebMessage(std::string_view json) {
    Json value;
    if (!readMessageJson(json, value))
        return std::nullopt;
    std::string text;
    render(value, text);
    return text;
}

}  // namespace printchannel
