#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace printchannel {

// The role of a message that names none, and of the terminal's main printer.
inline constexpr const char* defaultRole = "receipt";

// Most copies one message may ask for; a page stuck in a loop must not empty the paper roll.
inline constexpr int maxCopies = 10;

// Role names: one or more lower-case letters, digits, '-' and '_' (they are keys of the settings
// file and words of the log, so nothing that needs quoting).
bool isValidRoleName(std::string_view name);

// Where a message asks to be printed and how often, and what the printer does after the
// receipt: the optional "printer" object of a print message, {"role": "kitchen", "copies": 2,
// "drawer": true, "beep": 3}.
struct PrintTarget {
    std::string role = defaultRole;
    int copies = 1;
    bool drawer = false;  // open the cash drawer after the receipt
    int beep = 0;         // sound the buzzer this many times (1..maxBeeps) after it; 0: none

    // Reads the "printer" value of a message; throws OrderParseError naming the field
    // ("printer.copies: ...") when it breaks a rule. null reads as the defaults.
    static PrintTarget fromJson(const nlohmann::json& value);

    bool operator==(const PrintTarget&) const = default;
};

}  // namespace printchannel
