#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace printchannel::cli {

// `compose [FILE]`: reads one print message from FILE (or `in`) and writes the receipt's bytes to
// `out`. On a failure its text goes to `err`, nothing to `out`, and the result is 1. `args` are
// the arguments after "compose". Returns the exit code (2: bad arguments).
int runCompose(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
               std::ostream& err);

}  // namespace printchannel::cli
