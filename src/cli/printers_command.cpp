/*
 * Lists the printers the command line can reach: the spooler's queue names, then USB device
 * printers, then the roles of the settings file with each role's printer. If the settings have
 * problems, only the roles are shown, the problems go to err, and the command exits 2. It exits 1
 * when the spooler throws, when no queue or device is found, or when writing the list fails.
 */
#include "cli/printers_command.h"

#include <exception>
#include <iostream>

#include "cli/cli_settings.h"
#include "cli/device_printer.h"
#include "devices/spooler/spooler.h"

namespace printchannel::cli {

int runPrinters(const std::vector<std::string>& args, std::istream&, std::ostream& out,
                std::ostream& err) {
    std::optional<std::string> configFile;
    // Accepts only nothing or exactly "--config FILE".
    if (args.size() == 2 && args[0] == "--config") {
        configFile = args[1];
    } else if (!args.empty()) {
        err << "usage: printchannel-cli printers [--config FILE]\n";
        return 2;
    }
    // The roles of the settings file, when there is one to read.
    std::string why;
    const std::optional<Settings> settings = loadSettings(configFile, why);
    // Settings that fail to load are an error only when --config named a file. Otherwise the
    // default settings are simply skipped, and so are their roles.
    if (configFile && !settings) {
        err << why << '\n';
        return 2;
    }
    const auto listRoles = [&] {
        if (!settings || settings->printers.empty())
            return;
        out << "\nroles (" << settings->file << "):\n";
        for (const auto& [role, printer] : settings->printers)
            out << role << " = " << printer.text() << '\n';
    };
    if (settings && !settings->problems.empty()) {
        listRoles();
        err << settings->problemsText();
        return 2;
    }
    std::optional<std::vector<std::string>> names;
    try {
        names = createSystemSpooler()->localPrinters();
    } catch (const std::exception& error) {
        err << error.what() << '\n';
        return 1;
    }
    // A spooler that returns no list is not yet a failure; device printers may still be found.
    if (names) {
        for (const auto& name : *names)
            out << name << '\n';
    }
    // USB printers the kernel's printer driver holds, each as its reference, after the queues.
    const bool devices = listDevicePrinters(out);
    if (!names && !devices) {
        listRoles();
        err << "No printers found: none is installed or the print spooler cannot be reached\n";
        return 1;
    }
    listRoles();
    out.flush();
    // The list is flushed first, so that a failed write shows in the stream's state.
    if (!out) {
        err << "Cannot write the list of printers\n";
        return 1;
    }
    return 0;
}

}  // namespace printchannel::cli
