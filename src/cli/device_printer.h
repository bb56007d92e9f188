#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <vector>

#include "devices/network/printer_state.h"
#include "settings/printer_reference.h"

namespace printchannel::cli {

// True when `printer` is a serial port or a USB printer, which the command reaches directly.
bool isDevicePrinter(const PrinterReference& printer);

// One receipt straight to a serial or USB printer, its state read before and after: nothing is
// sent to one that cannot print. Returns the exit code (0 printed; 1 not plugged in, cannot be
// opened, refused or incomplete; 2 a reference that cannot be read) after writing any failure or
// note to `err`. Where this build has no device printers (Windows), says so and returns 1.
// With StateGate::none the bytes go whatever the state (a drawer pulse).
int printToDevice(const PrinterReference& printer, std::optional<std::chrono::seconds> timeout,
                  const std::vector<std::uint8_t>& bytes, std::ostream& err,
                  StateGate gate = StateGate::receipt);

// `status` for a serial or USB printer: its state in words to `out`. 0 it takes receipts, 1 it
// does not, 2 it cannot be opened or the reference cannot be read.
int deviceStatus(const PrinterReference& printer, std::ostream& out, std::ostream& err);

// The USB printers plugged in, one a line as "usb:VENDOR:PRODUCT[:SERIAL]  MAKE MODEL", after a
// heading; nothing when there is none (or the build has none). False when nothing was written.
bool listDevicePrinters(std::ostream& out);

}  // namespace printchannel::cli
