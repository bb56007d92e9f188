#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace printchannel::cli {

// `compose [--profile NAME] [--profiles FILE] [FILE]`: reads one print message from FILE (or `in`)
// and writes the receipt's bytes for the printer profile NAME ("default" when not given; the
// built-in profiles and those of the profiles FILE) to `out`. On a failure its text goes to `err`,
// nothing to `out`, and the result is 1. `args` are the arguments after "compose". Returns the
// exit code (2: bad arguments, an unknown profile or a profiles file that does not serve).
int runCompose(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
               std::ostream& err);

}  // namespace printchannel::cli
