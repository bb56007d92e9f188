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

// The reading half of compose: the whole of FILE or of `in` into `message`, at most
// maxMessageSize bytes. Returns 0, or the exit code after writing the failure to `err`.
int readMessage(const std::vector<std::string>& args, std::istream& in, std::ostream& err,
                std::string& message);

// The composing half: the receipt of `message` to `out`. Returns the exit code.
int composeMessage(const std::string& message, std::ostream& out, std::ostream& err);

}  // namespace printchannel::cli
