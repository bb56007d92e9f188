#include "cli/print_command.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <memory>
#include <sstream>

#include "cli/compose_command.h"
#include "platform/spooler/spooler.h"

namespace printchannel::cli {

namespace {

constexpr const char* kDocumentName = "ESC/POS Print Job";
constexpr const char* kUsage = "usage: printchannel-cli print --printer NAME [FILE]\n";

}  // namespace

int runPrint(const std::vector<std::string>& args, std::istream& in, std::ostream&,
             std::ostream& err) {
    std::string printer;
    std::vector<std::string> composeArgs;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--printer" && i + 1 < args.size() && printer.empty()) {
            printer = args[++i];
        } else if (args[i].starts_with("-") || !composeArgs.empty()) {
            err << kUsage;
            return 2;
        } else {
            composeArgs.push_back(args[i]);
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

    const std::unique_ptr<Spooler> spooler = createSystemSpooler();
    try {
        spooler->printRaw(printer, kDocumentName, bytes);
    } catch (const std::exception& error) {
        err << error.what() << '\n';
        // A mistyped name is the usual cause: point to the list when the spooler lacks the name.
        if (const auto names = spooler->localPrinters();
            names && std::find(names->begin(), names->end(), printer) == names->end()) {
            err << "There is no printer named '" << printer
                << "'; `printchannel-cli printers` lists the printers.\n";
        }
        return 1;
    }
    return 0;
}

}  // namespace printchannel::cli
