// printchannel-cli: composes receipts from print messages on the command line.

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "cli/compose_command.h"

namespace {

using Command = int (*)(const std::vector<std::string>&, std::istream&, std::ostream&,
                        std::ostream&);

struct Subcommand {
    std::string_view name;
    Command run;
};

constexpr Subcommand subcommands[] = {
    {"compose", printchannel::cli::runCompose},
};

constexpr std::string_view usage =
    "usage: printchannel-cli <command> [arguments]\n"
    "\n"
    "commands:\n"
    "  compose [FILE]   compose the receipt of a print message (FILE or standard input)\n"
    "                   and write its ESC/POS bytes to standard output\n";

int dispatch(const std::vector<std::string>& args) {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << usage;
        return 0;
    }
    if (!args.empty()) {
        for (const auto& subcommand : subcommands) {
            if (args[0] == subcommand.name) {
                const std::vector<std::string> rest(args.begin() + 1, args.end());
                return subcommand.run(rest, std::cin, std::cout, std::cerr);
            }
        }
    }
    std::cerr << usage;
    return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
#ifdef _WIN32
    // Receipt bytes and messages pass through unchanged.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    return dispatch(std::vector<std::string>(argv + 1, argv + argc));
}
