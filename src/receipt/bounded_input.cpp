#include "receipt/bounded_input.h"

#include <algorithm>
#include <istream>

namespace printchannel {

std::optional<std::string> readAtMost(std::istream& in, std::size_t limit) {
    std::string text;
    char chunk[64 * 1024];
    while (in) {
        // One byte past the limit tells a full input from a longer one.
        const std::size_t room = limit + 1 - text.size();
        in.read(chunk, static_cast<std::streamsize>(std::min(room, sizeof chunk)));
        text.append(chunk, static_cast<std::size_t>(in.gcount()));
        if (text.size() > limit)
            return std::nullopt;
    }
    if (text.capacity() - text.size() < inputSpareBytes)
        text.reserve(text.size() + inputSpareBytes);
    return text;
}

std::string inputTooLongText(std::size_t limit) {
    return "The print message is too long: more than " + std::to_string(limit) +
           " bytes, at most " + std::to_string(limit) + " are accepted.";
}

}  // namespace printchannel
