#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "devices/network/printer_state.h"
#include "devices/serial/device_address.h"

namespace printchannel {

// A print or a state query on a printer device that did not succeed; what() names the printer,
// says why and what to do, and is shown to the user as it stands.
class DevicePrinterError : public std::runtime_error {
public:
    enum class Kind {
        notPluggedIn,  // no such device, or it went away before the receipt: nothing was sent
        cannotOpen,    // no permission, in use, not a printer's device: nothing was sent
        refused,       // the printer's state refuses receipts: nothing was sent
        incomplete,    // the receipt went out, but may not have printed whole
    };

    // `state`: why in the words that follow the printer's name ("is out of paper"), for a
    // printer that is not plugged in or refuses.
    DevicePrinterError(Kind kind, const std::string& text, std::string state = {})
        : std::runtime_error(text), _kind(kind), _state(std::move(state)) {}

    Kind kind() const { return _kind; }
    const std::string& state() const { return _state; }

private:
    Kind _kind;
    std::string _state;
};

// The device node of a printer: a serial port, set up with its line settings, or the node of a
// USB printer (/dev/usb/lpN), taken as it is.
struct PrinterDevice {
    std::string path;
    std::optional<SerialPort> serial;
};

struct DevicePrinterTimings {
    std::chrono::milliseconds answer{1000};  // each answer to a state query
    std::chrono::milliseconds write{10000};  // until the printer has taken all of the receipt
};

// What a print found out about the printer, for the print log.
struct DevicePrintReport {
    PrinterState before;  // asked before the receipt was sent
    PrinterState after;   // asked after it was sent; known whenever `before` is

    // "state unknown" when the printer does not report its state, "paper near end" when it says
    // so; empty otherwise.
    std::string note() const;
};

// Opens the device (without waiting for it), reads the printer's state with DLE EOT 1, 2 and 4
// (each answer within timings.answer) and closes it. A printer that does not answer gives an
// unknown state. Throws DevicePrinterError (notPluggedIn, cannotOpen) when the device cannot be
// opened or goes away. Blocks: call it off the UI thread.
PrinterState readDevicePrinterState(const PrinterDevice& device, const std::string& label,
                                    const DevicePrinterTimings& timings = {});

// Prints one receipt: opens the device, reads the state and sends nothing when the printer is
// offline, out of paper, has its cover open or reports an error; else writes all of `bytes`
// (within timings.write), reads the state again and closes the device. A printer that does not
// report its state is printed to all the same. Throws DevicePrinterError whose text names the
// printer as `label`: notPluggedIn, cannotOpen, refused (`Printer "L" is out of paper.`), or incomplete.
// Every read is bounded in bytes and time. Blocks: one job at a time per printer. With
// StateGate::none the bytes go whatever the state, as for a network printer.
DevicePrintReport printToDevicePrinter(const PrinterDevice& device, const std::string& label,
                                       const std::vector<std::uint8_t>& bytes,
                                       const DevicePrinterTimings& timings = {},
                                       StateGate gate = StateGate::receipt);

// The device of a USB printer: the node of the first plugged-in printer that matches `id`, from
// the printers that `sysfsRoot` shows. Throws DevicePrinterError (notPluggedIn) when none does.
PrinterDevice usbPrinterDevice(const UsbPrinterId& id, const std::string& label,
                               const std::string& sysfsRoot = "/sys");

}  // namespace printchannel
