#include "receipt/message_json.h"

#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "receipt/json_escapes.h"

namespace printchannel {

namespace {

// A number literal that overflows a double, and where it stands among the document's numbers.
struct Overflow {
    std::size_t numberIndex;
    std::string literal;
};

// The text that nlohmann reads: lone surrogate escapes become "\uFFFD" and numbers that overflow
// a double become "0", remembered in `overflows` so that the builder can put the literal back.
struct PreparedText {
    std::string text;
    bool changed = false;
    std::vector<Overflow> overflows;
};

using namespace json_escapes;

bool isNumberCharacter(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// Asks nlohmann's own lexer whether `literal` is exactly one number that it refuses only because
// the number overflows a double.
struct OverflowProbe {
    std::string_view literal;
    bool overflows = false;

    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(nlohmann::json::number_integer_t) { return true; }
    bool number_unsigned(nlohmann::json::number_unsigned_t) { return true; }
    bool number_float(nlohmann::json::number_float_t, const std::string&) { return true; }
    bool string(std::string&) { return true; }
    bool binary(nlohmann::json::binary_t&) { return true; }
    bool start_object(std::size_t) { return true; }
    bool key(std::string&) { return true; }
    bool end_object() { return true; }
    bool start_array(std::size_t) { return true; }
    bool end_array() { return true; }
    template <class Exception>
    bool parse_error(std::size_t, const std::string& token, const Exception&) {
        overflows = std::is_same_v<Exception, nlohmann::json::out_of_range> && token == literal;
        return false;
    }
};

bool overflowsDouble(std::string_view literal) {
    // Without an exponent it takes over 300 digits to leave a double's range.
    if (literal.find_first_of("eE") == std::string_view::npos && literal.size() <= 300)
        return false;
    OverflowProbe probe{literal};
    nlohmann::json::sax_parse(literal.begin(), literal.end(), &probe);
    return probe.overflows;
}

PreparedText prepare(std::string_view text) {
    PreparedText prepared;
    std::size_t copied = 0;
    const auto replace = [&](std::size_t from, std::size_t to, std::string_view with) {
        prepared.text.append(text.substr(copied, from - copied));
        prepared.text.append(with);
        copied = to;
        prepared.changed = true;
    };

    // Only string boundaries and number literals are told apart; the rest is nlohmann's to judge.
    bool inString = false;
    std::size_t numberIndex = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (inString) {
            if (c == '"') {
                inString = false;
                ++i;
            } else if (c != '\\') {
                ++i;
            } else if (i + 1 < text.size() && text[i + 1] == 'u') {
                const int unit = codeUnitAt(text, i + 2);
                const bool pairStarts = isHighSurrogate(unit) && i + 7 < text.size() &&
                                        text[i + 6] == '\\' && text[i + 7] == 'u' &&
                                        isLowSurrogate(codeUnitAt(text, i + 8));
                if (pairStarts) {
                    i += 12;
                } else {
                    if (isHighSurrogate(unit) || isLowSurrogate(unit))
                        replace(i, i + 6, "\\uFFFD");
                    i += 6;
                }
            } else {
                i += 2;  // any other escape
            }
        } else if (c == '"') {
            inString = true;
            ++i;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            std::size_t end = i + 1;
            while (end < text.size() && isNumberCharacter(text[end]))
                ++end;
            const std::string_view literal = text.substr(i, end - i);
            if (overflowsDouble(literal)) {
                prepared.overflows.push_back({numberIndex, std::string(literal)});
                replace(i, end, "0");
            }
            ++numberIndex;
            i = end;
        } else {
            ++i;
        }
    }
    if (prepared.changed)
        prepared.text.append(text.substr(copied));
    return prepared;
}

bool isIntegerLiteral(const std::string& literal) {
    std::size_t i = (!literal.empty() && literal.front() == '-') ? 1 : 0;
    if (i == literal.size())
        return false;
    for (; i < literal.size(); ++i) {
        if (literal[i] < '0' || literal[i] > '9')
            return false;
    }
    return true;
}

// Builds the document like nlohmann's own DOM builder, except that nesting deeper than
// maxMessageDepth stops the parse and that numbers out of range are kept as their literals.
template <class Json>
class BoundedDomBuilder {
public:
    using number_integer_t = typename Json::number_integer_t;
    using number_unsigned_t = typename Json::number_unsigned_t;
    using number_float_t = typename Json::number_float_t;
    using string_t = typename Json::string_t;
    using binary_t = typename Json::binary_t;

    BoundedDomBuilder(Json& root, const std::vector<Overflow>& overflows)
        : dom_(root, false), overflows_(overflows) {}

    bool null() { return dom_.null(); }
    bool boolean(bool value) { return dom_.boolean(value); }
    bool number_integer(number_integer_t value) {
        return isStandIn() ? literal(takeOverflow()) : dom_.number_integer(value);
    }
    bool number_unsigned(number_unsigned_t value) {
        return isStandIn() ? literal(takeOverflow()) : dom_.number_unsigned(value);
    }
    bool number_float(number_float_t value, const string_t& lexeme) {
        if (isStandIn())
            return literal(takeOverflow());
        // An integer beyond 64 bits, which the lexer turned into a double.
        if (isIntegerLiteral(lexeme))
            return literal(lexeme);
        return dom_.number_float(value, lexeme);
    }
    bool string(string_t& value) { return dom_.string(value); }
    bool binary(binary_t& value) { return dom_.binary(value); }
    bool start_object(std::size_t size) { return enter() && dom_.start_object(size); }
    bool key(string_t& value) { return dom_.key(value); }
    bool end_object() {
        --depth_;
        return dom_.end_object();
    }
    bool start_array(std::size_t size) { return enter() && dom_.start_array(size); }
    bool end_array() {
        --depth_;
        return dom_.end_array();
    }
    template <class Exception>
    bool parse_error(std::size_t position, const std::string& token, const Exception& error) {
        return dom_.parse_error(position, token, error);
    }

    bool failed() const { return tooDeep_ || dom_.is_errored(); }

private:
    bool enter() {
        if (++depth_ > maxMessageDepth) {
            tooDeep_ = true;
            return false;
        }
        return true;
    }

    // Counts every number; true for the one that stands in for the next overflowing literal.
    bool isStandIn() {
        const bool standIn =
            next_ < overflows_.size() && overflows_[next_].numberIndex == numbersSeen_;
        ++numbersSeen_;
        return standIn;
    }

    const std::string& takeOverflow() { return overflows_[next_++].literal; }

    bool literal(const std::string& text) {
        binary_t bytes(std::vector<std::uint8_t>(text.begin(), text.end()));
        return dom_.binary(bytes);
    }

    nlohmann::detail::json_sax_dom_parser<Json> dom_;
    const std::vector<Overflow>& overflows_;
    std::size_t next_ = 0;
    std::size_t numbersSeen_ = 0;
    std::size_t depth_ = 0;
    bool tooDeep_ = false;
};

}  // namespace

template <class Json>
bool readMessageJson(std::string_view text, Json& document) {
    const PreparedText prepared = prepare(text);
    const std::string_view input = prepared.changed ? std::string_view(prepared.text) : text;
    BoundedDomBuilder<Json> builder(document, prepared.overflows);
    const bool parsed = Json::sax_parse(input.begin(), input.end(), &builder);
    return parsed && !builder.failed();
}

template bool readMessageJson(std::string_view, nlohmann::json&);
template bool readMessageJson(std::string_view, nlohmann::ordered_json&);

}  // namespace printchannel
