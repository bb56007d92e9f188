#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace printchannel::cli {

// `print --printer NAME [FILE]`: composes the receipt of one print message (FILE or `in`), as
// `compose` does, and sends its bytes to the spooler printer NAME as one raw job named
// "ESC/POS Print Job". A message that does not compose or a job the spooler refuses: the text
// goes to `err` and the result is 1. 2: bad arguments.
int runPrint(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
             std::ostream& err);

}  // namespace printchannel::cli
