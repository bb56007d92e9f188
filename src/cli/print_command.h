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
// NAME "network:HOST[:PORT]" is a printer on the network instead (port 9100 by default): the
// receipt goes to it over one connection after its state was read, and SECONDS bounds the
// sending (default 10). 1 then: it cannot be reached, its state refuses receipts (nothing is
// sent), or the receipt may be incomplete or may not have printed; a note goes to `err` when its
// paper is near its end or it does not report its state.
int runPrint(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
             std::ostream& err);

}  // namespace printchannel::cli
