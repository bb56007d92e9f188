#include "cli/print_command.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>

#include "cli/compose_command.h"
#include "devices/spooler/spooler.h"

namespace printchannel::cli {

namespace {

constexpr const char* kDocumentName = "ESC/POS Print Job";
constexpr const char* kUsage =
    "usage: printchannel-cli print --printer NAME [--profile NAME] [--profiles FILE]\n"
    "                              [--no-wait | --timeout SECONDS] [FILE]\n";

// Whole seconds from 1 to a day.
std::optional<std::chrono::seconds> secondsOf(const std::string& text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > 86400) {
        return std::nullopt;
    }
    return std::chrono::seconds(value);
}

}  // namespace

int runPrint(const std::vector<std::string>& args, std::istream& in, std::ostream&,
             std::ostream& err) {
    std::string printer;
    bool wait = true;
    std::optional<std::chrono::seconds> timeout;
    std::vector<std::string> composeArgs;
    bool hasFile = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--printer" && i + 1 < args.size() && printer.empty()) {
            printer = args[++i];
        } else if (args[i] == "--no-wait" && wait && !timeout) {
            wait = false;
        } else if (args[i] == "--timeout" && i + 1 < args.size() && wait && !timeout) {
            timeout = secondsOf(args[++i]);
            if (!timeout) {
                err << kUsage;
                return 2;
            }
        } else if ((args[i] == "--profile" || args[i] == "--profiles") && i + 1 < args.size()) {
            // Composing's own options: `compose` checks them.
            composeArgs.push_back(args[i]);
            composeArgs.push_back(args[++i]);
        } else if (args[i].starts_with("-") || hasFile) {
            err << kUsage;
            return 2;
        } else {
            composeArgs.push_back(args[i]);
            hasFile = true;
        }
    }
    if (printer.empty()) {
        err << kUsage;
        return 2;
    }

    // The same composition as `compose`, so that both give the same bytes and the same errors.
    std::ostringstream receipt;
    if (const int result = runCompose(composeArgs, in, receipt, err); result != 0) {
        return result;
    }
    const std::string text = std::move(receipt).str();
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());

    // By default the job is followed to its end, so that exit 0 means printed; --no-wait ends
    // once the spooler holds the job.
    std::unique_ptr<Spooler> spooler;
    try {
        spooler = createSystemSpooler();
        const std::chrono::milliseconds bound =
            timeout ? std::chrono::milliseconds(*timeout) : defaultPrintBound;
        if (wait) {
            printRawAndFollow(*spooler, printer, kDocumentName, bytes, bound);
        } else {
            spooler->submitRaw(printer, kDocumentName, bytes,
                               std::chrono::steady_clock::now() + bound);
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
