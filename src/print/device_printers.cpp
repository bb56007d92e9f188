/*
 * Makes and caches one PrinterSink per printer reference, by the reference's text, and reads
 * printers' statuses. The sink type is chosen by kind: spooler queue, Bluetooth, network, serial,
 * or USB. A reference that cannot be parsed, or a kind this build cannot reach, gets an
 * UnreachablePrinter, which fails every send. reading() reaches network and attached printers
 * through the cached sinks from printer(), so a state read queues behind their receipts. It splits
 * the caller's time bound among the connection and the answers.
 */
#include "print/device_printers.h"

#include <stdexcept>

#include "print/bluetooth_printer.h"
#ifdef PRINTCHANNEL_HAS_DEVICE_PRINTERS
#include "print/attached_printer.h"
#endif
#include "print/network_printer.h"
#include "print/print_error.h"
#include "print/spooler_printer.h"

namespace printchannel {

namespace {

// A kind of printer that this build cannot reach: every receipt fails with a clear text.
class UnreachablePrinter : public PrinterSink {
public:
    // Holds the whole reference, so its kind, target and text can be put in the failure message.
    explicit UnreachablePrinter(PrinterReference printer) : _printer(std::move(printer)) {}

    QString transport() const override { return QString::fromLatin1(kindName(_printer.kind)); }
    QString name() const override { return QString::fromStdString(_printer.target); }
    QCoro::Task<SendResult> send(ReceiptBytes) override {
        // The co_return below makes this a coroutine, so the PrintError reaches the caller when
        // the task is awaited.
        throw PrintError("Printer \"" + _printer.text() + "\" cannot be reached by this program.");
        co_return SendResult{};
    }

private:
    PrinterReference _printer;
};

// A printer on a serial port or USB; one this build cannot reach, or whose reference cannot be
// read, fails every receipt.
std::unique_ptr<PrinterSink> attachedPrinter(const PrinterReference& printer) {
#ifdef PRINTCHANNEL_HAS_DEVICE_PRINTERS
    // A parse failure throws std::invalid_argument. It is swallowed here so the reference falls
    // through to an UnreachablePrinter.
    try {
        if (printer.kind == PrinterReference::Kind::serial)
            return std::make_unique<AttachedPrinter>(parseSerialPort(printer.target));
        return std::make_unique<AttachedPrinter>(parseUsbPrinterId(printer.target));
    } catch (const std::invalid_argument&) {
    }
#endif
    return std::make_unique<UnreachablePrinter>(printer);
}

}  // namespace

DevicePrinters::DevicePrinters(SpoolerService& spooler, BluetoothService& bluetooth)
    : _spooler(&spooler), _bluetooth(&bluetooth) {}

DevicePrinters::~DevicePrinters() = default;

PrinterSink& DevicePrinters::printer(const PrinterReference& printer) {
    // operator[] inserts an empty slot on the first lookup. References with the same text
    // therefore share one sink, which lives as long as this object.
    std::unique_ptr<PrinterSink>& sink = _printers[printer.text()];
    if (sink)
        return *sink;
    const QString target = QString::fromStdString(printer.target);
    switch (printer.kind) {
        case PrinterReference::Kind::spooler:
            sink = std::make_unique<SpoolerPrinter>(*_spooler, target);
            break;
        case PrinterReference::Kind::bluetooth:
            // Every Bluetooth sink gets the same _bluetoothLink gate, so their receipts go out one
            // at a time.
            sink = std::make_unique<BluetoothPrinter>(*_bluetooth, target, _bluetoothLink);
            break;
        case PrinterReference::Kind::network:
            // An address that cannot be parsed yields an UnreachablePrinter. reading() then sees a
            // failed cast and reports the default reading.
            if (const auto address = parseNetworkAddress(printer.target)) {
                sink = std::make_unique<NetworkPrinter>(*address);
                break;
            }
            sink = std::make_unique<UnreachablePrinter>(printer);
            break;
        case PrinterReference::Kind::serial:
        case PrinterReference::Kind::usb:
            sink = attachedPrinter(printer);
            break;
        default:
            sink = std::make_unique<UnreachablePrinter>(printer);
            break;
    }
    return *sink;
}

QCoro::Task<std::optional<PrinterReference>> DevicePrinters::connectedPrinter() {
    // Not connected, or connected with an empty address, means there is no printer to report.
    const bool connected = co_await _bluetooth->isConnected();
    if (!connected)
        co_return std::nullopt;
    const QString address = _bluetooth->printingLayer().connectedAddress();
    if (address.isEmpty())
        co_return std::nullopt;
    co_return PrinterReference{PrinterReference::Kind::bluetooth, address.toStdString()};
}

QCoro::Task<PrinterStatus> DevicePrinters::status(const PrinterReference& printer,
                                                  std::chrono::milliseconds bound) {
    // Only the status part of the reading; the drawer state is dropped.
    const PrinterReading answer = co_await reading(printer, bound);
    co_return answer.status;
}

QCoro::Task<PrinterReading> DevicePrinters::reading(const PrinterReference& printer,
                                                    std::chrono::milliseconds bound) {
    // The drawer's switch, from the same DLE EOT 1 answer as the state.
    const auto withDrawer = [](const PrinterState& state) {
        return PrinterReading{statusOfNetworkPrinter(state),
                              state.known ? std::optional(state.drawerPinHigh) : std::nullopt};
    };
    const QString target = QString::fromStdString(printer.target);
    switch (printer.kind) {
        case PrinterReference::Kind::spooler: {
            // A queue whose state cannot be had within the bound reports unknown.
            const std::optional<QueueState> queue = co_await _spooler->queueState(target, bound);
            co_return PrinterReading{queue ? statusOfQueue(*queue) : PrinterStatus::unknown, {}};
        }
        case PrinterReference::Kind::network: {
            // The cast fails when printer() made an UnreachablePrinter for this reference.
            auto* networkPrinter = dynamic_cast<NetworkPrinter*>(&this->printer(printer));
            if (!networkPrinter)
                co_return PrinterReading{};  // an address that cannot be read
            // The three answers and the connection within the bound.
            NetworkPrinterTimings timings;
            // With a 2000 ms bound this gives 1200 ms to connect and 250 ms for each answer. 1200
            // + 3 × 250 = 1950 ms, which fits within the bound.
            timings.connect = bound * 3 / 5;
            timings.answer = bound / 8;
            try {
                const PrinterState state = co_await networkPrinter->readState(timings);
                co_return withDrawer(state);
            } catch (const PrintError&) {
                // A PrintError from the read means no connection, so the printer counts as offline
                // rather than unknown.
                co_return PrinterReading{PrinterStatus::offline, {}};  // no connection
            }
        }
        case PrinterReference::Kind::serial:
        case PrinterReference::Kind::usb: {
#ifdef PRINTCHANNEL_HAS_DEVICE_PRINTERS
            auto* attached = dynamic_cast<AttachedPrinter*>(&this->printer(printer));
            if (!attached)
                co_return PrinterReading{};  // a reference that cannot be read
            // The three answers within the bound.
            DevicePrinterTimings timings;
            // With a 2000 ms bound each answer gets 500 ms, so the three answers take at most 1500
            // ms. Opening the device is not given part of the bound.
            timings.answer = bound / 4;
            try {
                const PrinterState state = co_await attached->readState(timings);
                co_return withDrawer(state);
            } catch (const PrintError&) {
                // not plugged in, or cannot be opened
                co_return PrinterReading{PrinterStatus::offline, {}};
            }
#else
            // Without device-printer support, serial and USB printers report the default reading.
            co_return PrinterReading{};
#endif
        }
        case PrinterReference::Kind::bluetooth: {
            // Reports connected only when the link is up and the connected device is this
            // printer's address. Another printer holding the link counts as not connected.
            const bool connected = co_await _bluetooth->isConnected();
            // Addresses are hexadecimal: the settings may write them in either case.
            co_return PrinterReading{
                statusOfBluetoothLink(connected &&
                                      _bluetooth->printingLayer().connectedAddress().compare(
                                          target, Qt::CaseInsensitive) == 0),
                {}};
        }
        default:
            // Kinds not handled above fall through to the default reading.
            break;
    }
    co_return PrinterReading{};
}

}  // namespace printchannel
