/*
 * Builds the user-facing text for a posted web message that is not a string, turning the page's
 * type word into a phrase.
 */
#include "bridge/web_message_failure.h"

#include <array>
#include <utility>

namespace printchannel {

std::string notTextMessageFailure(std::string_view kind) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kWords{{
        {"object", "an object"},
        {"array", "an array"},
        {"number", "a number"},
        {"bigint", "a number"},
        {"null", "null"},
        {"true", "true"},
        {"false", "false"},
        {"undefined", "nothing (undefined)"},
        {"function", "a function"},
    }};
    std::string_view words = "a value that is not a text";
    // An unlisted word keeps the default phrase, so "symbol" yields "…the page posted a value that
    // is not a text."
    for (const auto& [known, said] : kWords) {
        if (kind == known)
            words = said;
    }
    std::string text = "The print message must be a JSON text; the page posted ";
    text += words;
    text += '.';
    return text;
}

}  // namespace printchannel
