#pragma once

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>

#include "receipt/message_json.h"

namespace printchannel {

// Reads `in` to its end, but never more than `limit` bytes: std::nullopt when there is more, so
// an endless pipe or a device such as /dev/zero ends there as well. A stream that fails to read
// (badbit) gives what it delivered until then; the caller checks in.bad(). The text keeps
// inputSpareBytes of spare capacity, so that the message reader can read a large one in place.
inline constexpr std::size_t inputSpareBytes = 64;
std::optional<std::string> readAtMost(std::istream& in, std::size_t limit = maxMessageSize);

// What the tools say of an input longer than `limit`.
std::string inputTooLongText(std::size_t limit = maxMessageSize);

}  // namespace printchannel
