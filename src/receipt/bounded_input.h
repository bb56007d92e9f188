#pragma once

#include <cstddef>
#include <filesystem>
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

// A file read whole, or why it was not: "it is a folder", "it is not a regular file (a device, a
// FIFO or a socket)", "it is longer than N bytes", or the system's reason.
struct FileText {
    std::optional<std::string> text;
    std::string failure;  // when there is no text
};

// The regular file `file` whole, at most `limit` bytes. Anything but a regular file is refused
// before it is opened for reading, so that a FIFO that nobody writes into, or a device without
// end, holds up nothing; a file that turns into one meanwhile is refused all the same.
FileText readRegularFile(const std::filesystem::path& file, std::size_t limit = maxMessageSize);

}  // namespace printchannel
