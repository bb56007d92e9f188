#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>

#include "devices/bluetooth/bluetooth_service.h"
#include "devices/spooler_service/spooler_service.h"
#include "print/printers.h"

namespace printchannel {

// The state of one printer selection sheet: the role it asks a printer for, the services its tabs
// use and its one result, the printer that a tab picked. The first choice of a tab settles the result; so does the start of
// any close, so that a connect that ends while the sheet slides away no longer counts. finished()
// is raised once, when the sheet has closed (or is destroyed without having closed).
class PrinterSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The sheet's state is made by openPrinterSheet")
    Q_PROPERTY(printchannel::SpoolerService* spoolerService READ spoolerService CONSTANT)
    Q_PROPERTY(printchannel::BluetoothService* bluetoothService READ bluetoothService CONSTANT)
    // Whether the sheet offers the "USB" tab; read once from the USB service.
    Q_PROPERTY(bool showUsb READ showUsb CONSTANT)
    // The role that the pick will serve ("receipt", "kitchen", ...).
    Q_PROPERTY(QString role READ role CONSTANT)

public:
    PrinterSheetModel(SpoolerService* spoolerService, BluetoothService* bluetooth, QString role,
                      QObject* parent = nullptr);
    ~PrinterSheetModel() override;

    SpoolerService* spoolerService() const { return _spoolerService; }
    BluetoothService* bluetoothService() const { return _bluetooth; }
    bool showUsb() const { return _showUsb; }
    QString role() const { return _role; }
    // The printer picked; none while none is.
    const std::optional<PrinterReference>& result() const { return _result; }
    bool isSettled() const { return _settled; }
    bool isFinished() const { return _finished; }

    // The "USB" tab picked the spooler's printer `name`, or the "Bluetooth" tab connected the
    // device `address`. Counts only while the result is open.
    Q_INVOKABLE void chooseSpooler(const QString& name) {
        _choose({PrinterReference::Kind::spooler, name.toStdString()});
    }
    Q_INVOKABLE void chooseBluetooth(const QString& address) {
        _choose({PrinterReference::Kind::bluetooth, address.toStdString()});
    }
    // The "USB" tab picked a USB printer straight from its device: "usb:VENDOR:PRODUCT[:SERIAL]".
    Q_INVOKABLE void chooseUsb(const QString& reference) {
        _choose({PrinterReference::Kind::usb, reference.mid(4).toStdString()});
    }
    // The "Network" tab found the printer at `address` ("HOST[:PORT]") taking receipts.
    Q_INVOKABLE void chooseNetwork(const QString& address) {
        _choose({PrinterReference::Kind::network, address.toStdString()});
    }
    // The sheet starts to close: whatever comes later is no result.
    Q_INVOKABLE void settle();
    // The sheet has closed: finished() follows on the next turn of the event loop, once.
    Q_INVOKABLE void finish();

Q_SIGNALS:
    void finished();

private:
    void _choose(PrinterReference printer);

    QPointer<SpoolerService> _spoolerService;
    QPointer<BluetoothService> _bluetooth;
    QString _role;
    bool _showUsb = true;
    std::optional<PrinterReference> _result;
    bool _settled = false;
    bool _finished = false;
    bool _finishQueued = false;
};

}  // namespace printchannel
