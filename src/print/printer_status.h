#pragma once

// What the page learns of a printer's state, read from each kind of printer. Qt-free.

#include <string_view>

#include "devices/network/printer_state.h"
#include "devices/spooler/spooler.h"

namespace printchannel {

enum class PrinterStatus {
    ready,
    paperLow,   // prints, but its paper is near its end
    paperOut,
    coverOpen,
    offline,    // cannot be reached, or says it is offline
    stopped,    // takes no receipts: a stopped or rejecting queue, a printer in error
    unknown,    // did not say (in time), or cannot tell
};

// The state as the page reads it: "ready", "paper-low", "paper-out", "cover-open", "offline",
// "stopped", "unknown".
std::string_view statusName(PrinterStatus status);

// A spooler queue: what its printer reports first (paper, cover, offline), then whether the queue
// itself stopped or turned jobs away. A queue the spooler does not know is offline.
PrinterStatus statusOfQueue(const QueueState& queue);

// A network printer from its DLE EOT answers; one that does not answer them is unknown.
PrinterStatus statusOfNetworkPrinter(const PrinterState& state);

// A Bluetooth printer from its link: ready while it is connected, else offline.
PrinterStatus statusOfBluetoothLink(bool connected);

}  // namespace printchannel
