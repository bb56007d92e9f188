/*
 * Checks role names and reads a print message's optional "printer" object into a PrintTarget.
 * Reading starts from the struct's defaults and overwrites only the members the object holds. A
 * broken rule throws OrderParseError; errors thrown inside the try are rethrown through
 * within("printer"), so a bad copies value reads as a printer.copies error.
 */
#include "receipt/print_target.h"

#include <nlohmann/json.hpp>

#include "receipt/json_fields.h"
#include "receipt/order_parse_error.h"
#include "receipt/printer_signals.h"

namespace printchannel {

bool isValidRoleName(std::string_view name) {
    if (name.empty())
        return false;
    for (const char c : name) {
        // Only ASCII lower-case letters, digits, '-' and '_' pass; "Kitchen" fails at 'K', and
        // every byte of a UTF-8 letter such as "ü" fails too.
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!allowed)
            return false;
    }
    return true;
}

PrintTarget PrintTarget::fromJson(const nlohmann::json& value) {
    PrintTarget target;
    if (value.is_null())
        return target;
    if (!value.is_object())
        throw OrderParseError("printer", "expected an object, got " + json_fields::describe(value));

    try {
        if (const auto role = json_fields::optionalText(value, "role")) {
            if (!isValidRoleName(*role))
                throw OrderParseError("role", "\"" + json_fields::shownLiteral(*role) +
                                                  "\" is not a role name (lower-case letters, "
                                                  "digits, - and _)");
            target.role = *role;
        }
        if (const auto copies = json_fields::integer(value, "copies")) {
            // The range is checked on the full integer before the cast to int, so a huge value is
            // refused rather than wrapped; 0 and 11 both throw.
            if (*copies < 1 || *copies > maxCopies)
                throw OrderParseError("copies", "expected 1 to " + std::to_string(maxCopies) +
                                                    ", got " + std::to_string(*copies));
            target.copies = static_cast<int>(*copies);
        }
        if (const json_fields::Json* drawer = json_fields::find(value, "drawer")) {
            if (!drawer->is_boolean())
                throw OrderParseError(
                    "drawer", "expected true or false, got " + json_fields::describe(*drawer));
            target.drawer = drawer->get<bool>();
        }
        if (const auto beep = json_fields::integer(value, "beep")) {
            if (*beep < 1 || *beep > maxBeeps)
                throw OrderParseError("beep", "expected 1 to " + std::to_string(maxBeeps) +
                                                  ", got " + std::to_string(*beep));
            target.beep = static_cast<int>(*beep);
        }
    } catch (const OrderParseError& error) {
        throw error.within("printer");
    }
    return target;
}

}  // namespace printchannel
