#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>

#include "devices/bluetooth/bluetooth_service.h"
#include "devices/usb/usb_service.h"
#include "print/bluetooth_printer.h"
#include "print/spooler_printer.h"

namespace printchannel {

// The state of one printer selection sheet: the services its tabs use and its one result, the
// printer whose tab connected. The first choice of a tab settles the result; so does the start of
// any close, so that a connect that ends while the sheet slides away no longer counts. finished()
// is raised once, when the sheet has closed (or is destroyed without having closed).
class PrinterSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The sheet's state is made by openPrinterSheet")
    Q_PROPERTY(printchannel::UsbService* usbService READ usbService CONSTANT)
    Q_PROPERTY(printchannel::BluetoothService* bluetoothService READ bluetoothService CONSTANT)
    // Whether the sheet offers the "USB" tab; read once from the USB service.
    Q_PROPERTY(bool showUsb READ showUsb CONSTANT)

public:
    PrinterSheetModel(SpoolerPrinter* usb, BluetoothPrinter* bluetooth, QObject* parent = nullptr);
    ~PrinterSheetModel() override;

    UsbService* usbService() const { return _usb; }
    BluetoothService* bluetoothService() const { return _bluetooth; }
    bool showUsb() const { return _showUsb; }
    // The printer picked; nullptr while none is.
    PrinterSink* result() const { return _result; }
    bool isSettled() const { return _settled; }
    bool isFinished() const { return _finished; }

    // The "USB" or the "Bluetooth" tab connected a printer. Counts only while the result is open.
    Q_INVOKABLE void chooseUsb() { _choose(_usbPrinter); }
    Q_INVOKABLE void chooseBluetooth() { _choose(_bluetoothPrinter); }
    // The sheet starts to close: whatever comes later is no result.
    Q_INVOKABLE void settle();
    // The sheet has closed: finished() follows on the next turn of the event loop, once.
    Q_INVOKABLE void finish();

Q_SIGNALS:
    void finished();

private:
    void _choose(PrinterSink* printer);

    SpoolerPrinter* _usbPrinter;
    BluetoothPrinter* _bluetoothPrinter;
    QPointer<UsbService> _usb;
    QPointer<BluetoothService> _bluetooth;
    bool _showUsb = true;
    PrinterSink* _result = nullptr;
    bool _settled = false;
    bool _finished = false;
    bool _finishQueued = false;
};

}  // namespace printchannel
