#pragma once

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "devices/network/network_address.h"
#include "devices/network/printer_state.h"

namespace printchannel {

// A print or a state query that did not succeed; what() names the printer and says why, and is
// shown to the user as it stands.
class NetworkPrinterError : public std::runtime_error {
public:
    enum class Kind {
        unreachable,  // no connection: nothing was sent
        refused,      // the printer's state refuses receipts: nothing was sent
        incomplete,   // the receipt went out, but may not have printed whole
    };

    NetworkPrinterError(Kind kind, const std::string& text)
        : std::runtime_error(text), _kind(kind) {}

    Kind kind() const { return _kind; }

private:
    Kind _kind;
};

struct NetworkPrinterTimings {
    std::chrono::milliseconds connect{5000};  // name lookup included, until the printer takes the call
    std::chrono::milliseconds answer{1000};   // each answer to a state query
    std::chrono::milliseconds write{10000};   // until the printer has taken all of the receipt
};

// What a print found out about the printer, for the print log.
struct NetworkPrintReport {
    PrinterState before;  // asked before the receipt was sent
    PrinterState after;   // asked after it was sent; known whenever `before` is

    // "state unknown" when the printer does not report its state, "paper near end" when it says
    // so; empty otherwise.
    std::string note() const;
};

// The printer as the user's texts name it: "NAME (ADDRESS)", or the address alone when there is
// no name.
std::string networkPrinterLabel(const std::string& name, const NetworkAddress& address);

// Connects (within timings.connect), reads the printer's state with DLE EOT 1, 2 and 4 (each
// answer within timings.answer) and closes the connection. A printer that does not answer gives
// an unknown state. Throws NetworkPrinterError (unreachable) when there is no connection or the
// printer drops it. Blocks: call it off the UI thread.
PrinterState readNetworkPrinterState(const NetworkAddress& address, const std::string& label,
                                     const NetworkPrinterTimings& timings = {});

// Prints one receipt over one connection: connects, reads the state and sends nothing when the
// printer is offline, out of paper, has its cover open or reports an error; else writes all of
// `bytes` (within timings.write), reads the state again and closes the connection. A printer
// that does not report its state is printed to all the same. Throws NetworkPrinterError, whose
// text names the printer as `label`: unreachable, refused (in words: `Printer "L" is out of
// paper.`), or incomplete (the write failed or did not end in time, the state turned bad while
// printing, or a printer that answered before the receipt does not answer after it). Every read
// from the printer is bounded in bytes and time, the close's included. Blocks: call it off the
// UI thread, one job at a time per printer. With StateGate::none the bytes go whatever the
// state (a drawer pulse), and only a printer that answered before but not after fails them.
NetworkPrintReport printToNetworkPrinter(const NetworkAddress& address, const std::string& label,
                                         const std::vector<std::uint8_t>& bytes,
                                         const NetworkPrinterTimings& timings = {},
                                         StateGate gate = StateGate::receipt);

}  // namespace printchannel
