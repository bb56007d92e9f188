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
#include "devices/network/network_transport.h"
#include "receipt/print_target.h"
#include "settings/printer_reference.h"
#include "devices/spooler/spooler.h"

namespace printchannel::cli {

namespace {

constexpr const char* kDocumentName = "ESC/POS Print Job";
constexpr const char* kUsage =
    "usage: printchannel-cli print [--config FILE] (--printer REF | --role ROLE)\n"
    "                              [--profile NAME] [--profiles FILE]\n"
    "                              [--no-wait | --timeout SECONDS] [FILE]\n"
    "       REF is spooler:QUEUE, a queue's name, or network:HOST[:PORT]\n";

// Whole seconds from 1 to a day.
std::optional<std::chrono::seconds> secondsOf(const std::string& text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > 86400) {
        return std::nullopt;
    }
    return std::chrono::seconds(value);
}

constexpr int kNotRead = -1;

// Reads the message as compose does, but gives up at `deadline`: kNotRead then. Opening or
// reading can block for good (a FIFO that nobody opens for writing, a pipe that stays silent), so
// the reading runs on a thread of its own, which the process leaves behind when it gives up.
int readWithin(std::chrono::steady_clock::time_point deadline,
               const std::optional<std::string>& file, std::istream& in, std::ostream& err,
               std::string& message) {
    struct Reading {
        std::string message;
        std::ostringstream err;
        int result = 0;
        std::promise<void> done;
    };
    auto reading = std::make_shared<Reading>();
    std::future<void> done = reading->done.get_future();
    std::thread([reading, file, stream = &in] {
        reading->result = readMessage(file, *stream, reading->err, reading->message);
        reading->done.set_value();
    }).detach();
    if (done.wait_until(deadline) == std::future_status::timeout)
        return kNotRead;
    err << reading->err.str();
    message = std::move(reading->message);
    return reading->result;
}

// One receipt straight to a printer on the network. The printer's state decides: nothing is sent
// to one that cannot print, and a state that turned bad while printing fails the print.
int printToNetwork(const NetworkAddress& address, std::optional<std::chrono::seconds> timeout,
                   const std::vector<std::uint8_t>& bytes, std::ostream& err) {
    const std::string label = networkPrinterLabel({}, address);
    NetworkPrinterTimings timings;
    if (timeout)
        timings.write = *timeout;
    try {
        const NetworkPrintReport report = printToNetworkPrinter(address, label, bytes, timings);
        // Printed, but worth a word: paper to be changed soon, or a printer that never says.
        if (!report.note().empty()) {
            const PrinterState& last = report.after.known ? report.after : report.before;
            err << "Printer \"" << label << "\" " << last.words()
                << (last.known ? "." : "; the receipt was sent.") << '\n';
        }
        return 0;
    } catch (const NetworkPrinterError& error) {
        err << error.what() << '\n';
        return 1;
    }
}

}  // namespace

int runPrint(const std::vector<std::string>& args, std::istream& in, std::ostream&,
             std::ostream& err) {
    std::string printer;
    std::string role;
    std::optional<std::string> configFile;
    bool wait = true;
    std::optional<std::chrono::seconds> timeout;
    std::optional<std::string> file;
    ProfileChoice profileChoice;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--printer" && i + 1 < args.size() && printer.empty() && role.empty()) {
            printer = args[++i];
        } else if (args[i] == "--role" && i + 1 < args.size() && printer.empty() && role.empty()) {
            role = args[++i];
        } else if (args[i] == "--config" && i + 1 < args.size() && !configFile) {
            configFile = args[++i];
        } else if (args[i] == "--no-wait" && wait && !timeout) {
            wait = false;
        } else if (args[i] == "--timeout" && i + 1 < args.size() && wait && !timeout) {
            timeout = secondsOf(args[++i]);
            if (!timeout) {
                err << kUsage;
                return 2;
            }
        } else if (takeProfileOption(args, i, profileChoice)) {
            continue;
        } else if (args[i].starts_with("-") || file) {
            err << kUsage;
            return 2;
        } else {
            file = args[i];
        }
    }
    if (printer.empty() && role.empty()) {
        err << kUsage;
        return 2;
    }
    // The bound holds for the whole run: reading the settings, the profiles and the message
    // included.
    const std::chrono::milliseconds bound =
        timeout ? std::chrono::milliseconds(*timeout) : defaultPrintBound;
    const auto deadline = std::chrono::steady_clock::now() + bound;

    // The printer: named here, or the role's printer in the settings file.
    PrinterReference reference;
    std::optional<PrinterProfile> roleProfile;
    if (!role.empty()) {
        if (!isValidRoleName(role)) {
            err << "\"" << role << "\" is not a role name (lower-case letters, digits, - and _)\n";
            return 2;
        }
        std::string why;
        const std::optional<Settings> settings = loadSettings(configFile, why);
        if (!settings) {
            err << why << '\n';
            return 2;
        }
        if (const auto problem = settings->problemFor(role)) {
            err << *problem << '\n';
            return 2;
        }
        const auto found = settings->printers.find(role);
        if (found == settings->printers.end()) {
            err << "The settings file \"" << settings->file << "\" names no printer for role \""
                << role << "\".\n";
            return 2;
        }
        reference = found->second;
        roleProfile = settings->profileFor(role);
    } else {
        try {
            reference = parsePrinterReference(printer);
        } catch (const std::invalid_argument& error) {
            err << "--printer " << printer << ": " << error.what() << '\n';
            return 2;
        }
    }
    // A network printer takes the receipt while the command waits; there is no queue to leave
    // it in.
    std::optional<NetworkAddress> networkAddress;
    if (reference.kind == PrinterReference::Kind::network) {
        networkAddress = parseNetworkAddress(reference.target);
        if (!networkAddress || !wait) {
            if (!networkAddress)
                err << "'" << reference.text() << "' is no network printer address.\n";
            err << kUsage;
            return 2;
        }
    } else if (reference.kind != PrinterReference::Kind::spooler) {
        err << "Printer \"" << reference.text()
            << "\" cannot be reached from the command line: it prints to spooler and network "
               "printers.\n";
        return 1;
    }
    printer = reference.target;
    // The role's profile in the settings, unless the command names one.
    const std::optional<PrinterProfile> profile =
        roleProfile && !profileChoice.name && !profileChoice.file ? roleProfile
                                                                  : loadProfile(profileChoice, err);
    if (!profile)
        return 2;

    // The same composition as `compose`, so that both give the same bytes and the same errors.
    std::string message;
    if (const int result = readWithin(deadline, file, in, err, message); result != 0) {
        if (result == kNotRead) {
            err << "The print message could not be read within "
                << std::chrono::duration_cast<std::chrono::seconds>(bound).count() << " s.\n";
            return 1;
        }
        return result;
    }
    std::ostringstream receipt;
    if (const int result = composeMessage(message, *profile, receipt, err); result != 0) {
        return result;
    }
    const std::string text = std::move(receipt).str();
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    if (networkAddress)
        return printToNetwork(*networkAddress, timeout, bytes, err);

    // By default the job is followed to its end, so that exit 0 means printed; --no-wait ends
    // once the spooler holds the job.
    std::unique_ptr<Spooler> spooler;
    try {
        spooler = createSystemSpooler();
        const auto left = std::max(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       deadline - std::chrono::steady_clock::now()),
                                   std::chrono::milliseconds(1));
        if (wait) {
            printRawAndFollow(*spooler, printer, kDocumentName, bytes, left);
        } else {
            spooler->submitRaw(printer, kDocumentName, bytes, deadline);
        }
    } catch (const std::exception& error) {
        err << error.what() << '\n';
        // A mistyped name is the usual cause: point to the list when the spooler lacks the name.
        if (const auto names = spooler ? spooler->localPrinters() : std::nullopt;
            names && std::find(names->begin(), names->end(), printer) == names->end()) {
            err << "There is no printer named '" << printer
                << "'; `printchannel-cli printers` lists the printers.\n";
        }
        return 1;
    }
    return 0;
}

}  // namespace printchannel::cli
