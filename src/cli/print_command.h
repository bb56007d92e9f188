#pragma once

#include <chrono>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "cli/compose_command.h"
#include "devices/network/network_address.h"
#include "devices/network/printer_state.h"
#include "pipeline/print_plan.h"
#include "settings/settings.h"

namespace printchannel::cli {

// What `print` and `reprint` are told on the command line.
struct PrintOptions {
    std::optional<std::string> printer;     // --printer REF
    std::optional<std::string> role;        // --role ROLE
    std::optional<std::string> configFile;  // --config FILE
    bool wait = true;                       // false: --no-wait
    std::optional<std::chrono::seconds> timeout;
    ProfileChoice profile;
    std::optional<std::string> file;        // the message's file; standard input when none
};

// How a command that routes like `print` is routed: the settings (--config, or the user's), and
// the role, printer and profile that its options ask for. Not copied: `overrides.profile` points
// into it.
struct PrintRouting {
    Settings settings;
    PlanOverrides overrides;
    std::optional<PrinterProfile> profile;

    PrintRouting() = default;
    PrintRouting(const PrintRouting&) = delete;
    PrintRouting& operator=(const PrintRouting&) = delete;
};

// Reads the routing options of `options` into `routing`; false after writing the problem to
// `err` (the command then exits 2).
bool readRouting(const PrintOptions& options, PrintRouting& routing, std::ostream& err);

// Reads `print`'s arguments; false after writing the usage to `err`.
bool readPrintArguments(const std::vector<std::string>& args, PrintOptions& options,
                        std::ostream& err);

// The print path of the command line, for a message already read: the same reading and routing
// as the application's (the message's printer.role and printer.copies; --role, --printer and
// --profile win), composed, and sent to the spooler or network printer by `deadline`. Returns
// the exit code after writing any failure to `err`.
int printMessage(const std::string& message, const PrintOptions& options,
                 std::chrono::steady_clock::time_point deadline, std::ostream& err);

// Bytes straight to a printer on the network over one connection, its state read before and
// after. With StateGate::receipt nothing is sent to one that cannot print, and a state that
// turned bad while printing fails the print. Returns the exit code after writing any failure, or
// a note on the printer's state, to `err`.
int printToNetwork(const NetworkAddress& address, std::optional<std::chrono::seconds> timeout,
                   const std::vector<std::uint8_t>& bytes, std::ostream& err,
                   StateGate gate = StateGate::receipt);

// Bytes to one spooler queue as one raw job named `documentName`, followed to the job's end by
// `deadline` unless `wait` is false. Returns the exit code after writing any failure to `err`.
int printToSpooler(const std::string& queue, bool wait,
                   std::chrono::steady_clock::time_point deadline,
                   const std::vector<std::uint8_t>& bytes, std::ostream& err,
                   const char* documentName);

// `print [--printer NAME | --role ROLE] [--profile NAME] [--profiles FILE] [--no-wait | --timeout
// SECONDS] [FILE]`: composes the receipt of one print message (FILE or `in`), as `compose` does
// (with its profile options), for the printer of the message's role in the settings (or ROLE's,
// or NAME), as many copies as the message asks, sends its bytes to the spooler printer as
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
