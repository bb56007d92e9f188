#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace printchannel::cli {

// `status network:HOST[:PORT]`: asks the network printer for its state and writes it in words to
// `out` (`Printer "HOST" is out of paper.`). 0: the printer takes receipts (ready, paper near end,
// or it does not report its state, as such printers are printed to all the same). 1: it does not
// (offline, out of paper, cover open, error). 2: it cannot be reached (the reason goes to `err`),
// or bad arguments.
int runStatus(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
              std::ostream& err);

}  // namespace printchannel::cli
