/*
 * Reads the state of one printer named by the only argument and writes it in words. Serial and USB
 * references go whole to deviceStatus; anything else must parse as a network address, whose state
 * is read under a label made from that address. The result is 2 for bad arguments or an
 * unreachable network printer, 1 when the state refuses receipts, 0 otherwise.
 */
#include "cli/status_command.h"

#include <iostream>
#include <stdexcept>

#include "cli/device_printer.h"
#include "devices/network/network_transport.h"

namespace printchannel::cli {

namespace {

constexpr const char* kUsage =
    "usage: printchannel-cli status network:HOST[:PORT] | serial:DEVICE[?OPTIONS] |\n"
    "                               usb:VENDOR:PRODUCT[:SERIAL]\n";

}  // namespace

int runStatus(const std::vector<std::string>& args, std::istream&, std::ostream& out,
              std::ostream& err) {
    if (args.size() != 1) {
        err << kUsage;
        return 2;
    }
    // A malformed serial or USB reference makes parsePrinterReference throw invalid_argument,
    // which is reported as bad arguments.
    if (args[0].starts_with("serial:") || args[0].starts_with("usb:")) {
        try {
            return deviceStatus(parsePrinterReference(args[0]), out, err);
        } catch (const std::invalid_argument& error) {
            err << error.what() << '\n' << kUsage;
            return 2;
        }
    }
    const auto address = parseNetworkReference(args[0]);
    if (!address) {
        // The note tells apart a reference that looks like a network one but fails to parse from a
        // reference of another kind.
        err << (isNetworkReference(args[0])
                    ? "'" + args[0] + "' is no network printer address.\n"
                    : "status reads the state of network, serial and USB printers only.\n")
            << kUsage;
        return 2;
    }
    // The label takes an empty first argument, so it rests on the address alone.
    const std::string label = networkPrinterLabel({}, *address);
    try {
        const PrinterState state = readNetworkPrinterState(*address, label);
        out << "Printer \"" << label << "\" " << state.words() << ".\n";
        return state.refusesReceipts() ? 1 : 0;
    } catch (const NetworkPrinterError& error) {
        err << error.what() << '\n';
        return 2;
    }
}

}  // namespace printchannel::cli
