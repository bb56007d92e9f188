#pragma once

// Readers of one key of a decoded JSON object, applying the value rules of the print message:
// strict about types, lenient about absence.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "receipt/message_json.h"
#include "receipt/order_parse_error.h"

namespace printchannel::json_fields {

using Json = nlohmann::json;

// How a found value is named in a failure text.
inline std::string describe(const Json& value) {
    using Type = nlohmann::json::value_t;
    switch (value.type()) {
        case Type::null:
            return "null";
        case Type::boolean:
            return value.get<bool>() ? "true" : "false";
        case Type::string:
            return "a string";
        case Type::object:
            return "an object";
        case Type::array:
            return "an array";
        default:
            // Integers, other numbers, and the out-of-range numbers the message reader keeps.
            return "a number";
    }
}

// The value under `key`, or nullptr when the key is missing or holds null.
inline const Json* find(const Json& object, std::string_view key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

inline std::optional<std::string> optionalText(const Json& object, std::string_view key) {
    const Json* value = find(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        throw OrderParseError(std::string(key), "expected a string, got " + describe(*value));
    }
    return value->template get_ref<const std::string&>();
}

inline std::string text(const Json& object, std::string_view key) {
    const Json* value = find(object, key);
    if (value == nullptr) {
        return {};
    }
    if (!value->is_string()) {
        throw OrderParseError(std::string(key), "expected a string, got " + describe(*value));
    }
    return value->template get_ref<const std::string&>();
}

// The literal of an out-of-range number as a failure text shows it: a long one is cut short.
inline std::string shownLiteral(std::string literal) {
    constexpr std::size_t shown = 40;
    if (literal.size() > shown) {
        literal.resize(shown);
        literal += "...";
    }
    return literal;
}

// A JSON integer that fits in 64 signed bits. The message reader keeps a number that does not fit
// a double, and an integer literal that does not fit in 64 unsigned bits, as a binary value holding
// its literal (JSON text never yields a binary value otherwise), so that it is reported here as
// out of range instead of turning into a double.
inline std::optional<std::int64_t> integer(const Json& object, std::string_view key) {
    const Json* value = find(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    const auto tooLarge = [&](const std::string& digits) {
        return OrderParseError(std::string(key),
                               "the integer " + shownLiteral(digits) + " does not fit in 64 bits");
    };
    if (value->is_number_unsigned()) {
        const auto number = value->template get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            throw tooLarge(std::to_string(number));
        }
        return static_cast<std::int64_t>(number);
    }
    if (value->is_number_integer()) {
        return value->template get<std::int64_t>();
    }
    if (value->is_binary()) {
        const std::string literal = numberLiteral(*value);
        if (literal.find_first_of(".eE") == std::string::npos) {
            throw tooLarge(literal);
        }
        throw OrderParseError(std::string(key),
                              "the number " + shownLiteral(literal) + " is out of range");
    }
    if (value->is_number_float()) {
        throw OrderParseError(std::string(key),
                              "expected an integer, got a number with a fraction or an exponent");
    }
    throw OrderParseError(std::string(key), "expected an integer, got " + describe(*value));
}

// A nested record under an object key that must be present.
template <class Record>
Record record(const Json& object, std::string_view key) {
    const auto it = object.find(key);
    if (it == object.end()) {
        throw OrderParseError(std::string(key), "expected an object, but it is missing");
    }
    if (!it->is_object()) {
        throw OrderParseError(std::string(key), "expected an object, got " + describe(*it));
    }
    try {
        return Record::fromJson(*it);
    } catch (const OrderParseError& error) {
        throw error.within(key);
    }
}

// Records from a JSON array under `key`; std::nullopt for anything else.
template <class Record>
std::optional<std::vector<Record>> optionalList(const Json& object, std::string_view key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_array()) {
        return std::nullopt;
    }
    std::vector<Record> records;
    records.reserve(it->size());
    std::size_t index = 0;
    for (const Json& element : *it) {
        const std::string step = std::string(key) + "[" + std::to_string(index) + "]";
        if (!element.is_object()) {
            throw OrderParseError(step, "expected an object, got " + describe(element));
        }
        try {
            records.push_back(Record::fromJson(element));
        } catch (const OrderParseError& error) {
            throw error.within(step);
        }
        ++index;
    }
    return records;
}

// Like optionalList, but anything other than an array gives an empty list.
template <class Record>
std::vector<Record> list(const Json& object, std::string_view key) {
    auto records = optionalList<Record>(object, key);
    return records ? std::move(*records) : std::vector<Record>{};
}

}  // namespace printchannel::json_fields
