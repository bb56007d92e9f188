#pragma once

#include <map>
#include <memory>
#include <string>

#include "async/fifo_gate.h"
#include "devices/bluetooth/bluetooth_service.h"
#include "devices/spooler_service/spooler_service.h"
#include "print/printers.h"

namespace printchannel {

// The printers of this machine: spooler queues, Bluetooth LE, network, serial and USB printers,
// made on first use.
class DevicePrinters : public Printers {
public:
    // The services must outlive this object.
    DevicePrinters(SpoolerService& spooler, BluetoothService& bluetooth);
    ~DevicePrinters() override;

    PrinterSink& printer(const PrinterReference& printer) override;
    QCoro::Task<std::optional<PrinterReference>> connectedPrinter() override;
    // A queue from the spooler, a network, serial or USB printer from its DLE EOT answers (in
    // the printer's line), a Bluetooth printer from its link.
    QCoro::Task<PrinterStatus> status(const PrinterReference& printer,
                                      std::chrono::milliseconds bound) override;
    QCoro::Task<PrinterReading> reading(const PrinterReference& printer,
                                        std::chrono::milliseconds bound) override;

    SpoolerService& spoolerService() { return *_spooler; }
    BluetoothService& bluetoothService() { return *_bluetooth; }

private:
    SpoolerService* _spooler;
    BluetoothService* _bluetooth;
    FifoGate _bluetoothLink{1};
    std::map<std::string, std::unique_ptr<PrinterSink>> _printers;
};

}  // namespace printchannel
