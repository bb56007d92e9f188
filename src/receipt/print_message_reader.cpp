#include "receipt/print_message_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <locale.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <stdlib.h>

#include <simdjson.h>

#include "receipt/json_escapes.h"
#include "receipt/json_fields.h"
#include "receipt/printer_signals.h"

namespace printchannel {

namespace {

namespace od = simdjson::ondemand;

// What a JSON value is. A failure text names it with describe().
enum class Kind { object, array, string, number, trueValue, falseValue, null };

std::string describe(Kind kind) {
    switch (kind) {
        case Kind::object:
            return "an object";
        case Kind::array:
            return "an array";
        case Kind::string:
            return "a string";
        case Kind::number:
            return "a number";
        case Kind::trueValue:
            return "true";
        case Kind::falseValue:
            return "false";
        case Kind::null:
            break;
    }
    return "null";
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A number as RFC 8259 writes it: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool isJsonNumber(std::string_view token) {
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < token.size() && isDigit(token[i]))
            ++i;
        return i > start;
    };
    if (i < token.size() && token[i] == '-')
        ++i;
    if (i < token.size() && token[i] == '0') {
        ++i;
    } else if (!digits()) {
        return false;
    }
    if (i < token.size() && token[i] == '.') {
        ++i;
        if (!digits())
            return false;
    }
    if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        if (i < token.size() && (token[i] == '+' || token[i] == '-'))
            ++i;
        if (!digits())
            return false;
    }
    return i == token.size();
}

// Whether a number lies beyond a double's range as strtod reads it, in the C locale whatever the
// process's: 1e999 does; 0e999 and 1e-999 do not.
bool overflowsDouble(std::string_view number) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    const std::string text(number);
    return std::isinf(strtod_l(text.c_str(), nullptr, cLocale));
}

bool isIntegerLiteral(std::string_view number) {
    return number.find_first_of(".eE") == std::string_view::npos;
}

using namespace json_escapes;

// The text of a string whose escapes simdjson refused: a lone surrogate escape (what
// JSON.stringify writes for half an emoji) reads as U+FFFD, everything else as simdjson reads it.
// False when the string is not JSON after all. Rare, so it may take its own small parser.
bool unescapeLoosely(std::string_view content, std::string& text) {
    std::string quoted = "\"";
    for (std::size_t i = 0; i < content.size();) {
        if (content[i] != '\\' || i + 1 >= content.size()) {
            quoted += content[i++];
        } else if (content[i + 1] != 'u') {
            quoted.append(content.substr(i, 2));
            i += 2;
        } else {
            const int unit = codeUnitAt(content, i + 2);
            const bool pairStarts = isHighSurrogate(unit) && i + 7 < content.size() &&
                                    content[i + 6] == '\\' && content[i + 7] == 'u' &&
                                    isLowSurrogate(codeUnitAt(content, i + 8));
            const std::size_t length = pairStarts ? 12 : 6;
            if (!pairStarts && (isHighSurrogate(unit) || isLowSurrogate(unit)))
                quoted += "\\uFFFD";
            else
                quoted.append(content.substr(i, length));
            i += length;
        }
    }
    quoted += '"';
    od::parser parser;
    const simdjson::padded_string padded(quoted);
    od::document document;
    std::string_view unescaped;
    if (parser.iterate(padded).get(document) || document.get_string().get(unescaped) ||
        document.current_location().error() != simdjson::OUT_OF_BOUNDS)
        return false;
    text.assign(unescaped);
    return true;
}

// A key of the record table `keys`: its place there, or -1.
template <std::size_t N>
int keyIndex(const std::string_view (&keys)[N], std::string_view key) {
    for (std::size_t i = 0; i < N; ++i) {
        if (keys[i] == key)
            return static_cast<int>(i);
    }
    return -1;
}

// Whether the key whose bytes start at `raw` (after its opening quote) is `name` as it stands: its
// bytes, then the closing quote. No name holds a quote, so the comparison never reads past the
// key's closing quote. Keys are short: a plain loop beats a call to memcmp.
bool rawKeyIs(const char* raw, std::string_view name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (raw[i] != name[i])
            return false;
    }
    return raw[name.size()] == '"';
}

// The place in `keys` of the key that starts at `raw`, written without escapes, looked for at
// `first` before anywhere else; -1 when it is none of them so written.
template <std::size_t N>
[[gnu::always_inline]] inline int rawKeyIndex(const std::string_view (&keys)[N], const char* raw,
                                              int first) {
    if (first < static_cast<int>(N) && rawKeyIs(raw, keys[first]))
        return first;
    for (std::size_t i = 0; i < N; ++i) {
        if (rawKeyIs(raw, keys[i]))
            return static_cast<int>(i);
    }
    return -1;
}

// The failures found in one record's keys, by the key's place in the record's table: the record
// is read in one pass in message order, but fails as if its keys were read in table order.
class KeyFailures {
public:
    // A key given again replaces its earlier value, failure included.
    void forget(int key) {
        if (!failures_.empty())
            std::erase_if(failures_, [key](const auto& failure) { return failure.first == key; });
    }
    void add(int key, OrderParseError failure) { failures_.emplace_back(key, std::move(failure)); }

    std::optional<OrderParseError> first() {
        if (failures_.empty())
            return std::nullopt;
        const auto first = std::min_element(failures_.begin(), failures_.end(),
                                            [](const auto& a, const auto& b) { return a.first < b.first; });
        return std::move(first->second);
    }

private:
    std::vector<std::pair<int, OrderParseError>> failures_;
};

// The key tables, in the order of each record's fields.
template <class Record>
struct Keys;

template <>
struct Keys<Order> {
    static constexpr std::string_view names[] = {"header", "items", "footer", "qrCode"};
};
template <>
struct Keys<OrderHeader> {
    static constexpr std::string_view names[] = {
        "businessName", "businessLogo", "receiptTitle", "dateTitle",   "dateValue",
        "tableTitle",   "tableValue",   "orderNoTitle", "orderNoValue"};
};
template <>
struct Keys<OrderItem> {
    static constexpr std::string_view names[] = {"name",       "quantity",     "singlePrice",
                                                  "totalPrice", "variantTitle", "addons",
                                                  "note"};
};
template <>
struct Keys<OrderItemAddon> {
    static constexpr std::string_view names[] = {"addonTitle", "options"};
};
template <>
struct Keys<OrderItemAddonOption> {
    static constexpr std::string_view names[] = {"optionTitle", "quantity", "singlePrice",
                                                 "totalPrice"};
};
template <>
struct Keys<OrderFooter> {
    static constexpr std::string_view names[] = {
        "itemsTitle", "itemsValue", "taxTitle",         "taxValue",
        "totalTitle", "totalValue", "deliveryFeeTitle", "deliveryFeeValue"};
};
template <>
struct Keys<PrintTarget> {
    static constexpr std::string_view names[] = {"role", "copies", "drawer", "beep"};
};
template <>
struct Keys<Customer> {
    static constexpr std::string_view names[] = {
        "fullName",          "phoneNumber",       "email",         "postCode",
        "floor",             "instructions",      "fullAddress",   "cityAndCountry",
        "customerInfoTitle", "addressBlockTitle", "fullNameTitle", "phoneNumberTitle",
        "emailTitle",        "cityAndCountryTitle", "postCodeTitle", "fullAddressTitle",
        "floorTitle",        "instructionsTitle"};
};

// Room that a list of a small message starts with: most lists of add-ons and options fit in 4,
// and most orders' lines in 32; a longer list grows, moving what it holds each time.
template <class Record>
constexpr std::size_t smallListCapacity = std::is_same_v<Record, OrderItem> ? 32 : 4;

// Reads one message. Every reading function answers false as soon as the text turns out not to
// be JSON; a value that breaks a rule is noted as a failure and reading goes on, since a text
// that is not JSON further on gives two absent parts rather than the failure.
class Reader {
public:
    // `countLists`: count each list's elements before reading them, so that a list is allocated
    // once and for all. It costs a second look at the list's tokens, which pays off in memory only
    // for large messages.
    explicit Reader(bool countLists) : countLists_(countLists) {}

    PrintMessage read(od::document& document);

private:
    // What `value` is; a scalar is also checked to be well-formed, and `token` is then its text.
    bool kindOf(od::value& value, Kind& kind, std::string_view& token);

    // The text of the string value whose token is `token`.
    bool stringText(od::value& value, std::string_view token, std::string& text);

    // The text of a field's key: its own bytes when it holds no escape, else unescaped into
    // `scratch_`.
    bool keyText(od::field& field, std::string_view& key);

    // Reads, and so checks, a value that nothing prints. Without recursion: its nesting is
    // bounded by the message's size, not by the stack.
    bool skip(od::value value);
    bool skipScalar(od::value& value, Kind kind, std::string_view token);

    // One record from the object `value`; `failure` gets its first failure in table order.
    template <class Record>
    bool readRecord(od::value& value, Record& record, std::optional<OrderParseError>& failure);

    // One key of a record, by its place in the record's table.
    bool readKey(OrderHeader& header, int key, od::value& value, KeyFailures& failures);
    bool readKey(OrderItemAddonOption& option, int key, od::value& value, KeyFailures& failures);
    bool readKey(OrderItemAddon& addon, int key, od::value& value, KeyFailures& failures);
    bool readKey(OrderItem& item, int key, od::value& value, KeyFailures& failures);
    bool readKey(OrderFooter& footer, int key, od::value& value, KeyFailures& failures);
    bool readKey(Order& order, int key, od::value& value, KeyFailures& failures);
    bool readKey(Customer& customer, int key, od::value& value, KeyFailures& failures);
    bool readKey(PrintTarget& target, int key, od::value& value, KeyFailures& failures);

    // The value rules, one function a kind of key. `name` is the key as a failure names it.
    bool text(od::value& value, std::string& text, std::string_view name, int key,
              KeyFailures& failures);
    bool optionalText(od::value& value, std::optional<std::string>& text, std::string_view name,
                      int key, KeyFailures& failures);
    bool integer(od::value& value, std::optional<std::int64_t>& number, std::string_view name,
                 int key, KeyFailures& failures);
    template <class Record>
    bool nestedRecord(od::value& value, Record& record, std::string_view name, int key,
                      KeyFailures& failures);
    // A list key: records from an array, anything else gives std::nullopt.
    template <class Record>
    bool list(od::value& value, std::optional<std::vector<Record>>& records, std::string_view name,
              int key, KeyFailures& failures);

    const bool countLists_;
    std::string scratch_;
    // Which of `header` and `footer` the order being read has seen.
    bool seenHeader_ = false;
    bool seenFooter_ = false;
};

// Inlined, as are the string's reads below: they run for every value, and a call each costs the
// reader a tenth of its time.
[[gnu::always_inline]] inline bool Reader::kindOf(od::value& value, Kind& kind,
                                                  std::string_view& token) {
    // A value's token runs up to the next structural character, blanks included; a container's
    // is its opening bracket.
    token = value.raw_json_token();
    while (!token.empty() && isBlank(token.back()))
        token.remove_suffix(1);
    if (token.empty())
        return false;
    switch (token.front()) {
        case '{':
            kind = Kind::object;
            return token.size() == 1;
        case '[':
            kind = Kind::array;
            return token.size() == 1;
        case '"':
            kind = Kind::string;
            return token.size() >= 2 && token.back() == '"';
        case 't':
            kind = Kind::trueValue;
            return token == "true";
        case 'f':
            kind = Kind::falseValue;
            return token == "false";
        case 'n':
            kind = Kind::null;
            return token == "null";
        default:
            kind = Kind::number;
            return isJsonNumber(token);
    }
}

// Whether `text` holds a backslash.
bool hasEscape(std::string_view text) {
    return std::memchr(text.data(), '\\', text.size()) != nullptr;
}

// Moves past a string value whose token has been read. A string must be passed explicitly: when
// simdjson skips one that a colon follows, it takes it for a key and skips what follows unchecked.
[[gnu::always_inline]] inline bool passString(od::value& value) {
    od::raw_json_string string;
    return !value.get_raw_json_string().get(string);
}

[[gnu::always_inline]] inline bool Reader::stringText(od::value& value, std::string_view token,
                                                      std::string& text) {
    const std::string_view content = token.substr(1, token.size() - 2);
    if (!hasEscape(content)) {
        // simdjson has checked the bytes (UTF-8, no raw control characters); nothing to decode.
        // Cleared and appended: a key given twice replaces its text, and append is the cheaper
        // copy (no overlap to allow for).
        text.clear();
        text.append(content);
        return passString(value);
    }
    std::string_view unescaped;
    if (!value.get_string().get(unescaped)) {
        text.assign(unescaped);
        return true;
    }
    return unescapeLoosely(content, text);
}

bool Reader::keyText(od::field& field, std::string_view& key) {
    const char* start = field.key().raw();
    const char* end = start;
    while (*end != '"' && *end != '\\')
        ++end;
    if (*end == '"') {
        key = std::string_view(start, static_cast<std::size_t>(end - start));
        return true;
    }
    std::string_view unescaped;
    if (!field.unescaped_key().get(unescaped)) {
        key = unescaped;
        return true;
    }
    // The key's bytes run to the first quote that no backslash escapes.
    while (*end != '"')
        end += *end == '\\' ? 2 : 1;
    if (!unescapeLoosely(std::string_view(start, static_cast<std::size_t>(end - start)), scratch_))
        return false;
    key = scratch_;
    return true;
}

bool Reader::skipScalar(od::value& value, Kind kind, std::string_view token) {
    if (kind != Kind::string)
        return true;
    if (!hasEscape(token))
        return passString(value);
    std::string_view unescaped;
    return !value.get_string().get(unescaped) ||
           unescapeLoosely(token.substr(1, token.size() - 2), scratch_);
}

bool Reader::skip(od::value value) {
    Kind kind;
    std::string_view token;
    if (!kindOf(value, kind, token))
        return false;
    if (kind != Kind::object && kind != Kind::array)
        return skipScalar(value, kind, token);

    // The containers open around the value being read, innermost last. An iterator moves on
    // (past the value it handed out, checking the comma or the closing bracket) only once that
    // value has been read to its end.
    struct Level {
        bool object;
        bool handedOut = false;
        od::array_iterator element{};
        od::object_iterator field{};
    };
    std::vector<Level> levels;
    const auto enter = [&](od::value& container, Kind containerKind) {
        Level level{containerKind == Kind::object};
        if (level.object) {
            od::object object;
            return !container.get_object().get(object) && !object.begin().get(level.field) &&
                   (levels.push_back(level), true);
        }
        od::array array;
        return !container.get_array().get(array) && !array.begin().get(level.element) &&
               (levels.push_back(level), true);
    };
    if (!enter(value, kind))
        return false;

    while (!levels.empty()) {
        Level& level = levels.back();
        od::value child;
        if (level.object) {
            if (level.handedOut)
                ++level.field;
            level.handedOut = true;
            // simdjson's iterators meet their end when the container is closed.
            if (!(level.field != level.field)) {
                levels.pop_back();
                continue;
            }
            od::field field;
            std::string_view key;
            if ((*level.field).get(field) || !keyText(field, key))
                return false;
            child = field.value();
        } else {
            if (level.handedOut)
                ++level.element;
            level.handedOut = true;
            if (!(level.element != level.element)) {
                levels.pop_back();
                continue;
            }
            if ((*level.element).get(child))
                return false;
        }
        if (!kindOf(child, kind, token))
            return false;
        if (kind == Kind::object || kind == Kind::array) {
            if (!enter(child, kind))
                return false;
        } else if (!skipScalar(child, kind, token)) {
            return false;
        }
    }
    return true;
}

bool Reader::text(od::value& value, std::string& text, std::string_view name, int key,
                  KeyFailures& failures) {
    Kind kind;
    std::string_view token;
    if (!kindOf(value, kind, token))
        return false;
    if (kind == Kind::string)
        return stringText(value, token, text);
    text.clear();
    if (kind == Kind::null)
        return true;
    failures.add(key, OrderParseError(std::string(name), "expected a string, got " + describe(kind)));
    return skip(value);
}

bool Reader::optionalText(od::value& value, std::optional<std::string>& text,
                          std::string_view name, int key, KeyFailures& failures) {
    Kind kind;
    std::string_view token;
    if (!kindOf(value, kind, token))
        return false;
    if (kind == Kind::string)
        return stringText(value, token, text.emplace());
    text.reset();
    if (kind == Kind::null)
        return true;
    failures.add(key, OrderParseError(std::string(name), "expected a string, got " + describe(kind)));
    return skip(value);
}

bool Reader::integer(od::value& value, std::optional<std::int64_t>& number, std::string_view name,
                     int key, KeyFailures& failures) {
    Kind kind;
    std::string_view token;
    if (!kindOf(value, kind, token))
        return false;
    number.reset();
    if (kind == Kind::null)
        return true;
    if (kind != Kind::number) {
        failures.add(key,
                     OrderParseError(std::string(name), "expected an integer, got " + describe(kind)));
        return skip(value);
    }
    if (isIntegerLiteral(token)) {
        std::int64_t parsed = 0;
        if (std::from_chars(token.data(), token.data() + token.size(), parsed).ec == std::errc()) {
            number = parsed;
        } else {
            failures.add(key, OrderParseError(std::string(name),
                                              "the integer " +
                                                  json_fields::shownLiteral(std::string(token)) +
                                                  " does not fit in 64 bits"));
        }
        return true;
    }
    if (overflowsDouble(token)) {
        failures.add(key, OrderParseError(std::string(name),
                                          "the number " +
                                              json_fields::shownLiteral(std::string(token)) +
                                              " is out of range"));
    } else {
        failures.add(key,
                     OrderParseError(std::string(name),
                                     "expected an integer, got a number with a fraction or an "
                                     "exponent"));
    }
    return true;
}

template <class Record>
bool Reader::nestedRecord(od::value& value, Record& record, std::string_view name, int key,
                          KeyFailures& failures) {
    Kind kind;
    std::string_view token;
    if (!kindOf(value, kind, token))
        return false;
    record = Record{};
    if (kind != Kind::object) {
        failures.add(key,
                     OrderParseError(std::string(name), "expected an object, got " + describe(kind)));
        return skip(value);
    }
    std::optional<OrderParseError> failure;
    if (!readRecord(value, record, failure))
        return false;
    if (failure)
        failures.add(key, failure->within(name));
    return true;
}

template <class Record>
bool Reader::list(od::value& value, std::optional<std::vector<Record>>& records,
                  std::string_view name, int key, KeyFailures& failures) {
    Kind kind;
    std::string_view token;
    if (!kindOf(value, kind, token))
        return false;
    records.reset();
    if (kind != Kind::array)
        return kind == Kind::object ? skip(value) : skipScalar(value, kind, token);

    od::array array;
    if (value.get_array().get(array))
        return false;
    auto& list = records.emplace();
    std::size_t count = smallListCapacity<Record>;
    if (countLists_ && array.count_elements().get(count))
        return false;
    list.reserve(count);
    std::size_t index = 0;
    bool failed = false;
    for (auto elementResult : array) {
        od::value element;
        if (std::move(elementResult).get(element))
            return false;
        if (failed) {
            // The first failure is the list's; the rest is only checked.
            if (!skip(element))
                return false;
            continue;
        }
        if (!kindOf(element, kind, token))
            return false;
        const auto step = [&] { return std::string(name) + "[" + std::to_string(index) + "]"; };
        if (kind != Kind::object) {
            failures.add(key, OrderParseError(step(), "expected an object, got " + describe(kind)));
            failed = true;
            if (!skip(element))
                return false;
            continue;
        }
        std::optional<OrderParseError> failure;
        if (!readRecord(element, list.emplace_back(), failure))
            return false;
        if (failure) {
            failures.add(key, failure->within(step()));
            failed = true;
        }
        ++index;
    }
    return true;
}

template <class Record>
bool Reader::readRecord(od::value& value, Record& record, std::optional<OrderParseError>& failure) {
    od::object object;
    if (value.get_object().get(object))
        return false;
    KeyFailures failures;
    int next = 0;  // where the next key is looked for first: keys mostly come in table order
    for (auto fieldResult : object) {
        // The field is used where simdjson made it: a copy costs more than the rest of a key.
        if (fieldResult.error())
            return false;
        od::field& field = fieldResult.value_unsafe();
        int index = rawKeyIndex(Keys<Record>::names, field.key().raw(), next);
        if (index < 0) {
            // An unknown key, or one written with escapes: its text decides.
            std::string_view key;
            if (!keyText(field, key))
                return false;
            index = keyIndex(Keys<Record>::names, key);
        }
        next = index + 1;
        if (index < 0) {
            if (!skip(field.value()))
                return false;
            continue;
        }
        failures.forget(index);
        if (!readKey(record, index, field.value(), failures))
            return false;
    }
    if constexpr (std::is_same_v<Record, Order>) {
        if (!seenHeader_)
            failures.add(0, OrderParseError("header", "expected an object, but it is missing"));
        if (!seenFooter_)
            failures.add(2, OrderParseError("footer", "expected an object, but it is missing"));
    }
    failure = failures.first();
    return true;
}

bool Reader::readKey(OrderHeader& header, int key, od::value& value, KeyFailures& failures) {
    const std::string_view name = Keys<OrderHeader>::names[key];
    std::string* texts[] = {&header.businessName, nullptr,           &header.receiptTitle,
                            &header.dateTitle,    &header.dateValue, &header.tableTitle,
                            &header.tableValue,   &header.orderNoTitle, &header.orderNoValue};
    if (key == 1)
        return optionalText(value, header.businessLogo, name, key, failures);
    return text(value, *texts[key], name, key, failures);
}

bool Reader::readKey(OrderItemAddonOption& option, int key, od::value& value,
                     KeyFailures& failures) {
    std::string* texts[] = {&option.optionTitle, &option.quantity, &option.singlePrice,
                            &option.totalPrice};
    return text(value, *texts[key], Keys<OrderItemAddonOption>::names[key], key, failures);
}

bool Reader::readKey(OrderItemAddon& addon, int key, od::value& value, KeyFailures& failures) {
    const std::string_view name = Keys<OrderItemAddon>::names[key];
    if (key == 0)
        return text(value, addon.addonTitle, name, key, failures);
    std::optional<std::vector<OrderItemAddonOption>> options;
    if (!list(value, options, name, key, failures))
        return false;
    addon.options = options ? std::move(*options) : std::vector<OrderItemAddonOption>{};
    return true;
}

bool Reader::readKey(OrderItem& item, int key, od::value& value, KeyFailures& failures) {
    const std::string_view name = Keys<OrderItem>::names[key];
    switch (key) {
        case 4:
            return optionalText(value, item.variantTitle, name, key, failures);
        case 5:
            return list(value, item.addons, name, key, failures);
        case 6:
            return optionalText(value, item.note, name, key, failures);
        default:
            break;
    }
    std::string* texts[] = {&item.name, &item.quantity, &item.singlePrice, &item.totalPrice};
    return text(value, *texts[key], name, key, failures);
}

bool Reader::readKey(OrderFooter& footer, int key, od::value& value, KeyFailures& failures) {
    const std::string_view name = Keys<OrderFooter>::names[key];
    switch (key) {
        case 6:
            return optionalText(value, footer.deliveryFeeTitle, name, key, failures);
        case 7:
            return optionalText(value, footer.deliveryFeeValue, name, key, failures);
        default:
            break;
    }
    std::string* texts[] = {&footer.itemsTitle, &footer.itemsValue, &footer.taxTitle,
                            &footer.taxValue,   &footer.totalTitle, &footer.totalValue};
    return text(value, *texts[key], name, key, failures);
}

bool Reader::readKey(Order& order, int key, od::value& value, KeyFailures& failures) {
    const std::string_view name = Keys<Order>::names[key];
    if (key == 0) {
        seenHeader_ = true;
        return nestedRecord(value, order.header, name, key, failures);
    }
    if (key == 2) {
        seenFooter_ = true;
        return nestedRecord(value, order.footer, name, key, failures);
    }
    if (key == 3)
        return optionalText(value, order.qrCode, name, key, failures);
    std::optional<std::vector<OrderItem>> items;
    if (!list(value, items, name, key, failures))
        return false;
    order.items = items ? std::move(*items) : std::vector<OrderItem>{};
    return true;
}

bool Reader::readKey(Customer& customer, int key, od::value& value, KeyFailures& failures) {
    const std::string_view name = Keys<Customer>::names[key];
    switch (key) {
        case 3:
            return optionalText(value, customer.postCode, name, key, failures);
        case 4:
            return integer(value, customer.floor, name, key, failures);
        case 5:
            return optionalText(value, customer.instructions, name, key, failures);
        default:
            break;
    }
    std::string* texts[] = {&customer.fullName,          &customer.phoneNumber,
                            &customer.email,             nullptr,
                            nullptr,                     nullptr,
                            &customer.fullAddress,       &customer.cityAndCountry,
                            &customer.customerInfoTitle, &customer.addressBlockTitle,
                            &customer.fullNameTitle,     &customer.phoneNumberTitle,
                            &customer.emailTitle,        &customer.cityAndCountryTitle,
                            &customer.postCodeTitle,     &customer.fullAddressTitle,
                            &customer.floorTitle,        &customer.instructionsTitle};
    return text(value, *texts[key], name, key, failures);
}

bool Reader::readKey(PrintTarget& target, int key, od::value& value, KeyFailures& failures) {
    const std::string_view name = Keys<PrintTarget>::names[key];
    if (key == 0) {
        std::optional<std::string> role;
        target.role = defaultRole;
        if (!optionalText(value, role, name, key, failures))
            return false;
        if (role && !isValidRoleName(*role)) {
            failures.add(key, OrderParseError(std::string(name),
                                              "\"" + json_fields::shownLiteral(*role) +
                                                  "\" is not a role name (lower-case letters, "
                                                  "digits, - and _)"));
        } else if (role) {
            target.role = std::move(*role);
        }
        return true;
    }
    if (key == 2) {
        Kind kind;
        std::string_view token;
        if (!kindOf(value, kind, token))
            return false;
        target.drawer = kind == Kind::trueValue;
        if (kind == Kind::trueValue || kind == Kind::falseValue || kind == Kind::null)
            return true;
        failures.add(key, OrderParseError(std::string(name),
                                          "expected true or false, got " + describe(kind)));
        return skip(value);
    }
    // copies and beep: a count within bounds.
    const int most = key == 1 ? maxCopies : maxBeeps;
    int& count = key == 1 ? target.copies : target.beep;
    std::optional<std::int64_t> number;
    count = key == 1 ? 1 : 0;
    if (!integer(value, number, name, key, failures))
        return false;
    if (number && (*number < 1 || *number > most)) {
        failures.add(key,
                     OrderParseError(std::string(name), "expected 1 to " + std::to_string(most) +
                                                            ", got " + std::to_string(*number)));
    } else if (number) {
        count = static_cast<int>(*number);
    }
    return true;
}

PrintMessage Reader::read(od::document& document) {
    od::json_type type;
    od::object root;
    if (document.type().get(type) || type != od::json_type::object ||
        document.get_object().get(root))
        return {};

    // A part given twice is read twice, and the later one counts.
    std::optional<Order> order;
    std::optional<Customer> customer;
    PrintTarget target;
    std::optional<OrderParseError> orderFailure;
    std::optional<OrderParseError> customerFailure;
    std::optional<OrderParseError> printerFailure;
    for (auto fieldResult : root) {
        od::field field;
        std::string_view key;
        if (std::move(fieldResult).get(field) || !keyText(field, key))
            return {};
        od::value& value = field.value();
        Kind kind;
        std::string_view token;
        bool read = true;
        if (key == "receiptData") {
            order.reset();
            orderFailure.reset();
            if (!kindOf(value, kind, token))
                return {};
            if (kind == Kind::object) {
                seenHeader_ = seenFooter_ = false;
                read = readRecord(value, order.emplace(), orderFailure);
            } else {
                read = skip(value);
            }
        } else if (key == "customerData") {
            customer.reset();
            customerFailure.reset();
            if (!kindOf(value, kind, token))
                return {};
            read = kind == Kind::object ? readRecord(value, customer.emplace(), customerFailure)
                                        : skip(value);
        } else if (key == "printer") {
            target = PrintTarget{};
            printerFailure.reset();
            if (!kindOf(value, kind, token))
                return {};
            if (kind == Kind::object) {
                read = readRecord(value, target, printerFailure);
                if (printerFailure)
                    printerFailure = printerFailure->within("printer");
            } else {
                if (kind != Kind::null)
                    printerFailure.emplace("printer", "expected an object, got " + describe(kind));
                read = skip(value);
            }
        } else {
            read = skip(value);
        }
        if (!read)
            return {};
    }
    // Whatever follows the top object makes the text something other than JSON.
    if (document.current_location().error() != simdjson::OUT_OF_BOUNDS)
        return {};

    // The parts fail in reading order: the order, the customer, the printer.
    for (auto* failure : {&orderFailure, &customerFailure, &printerFailure}) {
        if (*failure)
            throw std::move(**failure);
    }
    return {std::move(customer), std::move(order), std::move(target)};
}

// Messages up to this size share one parser and buffer per thread; a larger one gets its own,
// so that a rare large message does not keep its memory for the rest of the process.
constexpr std::size_t sharedBufferSize = 64 * 1024;

}  // namespace

// A large message's parser has been freed: its index (some bytes per message byte) goes back
// to the system before the receipt is composed, rather than staying in the heap where the
// receipt's buffer, being larger, cannot reuse it.
void releaseLargeParser() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

PrintMessage readPrintMessage(std::string_view message) {
    struct Scratch {
        od::parser parser;
        std::unique_ptr<char[]> text;
    };
    thread_local Scratch shared;
    std::unique_ptr<Scratch> own;
    Scratch& scratch = message.size() <= sharedBufferSize
                           ? shared
                           : *(own = std::make_unique<Scratch>());
    const std::size_t capacity =
        message.size() <= sharedBufferSize ? sharedBufferSize : message.size();
    if (!scratch.text) {
        scratch.text.reset(new char[capacity + simdjson::SIMDJSON_PADDING]);
        if (scratch.parser.allocate(capacity))
            throw std::bad_alloc();
    }
    // simdjson reads up to SIMDJSON_PADDING bytes past the text's end.
    std::memcpy(scratch.text.get(), message.data(), message.size());
    std::memset(scratch.text.get() + message.size(), ' ', simdjson::SIMDJSON_PADDING);

    od::document document;
    if (scratch.parser
            .iterate(scratch.text.get(), message.size(), message.size() + simdjson::SIMDJSON_PADDING)
            .get(document))
        return {};
    Reader reader(message.size() > sharedBufferSize);
    if (!own)
        return reader.read(document);
    PrintMessage parsed = reader.read(document);
    own.reset();
    releaseLargeParser();
    return parsed;
}

PrintMessage readPrintMessage(const std::string& message) {
    // A small message is copied into the shared buffer anyway; a large one is read in place when
    // it can be, so that it is not held twice. simdjson only looks at the spare bytes, which may
    // hold anything.
    if (message.size() <= sharedBufferSize ||
        message.capacity() - message.size() < simdjson::SIMDJSON_PADDING)
        return readPrintMessage(std::string_view(message));
    PrintMessage parsed;
    {
        od::parser parser;
        od::document document;
        if (parser.iterate(message.data(), message.size(), message.capacity()).get(document))
            return {};
        Reader reader(true);
        parsed = reader.read(document);
    }
    releaseLargeParser();
    return parsed;
}

}  // namespace printchannel
