#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace printchannel::cli {

// `print --printer NAME [--profile NAME] [--profiles FILE] [--no-wait | --timeout SECONDS] [FILE]`:
// composes the receipt of one print message (FILE or `in`), as `compose` does (with its profile
// options), sends its bytes to the spooler printer NAME as
// one raw job named "ESC/POS Print Job" and follows the job until the spooler says it is done
// (at most SECONDS, default 30; --no-wait: until the spooler holds it). 0: printed (with
// --no-wait: accepted). 1: a message that does not compose, or a job refused, failed or not done
// in time; the text goes to `err`. 2: bad arguments.
int runPrint(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
             std::ostream& err);

}  // namespace printchannel::cli
