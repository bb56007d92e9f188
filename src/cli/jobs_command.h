#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace printchannel::cli {

// `jobs [--journal FILE] [--limit N]`: the application's recent prints from its journal, newest
// first, one a line: number, state, role, printer, order, time (UTC), and why it failed or waits.
// 1 when the journal cannot be read, 2 on bad arguments.
int runJobs(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
            std::ostream& err);

// `reprint [--journal FILE] [--config FILE] [--printer REF] [--timeout SECONDS] JOB`: prints the
// message of the journal's job JOB again, on its printer (or REF), as `print` does.
int runReprint(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
               std::ostream& err);

}  // namespace printchannel::cli
