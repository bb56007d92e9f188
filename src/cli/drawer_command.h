#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace printchannel::cli {

// `drawer [--config FILE] (--role ROLE | --printer REF) [--profile NAME] [--profiles FILE]
// [--timeout SECONDS]`: sends the drawer pulse of the printer's profile (ROLE's in the
// settings, or --profile; the receipt role's for a printer named with --printer) and nothing
// else to the printer, routed as `print` routes. It goes whatever the printer's paper: a drawer
// opens without paper. 0: the pulse was sent (a spooler's job done, a network or device printer
// took it). 1: it was not (no drawer in the profile, the printer cannot be reached, the job
// failed); the reason goes to `err`. 2: bad arguments or settings.
int runDrawer(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
              std::ostream& err);

}  // namespace printchannel::cli
