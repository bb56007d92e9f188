// printchannel-cli: composes receipts from print messages on the command line, lists the
// spooler's printers and prints receipts to them.

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "cli/compose_command.h"
#include "cli/drawer_command.h"
#include "cli/jobs_command.h"
#include "cli/print_command.h"
#include "cli/printers_command.h"
#include "cli/status_command.h"
#ifdef _WIN32
#include "devices/spooler/wide_text.h"
#endif

#ifdef _WIN32
// These paths only appear in the usage text. They are spliced into it by string-literal
// concatenation, so they must stay macros that expand to plain literals.
#define USER_SETTINGS_FILE "%LOCALAPPDATA%\\PrintChannel\\PrintChannel\\printchannel.conf"
#define SYSTEM_SETTINGS_FILE "%PROGRAMDATA%\\PrintChannel\\printchannel.conf"
#else
#define USER_SETTINGS_FILE "~/.config/PrintChannel/PrintChannel/printchannel.conf"
#define SYSTEM_SETTINGS_FILE "/etc/xdg/PrintChannel/printchannel.conf"
#endif

namespace {

using Command = int (*)(const std::vector<std::string>&, std::istream&, std::ostream&,
                        std::ostream&);

// One entry of the dispatch table: the text of the first argument and the function that runs with
// the remaining arguments.
struct Subcommand {
    std::string_view name;
    Command run;
};

// dispatch searches this table in order and the first match wins, so names must be unique. A new
// command needs an entry here and its lines in usage.
constexpr Subcommand subcommands[] = {
    {"compose", printchannel::cli::runCompose},
    {"printers", printchannel::cli::runPrinters},
    {"print", printchannel::cli::runPrint},
    {"status", printchannel::cli::runStatus},
    {"drawer", printchannel::cli::runDrawer},
    {"jobs", printchannel::cli::runJobs},
    {"reprint", printchannel::cli::runReprint},
};

// Goes to standard output for --help (exit 0), and to standard error for a missing or unknown
// command (exit 2).
constexpr std::string_view usage =
    "usage: printchannel-cli <command> [arguments]\n"
    "\n"
    "options:\n"
    "  --help           show this text\n"
    "  --version        show the program's version\n"
    "\n"
    "commands:\n"
    "  compose [--profile NAME] [--profiles FILE] [FILE]\n"
    "                   compose the receipt of a print message (FILE or standard input)\n"
    "                   and write its ESC/POS bytes to standard output\n"
    "  printers [--config FILE]\n"
    "                   list the spooler's printers, one name a line, then the USB printers\n"
    "                   (Linux) as usb: references with make and model, then the roles of the\n"
    "                   settings file and the printer of each\n"
    "  print [--config FILE] [--printer REF | --role ROLE] [--profile NAME] [--profiles FILE]\n"
    "        [--no-wait | --timeout SECONDS] [FILE]\n"
    "                   compose the receipt (printer.copies times), send it as one raw job to\n"
    "                   printer REF (spooler:QUEUE, or a queue's name) or to the printer of ROLE\n"
    "                   (default: the message's printer.role, else receipt) in the settings\n"
    "                   file, and wait until the spooler says it printed (at most\n"
    "                   SECONDS, default 30); --no-wait ends once the spooler holds the job.\n"
    "                   REF network:HOST[:PORT] is a network printer (port 9100 by default):\n"
    "                   the receipt goes to it once its state allows, within SECONDS\n"
    "                   (default 10), and the state is read again; REF\n"
    "                   serial:DEVICE[?baud=9600&bits=8&parity=none&stop=1&flow=none]\n"
    "                   (flow none, rtscts or xonxoff) or usb:VENDOR:PRODUCT[:SERIAL] (hex ids)\n"
    "                   is a printer on a serial port or USB (Linux), printed to the same way\n"
    "  jobs [--journal FILE] [--limit N]\n"
    "                   the application's recent prints from its print journal, newest first:\n"
    "                   number, state, role, printer, order, time (UTC), detail\n"
    "  reprint [--journal FILE] [--config FILE] [--printer REF] [--timeout SECONDS] JOB\n"
    "                   print job JOB of the journal again, on its printer or REF\n"
    "  status network:HOST[:PORT] | serial:DEVICE[?OPTIONS] | usb:VENDOR:PRODUCT[:SERIAL]\n"
    "                   the printer's state in words; exit 0 it takes receipts,\n"
    "                   1 it does not, 2 it cannot be reached\n"
    "  drawer [--config FILE] (--role ROLE | --printer REF) [--profile NAME]\n"
    "         [--profiles FILE] [--timeout SECONDS]\n"
    "                   send the cash drawer pulse of the printer's profile (ROLE's, or\n"
    "                   --profile) and nothing else to the printer of ROLE or REF, whatever\n"
    "                   its paper, within SECONDS (default 10)\n"
    "\n"
    "printer profiles (paper width, code pages, receipt or kitchen ticket): --profile NAME\n"
    "picks one, \"default\" when not given (80 mm, code page 866); built in: default,\n"
    "80mm-auto, 58mm, 58mm-auto, kitchen-80mm, kitchen-58mm; --profiles FILE adds those of a\n"
    "profiles file of the same format\n"
    "\n"
    "The settings file is FILE of --config, else\n"
    "  " USER_SETTINGS_FILE ";\n"
    "a key that it lacks is taken from " SYSTEM_SETTINGS_FILE ".\n";

// --help, -h and --version count only as the sole argument, so "print --help" reaches print's own
// parser. An empty argument list falls through to the usage on standard error and exit 2.
int dispatch(const std::vector<std::string>& args) {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << usage;
        return 0;
    }
    if (args.size() == 1 && args[0] == "--version") {
        // PRINTCHANNEL_VERSION must be defined at build time as a string literal, because it is
        // concatenated into the literal here.
        std::cout << "printchannel-cli " PRINTCHANNEL_VERSION "\n";
        return 0;
    }
    if (!args.empty()) {
        for (const auto& subcommand : subcommands) {
            if (args[0] == subcommand.name) {
                // Drops the command's name, so each subcommand sees only its own arguments
                // together with the process's standard streams.
                const std::vector<std::string> rest(args.begin() + 1, args.end());
                return subcommand.run(rest, std::cin, std::cout, std::cerr);
            }
        }
    }
    std::cerr << usage;
    return 2;
}

}  // namespace

#ifdef _WIN32
// Windows hands the arguments over as UTF-16 (wmain, linked with -municode); everything inside
// works on UTF-8, as on the other platforms.
int wmain(int argc, wchar_t* argv[]) {
    // Receipt bytes and messages pass through unchanged.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    // Starts from 1 to skip the program's name, as main does; each argument is converted to UTF-8
    // before dispatch.
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.push_back(printchannel::wideToUtf8(argv[i]));
    }
    return dispatch(args);
}
#else
int main(int argc, char* argv[]) {
    // The arguments are passed on as the platform's bytes, without conversion.
    return dispatch(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
