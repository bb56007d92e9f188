#pragma once

// The readers behind parsePrintMessage. Both apply the same rules to the same texts; neither
// checks the message's size bound, which parsePrintMessage does first.

#include <string>
#include <string_view>

#include "receipt/order_parser.h"

namespace printchannel {

// One pass over the text straight into the records (simdjson On-Demand), with no bound on how
// deep the parts that nothing prints nest. Built where simdjson is (PRINTCHANNEL_HAS_SIMDJSON);
// the Windows cross build has no simdjson and uses readPrintMessageTree.
PrintMessage readPrintMessage(std::string_view message);

// The same, reading a large message where it is when the string's spare capacity covers the
// reader's look-ahead, instead of copying it first.
PrintMessage readPrintMessage(const std::string& message);

// Decodes the whole text into a JSON tree (nlohmann) and builds the records with their fromJson.
// A text nested deeper than maxMessageDepth anywhere counts as not JSON.
PrintMessage readPrintMessageTree(std::string_view message);

}  // namespace printchannel
