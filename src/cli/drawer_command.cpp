/*
 * Implements the drawer command. It parses the options, routes an empty message through the
 * settings to find the printer and profile for a role or an explicit printer, builds the drawer
 * pulse alone from that profile, and sends it over the transport that the printer reference names.
 * Every transport is called with StateGate::none or through the spooler, so the pulse goes
 * whatever state the printer reports. Usage, routing and address problems exit 2, sending or
 * profile failures exit 1, and success exits 0 with a line on `out`.
 */
#include "cli/drawer_command.h"

#include <charconv>
#include <chrono>
#include <iostream>
#include <optional>
#include <stdexcept>

#include "cli/cli_settings.h"
#include "cli/compose_command.h"
#include "cli/device_printer.h"
#include "cli/print_command.h"
#include "devices/network/network_transport.h"
#include "pipeline/print_plan.h"
#include "receipt/print_target.h"
#include "receipt/printer_signals.h"
#include "settings/printer_reference.h"

namespace printchannel::cli {

namespace {

constexpr const char* kUsage =
    "usage: printchannel-cli drawer [--config FILE] (--role ROLE | --printer REF)\n"
    "                               [--profile NAME] [--profiles FILE] [--timeout SECONDS]\n";

// The spooler's name of the job, so that a queue's list tells it from a receipt.
constexpr const char* kDocumentName = "Cash drawer";

// The pulse is five bytes: 10 seconds is ample for any printer that takes bytes at all.
constexpr std::chrono::seconds kDefaultBound{10};

// Only a whole decimal number from 1 to 3600 is accepted: "30" gives 30 seconds, while "30s", "0"
// or "abc" give nullopt, which the caller turns into a usage error.
std::optional<std::chrono::seconds> secondsOf(const std::string& text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > 3600)
        return std::nullopt;
    return std::chrono::seconds(value);
}

}  // namespace

int runDrawer(const std::vector<std::string>& args, std::istream&, std::ostream& out,
              std::ostream& err) {
    PrintOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        // --printer and --role exclude each other. For "--role a --printer b", the second option
        // fails this test and falls through to takeProfileOption, which rejects it with the usage
        // text; a repeated option ends the same way.
        if (args[i] == "--printer" && hasValue && !options.printer && !options.role) {
            options.printer = args[++i];
        } else if (args[i] == "--role" && hasValue && !options.printer && !options.role) {
            options.role = args[++i];
        } else if (args[i] == "--config" && hasValue && !options.configFile) {
            options.configFile = args[++i];
        } else if (args[i] == "--timeout" && hasValue && !options.timeout) {
            options.timeout = secondsOf(args[++i]);
            if (!options.timeout) {
                err << kUsage;
                return 2;
            }
        } else if (!takeProfileOption(args, i, options.profile)) {
            err << kUsage;
            return 2;
        }
    }
    if (!options.printer && !options.role) {
        err << kUsage;
        return 2;
    }

    PrintRouting routing;
    if (!readRouting(options, routing, err))
        return 2;
    const Settings& settings = routing.settings;
    const PlanOverrides& overrides = routing.overrides;
    // Routed as a message without content for the role: its printer and profile.
    PrintPlan plan;
    try {
        // "{}" carries no content, so the plan yields only the printer and profile chosen by the
        // settings and overrides.
        plan = planPrint("{}", settings, overrides);
    } catch (const PrintRouteError& error) {
        err << error.what() << '\n';
        return 2;
    }
    // This is reached when the settings give the role no printer; plan.role names the role that
    // was looked up.
    if (!plan.printer) {
        err << "The settings file \"" << settings.file << "\" names no printer for role \""
            << plan.role << "\"; name one with --printer.\n";
        return 2;
    }
    ReceiptBytes pulse;
    try {
        // A profile that cannot make a pulse throws PrinterProfileError, which gives exit 1 rather
        // than 2.
        pulse = drawerPulseOnly(*plan.profile);
    } catch (const PrinterProfileError& error) {
        err << error.what() << '\n';
        return 1;
    }

    const PrinterReference& printer = *plan.printer;
    // Without --timeout the bound is 10 seconds.
    const std::chrono::seconds bound = options.timeout.value_or(kDefaultBound);
    int result = 1;
    if (printer.kind == PrinterReference::Kind::network) {
        const std::optional<NetworkAddress> address = parseNetworkAddress(printer.target);
        // A network reference whose target does not parse as an address is a usage error, exit 2.
        if (!address) {
            err << "'" << printer.text() << "' is no network printer address.\n" << kUsage;
            return 2;
        }
        result = printToNetwork(*address, bound, pulse, err, StateGate::none);
    } else if (isDevicePrinter(printer)) {
        result = printToDevice(printer, bound, pulse, err, StateGate::none);
    } else if (printer.kind == PrinterReference::Kind::spooler) {
        // The spooler takes a deadline of now plus the bound rather than a duration, along with
        // the job name that marks it as a drawer pulse.
        result = printToSpooler(printer.target, true, std::chrono::steady_clock::now() + bound,
                                pulse, err, kDocumentName);
    } else {
        // Any other kind of printer is refused with exit 1.
        err << "Printer \"" << printer.text()
            << "\" cannot be reached from the command line: it opens the drawer of spooler, "
               "network, serial and USB printers.\n";
        return 1;
    }
    // The success line is written only for result 0; failures have already written to `err`.
    if (result == 0)
        out << "The drawer pulse went to printer \"" << printer.text() << "\".\n";
    return result;
}

}  // namespace printchannel::cli
