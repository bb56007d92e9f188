#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace printchannel {

// From byte `at` of an encoded text on, its bytes are characters of code table `number` (ESC t n).
struct CodeTableSwitch {
    std::size_t at;
    std::uint8_t number;

    bool operator==(const CodeTableSwitch&) const = default;
};

// A text as printer bytes. A text of the receipt's one code table has no switches; a text whose
// characters come from several tables names, for each run of bytes, the table they need. Bytes
// before the first switch are ASCII, the same in every table.
struct EncodedText {
    std::vector<std::uint8_t> bytes;
    std::vector<CodeTableSwitch> switches;

    void clear() {
        bytes.clear();
        switches.clear();
    }
};

}  // namespace printchannel
