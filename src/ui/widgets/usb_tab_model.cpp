#include "ui/widgets/usb_tab_model.h"

#include <exception>

namespace printchannel {

UsbTabModel::UsbTabModel(QObject* parent) : DeviceListModel(parent) {}

void UsbTabModel::setUsbService(UsbService* usb) {
    if (_usb == usb)
        return;
    _usb = usb;
    emit usbServiceChanged();
}

QString UsbTabModel::titleOf(const UsbPrinter& printer) {
    return printer.name.isEmpty() ? QStringLiteral("USB Printer") : printer.name;
}

void UsbTabModel::start() {
    if (_started)
        return;
    _started = true;
    _listPrinters();
}

QCoro::Task<> UsbTabModel::_listPrinters() {
    QPointer<UsbTabModel> self(this);
    QList<UsbPrinter> printers;
    try {
        if (_usb)
            printers = co_await _usb->getUsbPrinters();
    } catch (const std::exception&) {
        // A failed listing shows like an empty one.
        printers.clear();
    }
    if (!self)
        co_return;

    QList<Row> rows;
    rows.reserve(printers.size());
    for (const UsbPrinter& printer : std::as_const(printers))
        rows.append(Row{Kind::Device, titleOf(printer), printer.address, printer.name, false});
    setRows(std::move(rows));
    _isLoading = false;
    emit loadingChanged();
}

QCoro::Task<bool> UsbTabModel::connectDevice(Row) {
    // A spooler printer needs no connect: its pick is its name, and the spooler takes jobs for it.
    co_return true;
}

}  // namespace printchannel
