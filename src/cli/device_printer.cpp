/*
 * Sends receipts to serial and USB printers, reads their status and lists USB printers for the
 * command-line tool, turning parse and device failures into messages and exit codes. Printing and
 * status both resolve a reference first to a label and then to a device before calling the device
 * layer. In a build without device printers the same three functions report that the printer
 * cannot be reached and return failure codes.
 */
#include "cli/device_printer.h"

#include <iostream>
#include <stdexcept>
#include <string>

#ifdef PRINTCHANNEL_HAS_DEVICE_PRINTERS
#include "devices/serial/device_address.h"
#include "devices/serial/device_transport.h"
#endif

namespace printchannel::cli {

bool isDevicePrinter(const PrinterReference& printer) {
    return printer.kind == PrinterReference::Kind::serial ||
           printer.kind == PrinterReference::Kind::usb;
}

#ifdef PRINTCHANNEL_HAS_DEVICE_PRINTERS

namespace {

// The printer as the user's texts name it: a serial port by its device, a USB printer by its
// reference.
std::string labelOf(const PrinterReference& printer) {
    // A serial printer is labelled by the device parsed from its target; any other kind uses the
    // reference text.
    if (printer.kind == PrinterReference::Kind::serial)
        return parseSerialPort(printer.target).device;
    return printer.text();
}

// The device of the reference. Throws std::invalid_argument for a reference that cannot be read,
// DevicePrinterError for a USB printer that is not plugged in.
PrinterDevice deviceOf(const PrinterReference& printer, const std::string& label) {
    if (printer.kind == PrinterReference::Kind::serial) {
        SerialPort port = parseSerialPort(printer.target);
        return {port.device, port};
    }
    return usbPrinterDevice(parseUsbPrinterId(printer.target), label);
}

}  // namespace

int printToDevice(const PrinterReference& printer, std::optional<std::chrono::seconds> timeout,
                  const std::vector<std::uint8_t>& bytes, std::ostream& err, StateGate gate) {
    std::string label;
    PrinterDevice device;
    // Parsing and lookup share one try block: a reference that cannot be read gives exit 2, and a
    // device error, such as a USB printer that is not plugged in, gives exit 1.
    try {
        label = labelOf(printer);
        device = deviceOf(printer, label);
    } catch (const std::invalid_argument& error) {
        err << "'" << printer.text() << "': " << error.what() << '\n';
        return 2;
    } catch (const DevicePrinterError& error) {
        err << error.what() << '\n';
        return 1;
    }
    DevicePrinterTimings timings;
    // A given timeout replaces only the write timing; the other timings keep their defaults.
    if (timeout)
        timings.write = *timeout;
    try {
        const DevicePrintReport report = printToDevicePrinter(device, label, bytes, timings, gate);
        // A non-empty note means there is a state worth telling. The later state is preferred when
        // it is known, otherwise the earlier one; an unknown state adds that the receipt was sent.
        // The result stays 0 either way.
        if (!report.note().empty()) {
            const PrinterState& last = report.after.known ? report.after : report.before;
            err << "Printer \"" << label << "\" " << last.words()
                << (last.known ? "." : "; the receipt was sent.") << '\n';
        }
        return 0;
    } catch (const DevicePrinterError& error) {
        err << error.what() << '\n';
        return 1;
    }
}

int deviceStatus(const PrinterReference& printer, std::ostream& out, std::ostream& err) {
    try {
        const std::string label = labelOf(printer);
        const PrinterState state = readDevicePrinterState(deviceOf(printer, label), label);
        out << "Printer \"" << label << "\" " << state.words() << ".\n";
        // Exit 1 when the printer refuses receipts; a device error here gives 2, unlike when
        // printing.
        return state.refusesReceipts() ? 1 : 0;
    } catch (const std::invalid_argument& error) {
        err << "'" << printer.text() << "': " << error.what() << '\n';
        return 2;
    } catch (const DevicePrinterError& error) {
        err << error.what() << '\n';
        return 2;
    }
}

// Only USB printers are listed; false tells the caller that nothing was written.
bool listDevicePrinters(std::ostream& out) {
    const std::vector<UsbPrinter> printers = listUsbPrinters();
    if (printers.empty())
        return false;
    out << "\nUSB printers:\n";
    for (const UsbPrinter& printer : printers)
        out << usbPrinterLine(printer) << '\n';
    return true;
}

#else

namespace {

constexpr const char* notBuilt =
    "\" cannot be reached by this build: on Windows, a USB printer prints through its spooler "
    "queue, and serial ports are not supported yet.\n";

}  // namespace

int printToDevice(const PrinterReference& printer, std::optional<std::chrono::seconds>,
                  const std::vector<std::uint8_t>&, std::ostream& err, StateGate) {
    // notBuilt begins with the closing quote, so the printer text appears in quotes.
    err << "Printer \"" << printer.text() << notBuilt;
    return 1;
}

int deviceStatus(const PrinterReference& printer, std::ostream&, std::ostream& err) {
    err << "Printer \"" << printer.text() << notBuilt;
    return 2;
}

bool listDevicePrinters(std::ostream&) {
    return false;
}

#endif

}  // namespace printchannel::cli
