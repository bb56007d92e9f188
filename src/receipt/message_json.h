#pragma once

// Decoding of a print message's JSON text, shared by the print path and the web view's bridge so
// that both read the same documents the same way.

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace printchannel {

// Nesting deeper than this is treated as a message that is not JSON: whoever walks the tree
// (recursively) must not run out of stack.
inline constexpr std::size_t maxMessageDepth = 512;

// A print message longer than this (in bytes of UTF-8) is refused before it is decoded. A large
// delivery is about 10 KB; this leaves ample room while keeping a hostile page from holding the UI.
inline constexpr std::size_t maxMessageSize = 4 * 1024 * 1024;

// Decodes `text` into `document`. False when it is not JSON or nests deeper than maxMessageDepth.
// Two things that nlohmann would refuse are read instead:
// - a lone surrogate escape in a string ("\ud83d", what JSON.stringify writes for half an emoji)
//   reads as U+FFFD;
// - a number that does not fit a double, and an integer literal that does not fit 64 bits, is kept
//   as a binary value holding its literal (JSON text never yields a binary value otherwise), so
//   that it stays a number and readers can name it (see numberLiteral).
template <class Json>
bool readMessageJson(std::string_view text, Json& document);

extern template bool readMessageJson(std::string_view, nlohmann::json&);
extern template bool readMessageJson(std::string_view, nlohmann::ordered_json&);

// The literal of a number that readMessageJson kept as a binary value.
template <class Json>
std::string numberLiteral(const Json& value) {
    const auto& bytes = value.get_binary();
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace printchannel
