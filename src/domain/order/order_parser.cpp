#include "domain/order/order_parser.h"

#include <nlohmann/json.hpp>

namespace printchannel {

namespace {

using Json = nlohmann::json;

bool isIntegerLexeme(const std::string& lexeme) {
    std::size_t i = (!lexeme.empty() && lexeme.front() == '-') ? 1 : 0;
    if (i == lexeme.size()) {
        return false;
    }
    for (; i < lexeme.size(); ++i) {
        if (lexeme[i] < '0' || lexeme[i] > '9') {
            return false;
        }
    }
    return true;
}

// Builds the document like nlohmann's own DOM builder, with two differences: nesting deeper than
// maxMessageDepth stops the parse (a hostile message must not exhaust the stack of whoever walks
// the tree), and an integer literal too large for 64 bits, which the lexer would turn into a
// double, is kept as a binary value holding its digits so that the floor rule can report it.
class BoundedDomBuilder {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    explicit BoundedDomBuilder(Json& root) : dom_(root, false) {}

    bool null() { return dom_.null(); }
    bool boolean(bool value) { return dom_.boolean(value); }
    bool number_integer(number_integer_t value) { return dom_.number_integer(value); }
    bool number_unsigned(number_unsigned_t value) { return dom_.number_unsigned(value); }
    bool number_float(number_float_t value, const string_t& lexeme) {
        if (isIntegerLexeme(lexeme)) {
            binary_t digits(std::vector<std::uint8_t>(lexeme.begin(), lexeme.end()));
            return dom_.binary(digits);
        }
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

    nlohmann::detail::json_sax_dom_parser<Json> dom_;
    std::size_t depth_ = 0;
    bool tooDeep_ = false;
};

}  // namespace

ParsedMessage parseOrderFromJsMessage(std::string_view message) {
    Json document;
    BoundedDomBuilder builder(document);
    const bool parsed = Json::sax_parse(message.begin(), message.end(), &builder);
    if (!parsed || builder.failed() || !document.is_object()) {
        return {};
    }

    std::optional<Order> order;
    if (const auto it = document.find("receiptData"); it != document.end() && it->is_object()) {
        order = Order::fromJson(*it);
    }
    std::optional<Customer> customer;
    if (const auto it = document.find("customerData"); it != document.end() && it->is_object()) {
        customer = Customer::fromJson(*it);
    }
    return {std::move(customer), std::move(order)};
}

}  // namespace printchannel
