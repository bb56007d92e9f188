#include "cli/printers_command.h"

#include <exception>
#include <iostream>

#include "devices/spooler/spooler.h"

namespace printchannel::cli {

int runPrinters(const std::vector<std::string>& args, std::istream&, std::ostream& out,
                std::ostream& err) {
    if (!args.empty()) {
        err << "usage: printchannel-cli printers\n";
        return 2;
    }
    std::optional<std::vector<std::string>> names;
    try {
        names = createSystemSpooler()->localPrinters();
    } catch (const std::exception& error) {
        err << error.what() << '\n';
        return 1;
    }
    if (!names) {
        err << "No printers found: none is installed or the print spooler cannot be reached\n";
        return 1;
    }
    for (const auto& name : *names) {
        out << name << '\n';
    }
    out.flush();
    if (!out) {
        err << "Cannot write the list of printers\n";
        return 1;
    }
    return 0;
}

}  // namespace printchannel::cli
