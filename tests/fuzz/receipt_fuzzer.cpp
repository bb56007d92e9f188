// Any text as a print message: parsing may refuse it only with OrderParseError (or MessageTooLong),
// and whatever parses composes into a whole receipt on every built-in printer profile (or is
// refused as longer than 10 m of paper) and survives a toJson round trip.
// The same bytes as a name from outside: shown without a control or bidi character left in it.
// The one-pass reader and the tree reader agree on every text: the same records and printer or
// the same failure text, except that the tree reader does not read texts nested deeper than its
// bound.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "names/visible_name.h"
#include "receipt/esc_pos_writer.h"
#include "receipt/message_json.h"
#include "receipt/order_parser.h"
#include "receipt/print_message_reader.h"
#include "receipt/printer_profile.h"
#include "receipt/receipt_builder.h"

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// How deep the text's brackets nest outside its strings (for a text that is JSON).
std::size_t nesting(std::string_view text) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

#ifdef PRINTCHANNEL_HAS_SIMDJSON
struct Outcome {
    std::optional<printchannel::Customer> customer;
    std::optional<printchannel::Order> order;
    printchannel::PrintTarget target;
    std::optional<std::string> failure;

    bool operator==(const Outcome&) const = default;
};

Outcome outcome(printchannel::PrintMessage (*read)(std::string_view), std::string_view message) {
    try {
        auto parsed = read(message);
        return {std::move(parsed.customer), std::move(parsed.order), std::move(parsed.target),
                std::nullopt};
    } catch (const printchannel::OrderParseError& error) {
        return {{}, {}, {}, error.what()};
    }
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view message(reinterpret_cast<const char*>(data), size);
    const std::string shown = printchannel::visibleName(message);
    for (const char c : shown) {
        check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    }
    check(shown.find("\u202E") == std::string::npos && shown.find("\u200B") == std::string::npos);

#ifdef PRINTCHANNEL_HAS_SIMDJSON
    // nlohmann takes a NUL byte for the end of the text and ignores what follows it; the one-pass
    // reader holds such a text, which is not JSON, for what it is.
    const bool deeperThanBound = nesting(message) > printchannel::maxMessageDepth;
    const bool holdsNul = message.find('\0') != std::string_view::npos;
    if (!deeperThanBound && !holdsNul) {
        check(outcome(printchannel::readPrintMessage, message) ==
              outcome(printchannel::readPrintMessageTree, message));
    }
#endif

    printchannel::ParsedMessage parsed;
    try {
        parsed = printchannel::parseOrderFromJsMessage(message);
    } catch (const printchannel::OrderParseError&) {
        return 0;
    } catch (const printchannel::MessageTooLong&) {
        return 0;
    }
    const auto& [customer, order] = parsed;

    for (const auto& profile : printchannel::PrinterProfiles::builtIn().all()) {
        printchannel::ReceiptBytes receipt;
        try {
            receipt = printchannel::buildReceipt(customer, order, profile);
        } catch (const printchannel::ReceiptTooLong&) {
            continue;  // more than 10 m of paper: refused, and that is all
        } catch (const printchannel::PicturesTooLarge&) {
            continue;  // more than 2 MB of pictures: the same
        }
        // The shortest receipt: a code table, a feed and the cut.
        check(receipt.size() >= 10);
        const auto endsWith = [&](std::initializer_list<std::uint8_t> end) {
            return std::equal(end.begin(), end.end(), receipt.end() - static_cast<long>(end.size()));
        };
        switch (profile.language()) {
            case printchannel::PrinterLanguage::escPos:
                // ESC t first, GS V 0 last.
                check(receipt.size() >= 14);
                check(receipt[0] == 0x1B && receipt[1] == 0x74);
                check(endsWith({0x1D, 0x56, 0x30}));
                break;
            case printchannel::PrinterLanguage::starLine:
                // ESC GS t first, ESC d 2 last.
                check(receipt[0] == 0x1B && receipt[1] == 0x1D && receipt[2] == 0x74);
                check(endsWith({0x1B, 0x64, 0x02}));
                break;
            case printchannel::PrinterLanguage::starRaster:
                // ESC * r A first; ESC FF EOT and ESC * r B last.
                check(receipt[0] == 0x1B && receipt[1] == 0x2A && receipt[3] == 0x41);
                check(endsWith({0x1B, 0x0C, 0x04, 0x1B, 0x2A, 0x72, 0x42}));
                break;
        }
    }

    if (order) {
        check(printchannel::Order::fromJson(order->toJson()) == *order);
    }
    if (customer) {
        check(printchannel::Customer::fromJson(customer->toJson()) == *customer);
    }
    return 0;
}
