#pragma once

#include <cstdint>
#include <vector>

namespace printchannel {

// One complete receipt: ESC/POS commands and code page 866 text, ready for the printer.
using ReceiptBytes = std::vector<std::uint8_t>;

}  // namespace printchannel
