/*
 * Runs the command line's print path. runPrint reads the options and sets one deadline for the
 * whole run. It reads the message on a helper thread within that deadline. printMessage then
 * resolves settings and overrides into a print plan, composes the receipt bytes and sends them
 * according to the printer's kind: spooler queues go through printToSpooler, network addresses
 * through printToNetwork, and serial or USB devices through printToDevice. printMessage is also
 * used by reprint. Exit codes are 2 for bad arguments, settings or routing, 1 for a message that
 * does not compose or a print that fails, and 0 on success.
 */
#include "cli/print_command.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <future>
#include <stdexcept>
#include <thread>

#include "cli/cli_settings.h"
#include "cli/compose_command.h"
#include "cli/device_printer.h"
#include "devices/network/network_transport.h"
#include "devices/spooler/spooler.h"
#include "pipeline/print_plan.h"
#include "receipt/print_target.h"
#include "settings/printer_reference.h"

namespace printchannel::cli {

namespace {

constexpr const char* kDocumentName = "ESC/POS Print Job";
constexpr const char* kUsage =
    "usage: printchannel-cli print [--config FILE] [--printer REF | --role ROLE]\n"
    "                              [--profile NAME] [--profiles FILE]\n"
    "                              [--no-wait | --timeout SECONDS] [FILE]\n"
    "       REF is spooler:QUEUE, a queue's name, network:HOST[:PORT],\n"
    "       serial:DEVICE[?baud=9600&...] or usb:VENDOR:PRODUCT[:SERIAL]\n";


// Whole seconds from 1 to a day.
std::optional<std::chrono::seconds> secondsOf(const std::string& text) {
    // An int is enough, since the range ends at 86400; text that overflows int fails from_chars
    // and also gives nullopt. "30" gives 30 s, while "30s" and "0" give nullopt.
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > 86400) {
        return std::nullopt;
    }
    return std::chrono::seconds(value);
}

// Marks a read that did not finish by the deadline, apart from readMessage's own results, which
// runPrint passes on as exit codes.
constexpr int kNotRead = -1;

// Reads the message as compose does, but gives up at `deadline`: kNotRead then. Opening or
// reading can block for good (a FIFO that nobody opens for writing, a pipe that stays silent), so
// the reading runs on a thread of its own, which the process leaves behind when it gives up.
int readWithin(std::chrono::steady_clock::time_point deadline,
               const std::optional<std::string>& file, std::istream& in, std::ostream& err,
               std::string& message) {
    // The shared_ptr keeps this state alive for a thread that is left running after a timeout. The
    // caller's err and message are touched only once done has been set.
    struct Reading {
        std::string message;
        std::ostringstream err;
        int result = 0;
        std::promise<void> done;
    };
    auto reading = std::make_shared<Reading>();
    std::future<void> done = reading->done.get_future();
    // file is captured by copy, so the thread keeps its own copy even after this function returns.
    std::thread([reading, file, stream = &in] {
        reading->result = readMessage(file, *stream, reading->err, reading->message);
        reading->done.set_value();
    }).detach();
    // On timeout the detached thread keeps running, and nothing it produced is read.
    if (done.wait_until(deadline) == std::future_status::timeout)
        return kNotRead;
    err << reading->err.str();
    message = std::move(reading->message);
    return reading->result;
}

}  // namespace

int printToNetwork(const NetworkAddress& address, std::optional<std::chrono::seconds> timeout,
                   const std::vector<std::uint8_t>& bytes, std::ostream& err, StateGate gate) {
    // The label names the printer in every message, and it is built from the address alone.
    const std::string label = networkPrinterLabel({}, address);
    NetworkPrinterTimings timings;
    // Without --timeout, the write bound of NetworkPrinterTimings' own default applies.
    if (timeout)
        timings.write = *timeout;
    try {
        const NetworkPrintReport report =
            printToNetworkPrinter(address, label, bytes, timings, gate);
        // Printed, but worth a word: paper to be changed soon, or a printer that never says.
        if (!report.note().empty()) {
            // Prefers the state read after printing. When that one is unknown it falls back to the
            // earlier one; if neither is known, the line ends by saying the receipt was sent.
            const PrinterState& last = report.after.known ? report.after : report.before;
            err << "Printer \"" << label << "\" " << last.words()
                << (last.known ? "." : "; the receipt was sent.") << '\n';
        }
        // A note never changes the result: a print that raised no error exits 0.
        return 0;
    } catch (const NetworkPrinterError& error) {
        err << error.what() << '\n';
        return 1;
    }
}

// Reads the command's arguments into `options`; false after writing the usage to `err`.
bool readPrintArguments(const std::vector<std::string>& args, PrintOptions& options,
                        std::ostream& err) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        // --printer and --role exclude each other. Whichever comes second, or a repeated one,
        // fails this test and ends in the usage.
        if (args[i] == "--printer" && i + 1 < args.size() && !options.printer && !options.role) {
            options.printer = args[++i];
        } else if (args[i] == "--role" && i + 1 < args.size() && !options.printer &&
                   !options.role) {
            options.role = args[++i];
        } else if (args[i] == "--config" && i + 1 < args.size() && !options.configFile) {
            options.configFile = args[++i];
        } else if (args[i] == "--no-wait" && options.wait && !options.timeout) {
            options.wait = false;
        } else if (args[i] == "--timeout" && i + 1 < args.size() && options.wait &&
                   !options.timeout) {
            options.timeout = secondsOf(args[++i]);
            if (!options.timeout) {
                err << kUsage;
                return false;
            }
        } else if (takeProfileOption(args, i, options.profile)) {
            continue;
        } else if (args[i].starts_with("-") || options.file) {
            err << kUsage;
            return false;
        } else {
            options.file = args[i];
        }
    }
    return true;
}

int printToSpooler(const std::string& queue, bool wait, Spooler::Deadline deadline,
                   const std::vector<std::uint8_t>& bytes, std::ostream& err,
                   const char* documentName) {
    std::unique_ptr<Spooler> spooler;
    try {
        spooler = createSystemSpooler();
        // Clamps the remaining time to at least 1 ms. A deadline already used up by slow reading
        // still gives the follow a positive bound rather than zero or a negative one.
        const auto left = std::max(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       deadline - std::chrono::steady_clock::now()),
                                   std::chrono::milliseconds(1));
        // Following the job uses the millisecond budget, while submitRaw receives the deadline
        // itself.
        if (wait)
            printRawAndFollow(*spooler, queue, documentName, bytes, left);
        else
            spooler->submitRaw(queue, documentName, bytes, deadline);
    } catch (const std::exception& error) {
        err << error.what() << '\n';
        // A mistyped name is the usual cause: point to the list when the spooler lacks the name.
        if (const auto names = spooler ? spooler->localPrinters() : std::nullopt;
            names && std::find(names->begin(), names->end(), queue) == names->end()) {
            err << "There is no printer named '" << queue
                << "'; `printchannel-cli printers` lists the printers.\n";
        }
        return 1;
    }
    return 0;
}

// Missing or unreadable settings count as an error only when --config named a file or no --printer
// was given. With --printer alone, routing goes on with default-constructed Settings.
bool readRouting(const PrintOptions& options, PrintRouting& routing, std::ostream& err) {
    std::string why;
    if (std::optional<Settings> loaded = loadSettings(options.configFile, why)) {
        routing.settings = std::move(*loaded);
    } else if (options.configFile || !options.printer) {
        err << why << '\n';
        return false;
    }
    if (options.role) {
        if (!isValidRoleName(*options.role)) {
            err << "\"" << *options.role
                << "\" is not a role name (lower-case letters, digits, - and _)\n";
            return false;
        }
        routing.overrides.role = options.role;
    }
    if (options.printer) {
        try {
            routing.overrides.printer = parsePrinterReference(*options.printer);
        } catch (const std::invalid_argument& error) {
            err << "--printer " << *options.printer << ": " << error.what() << '\n';
            return false;
        }
    }
    if (options.profile.name || options.profile.file) {
        routing.profile = loadProfile(options.profile, err);
        if (!routing.profile)
            return false;
        // The profile lives in routing.profile and the override points into it, which is why
        // PrintRouting cannot be copied.
        routing.overrides.profile = &*routing.profile;
    }
    return true;
}

int printMessage(const std::string& message, const PrintOptions& options,
                 std::chrono::steady_clock::time_point deadline, std::ostream& err) {
    // The settings give the role's printer and profile; a printer or profile named here wins.
    PrintRouting routing;
    if (!readRouting(options, routing, err))
        return 2;
    const Settings& settings = routing.settings;
    const PlanOverrides& overrides = routing.overrides;

    PrintPlan plan;
    try {
        // A PrintRouteError is a routing problem and exits 2. Any other exception means the
        // message itself cannot be read and exits 1.
        plan = planPrint(message, settings, overrides);
    } catch (const PrintRouteError& error) {
        err << error.what() << '\n';
        return 2;
    } catch (const std::exception& error) {
        err << error.what() << '\n';  // the message cannot be read
        return 1;
    }
    // The message's role may have no printer in the settings, and none was given on the command
    // line.
    if (!plan.printer) {
        err << "The settings file \"" << settings.file << "\" names no printer for role \""
            << plan.role << "\"; name one with --printer.\n";
        return 2;
    }
    const PrinterReference& printer = *plan.printer;
    // A network printer takes the receipt while the command waits; there is no queue to leave
    // it in.
    std::optional<NetworkAddress> networkAddress;
    if (printer.kind == PrinterReference::Kind::network) {
        networkAddress = parseNetworkAddress(printer.target);
        // --no-wait is refused for a network printer with the usage and 2, since nothing would
        // hold the job once the command ended.
        if (!networkAddress || !options.wait) {
            if (!networkAddress)
                err << "'" << printer.text() << "' is no network printer address.\n";
            err << kUsage;
            return 2;
        }
    } else if (isDevicePrinter(printer)) {
        // Like a network printer, a device takes the receipt while the command waits.
        if (!options.wait) {
            err << kUsage;
            return 2;
        }
    } else if (printer.kind != PrinterReference::Kind::spooler) {
        err << "Printer \"" << printer.text()
            << "\" cannot be reached from the command line: it prints to spooler, network, "
               "serial and USB printers.\n";
        return 1;
    }

    std::vector<std::string> notes;
    ReceiptBytes bytes;
    try {
        // logo lives in this scope and composePlan receives a pointer to it, null when there is
        // none. notes collects what was left out of the receipt.
        const std::optional<RasterImage> logo = logoFor(plan.message.order, *plan.profile, notes);
        bytes = composePlan(plan, {.logo = logo ? &*logo : nullptr, .notes = &notes});
    } catch (const std::exception& error) {
        err << error.what() << '\n';
        return 1;
    }
    // What was left out does not fail the receipt.
    for (const std::string& note : notes)
        err << note << '\n';
    // Sends by kind, network first. An unset timeout keeps each transport's own default; only the
    // spooler path uses the deadline.
    if (networkAddress)
        return printToNetwork(*networkAddress, options.timeout, bytes, err);
    if (isDevicePrinter(printer))
        return printToDevice(printer, options.timeout, bytes, err);
    return printToSpooler(printer.target, options.wait, deadline, bytes, err, kDocumentName);
}

int runPrint(const std::vector<std::string>& args, std::istream& in, std::ostream&,
             std::ostream& err) {
    PrintOptions options;
    if (!readPrintArguments(args, options, err))
        return 2;
    // The bound holds for the whole run, reading included.
    const std::chrono::milliseconds bound =
        options.timeout ? std::chrono::milliseconds(*options.timeout) : defaultPrintBound;
    const auto deadline = std::chrono::steady_clock::now() + bound;

    std::string message;
    // A nonzero result from readMessage is returned as the exit code. A timeout exits 1 and names
    // the bound in whole seconds: --timeout 5 gives "within 5 s".
    if (const int result = readWithin(deadline, options.file, in, err, message); result != 0) {
        if (result == kNotRead) {
            err << "The print message could not be read within "
                << std::chrono::duration_cast<std::chrono::seconds>(bound).count() << " s.\n";
            return 1;
        }
        return result;
    }
    return printMessage(message, options, deadline, err);
}

}  // namespace printchannel::cli
