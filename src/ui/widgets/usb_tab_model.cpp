/*
 * Lists the printers of the "USB" tab. start runs once and launches an asynchronous listing that
 * asks the spooler service for its queues and, when device printers are built in, reads the USB
 * printers plugged in under the sysfs root. Plugged printers come first under a header of their
 * own, with their addresses kept in _direct for isDirect, then the spooler queues. The finished
 * rows replace the model's rows and clear the loading flag. connectDevice succeeds at once for
 * every row.
 */
#include "ui/widgets/usb_tab_model.h"

#include <exception>

#include "names/visible_name.h"

#ifdef PRINTCHANNEL_HAS_DEVICE_PRINTERS
#include "devices/serial/device_address.h"
#endif

namespace printchannel {

UsbTabModel::UsbTabModel(QObject* parent) : DeviceListModel(parent) {}

void UsbTabModel::setSpoolerService(SpoolerService* spoolerService) {
    // Setting the same service again emits no change signal.
    if (_spoolerService == spoolerService)
        return;
    _spoolerService = spoolerService;
    emit spoolerServiceChanged();
}

// A queue with an empty name still gets a readable title.
QString UsbTabModel::titleOf(const SpoolerQueue& printer) {
    return printer.name.isEmpty() ? QStringLiteral("USB Printer") : printer.name;
}

// QueueKind::other, and any value the switch does not list, falls through to the plain printer
// icon.
QString UsbTabModel::iconOf(QueueKind kind) {
    switch (kind) {
        case QueueKind::usb:
            return QStringLiteral("icons/usb.svg");
        case QueueKind::network:
            return QStringLiteral("icons/network.svg");
        case QueueKind::other:
            break;
    }
    return QStringLiteral("icons/printer.svg");
}

void UsbTabModel::start() {
    // Repeated calls return here, so the listing runs only once however often start is called.
    if (_started)
        return;
    _started = true;
    _listPrinters();
}

QCoro::Task<> UsbTabModel::_listPrinters() {
    // The model can be destroyed while getQueues is awaited; this pointer turns null then and is
    // checked once the coroutine resumes.
    QPointer<UsbTabModel> self(this);
    QList<SpoolerQueue> printers;
    try {
        // With no spooler service the queue list stays empty, so only plugged printers can show.
        if (_spoolerService)
            printers = co_await _spoolerService->getQueues();
    } catch (const std::exception&) {
        // A failed listing shows like an empty one.
        printers.clear();
    }
    // Stops before any member is touched when the tab went away during the wait.
    if (!self)
        co_return;

    QList<Row> rows;
#ifdef PRINTCHANNEL_HAS_DEVICE_PRINTERS
    const std::vector<UsbPrinter> plugged = listUsbPrinters(_sysfsRoot.toStdString());
    if (!plugged.empty()) {
        // The section header appears only when at least one plugged printer was found.
        rows.append(Row{Kind::Header, QStringLiteral("USB printers"), {}, {}, false});
        for (const UsbPrinter& printer : plugged) {
            // The "usb:" prefix is what chooseUsb strips with mid(4); for example an id
            // "04B8:0202" becomes the address "usb:04B8:0202" and the pick "04B8:0202".
            const QString address = QString::fromStdString("usb:" + printer.id.text());
            const std::string name = usbPrinterName(printer);
            _direct.insert(address);
            rows.append(Row{Kind::Device,
                            name.empty() ? QStringLiteral("USB Printer")
                                         : QString::fromStdString(visibleName(name)),
                            address, QString::fromStdString(name), false,
                            QStringLiteral("icons/usb.svg")});
        }
        // A second header is added only when both sections have entries; queues alone are listed
        // without one.
        if (!printers.isEmpty())
            rows.append(Row{Kind::Header, QStringLiteral("Print queues"), {}, {}, false});
    }
#endif
    for (const SpoolerQueue& printer : std::as_const(printers))
        rows.append(Row{Kind::Device, titleOf(printer), printer.address, printer.name, false,
                        iconOf(printer.kind)});
    // Rows go in before loading turns false, so the spinner gives way to a full list.
    setRows(std::move(rows));
    _isLoading = false;
    emit loadingChanged();
}

QCoro::Task<bool> UsbTabModel::connectDevice(Row) {
    // A spooler printer needs no connect: its pick is its name, and the spooler takes jobs for it.
    co_return true;
}

}  // namespace printchannel
