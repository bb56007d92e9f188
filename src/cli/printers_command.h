#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace printchannel::cli {

// `printers`: writes the spooler's local printers to `out`, one name a line, in the spooler's
// order. When there is none or the spooler cannot be asked, `out` stays empty, a note goes to
// `err` and the result is 1, so that scripts can tell that nothing can be printed. 2: bad
// arguments.
int runPrinters(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                std::ostream& err);

}  // namespace printchannel::cli
