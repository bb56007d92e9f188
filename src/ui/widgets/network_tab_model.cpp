/*
 * Lists printers announced over mDNS and checks a chosen printer before it is picked. start
 * creates the browser once, and each printersChanged rebuilds the rows through setRows. A typed
 * address goes through connectUnlisted and a tapped row through connectRow; both reach
 * connectDevice through the base class. connectDevice reads the printer's state off the UI thread,
 * puts it into status, and succeeds only when the printer does not refuse receipts.
 */
#include "ui/widgets/network_tab_model.h"

#include <QPointer>
#include <exception>

#include "devices/network/network_address.h"
#include "names/visible_name.h"
#include "print/network_printer.h"

namespace printchannel {

NetworkTabModel::NetworkTabModel(QObject* parent) : DeviceListModel(parent) {}

void NetworkTabModel::start() {
    if (_started)
        return;
    _started = true;
    // Parented to the model, so the browser goes away with the tab.
    _browser = new MdnsPrinterBrowser(QDBusConnection::systemBus(), this);
    connect(_browser, &MdnsPrinterBrowser::printersChanged, this, &NetworkTabModel::_listAnnounced);
    _browser->start();
}

void NetworkTabModel::_listAnnounced() {
    QList<Row> rows;
    const QList<AnnouncedPrinter>& printers = _browser->printers();
    if (!printers.isEmpty())
        rows.append(Row{Kind::Header, QStringLiteral("Printers on this network"), {}, {}, false});
    for (const AnnouncedPrinter& printer : printers) {
        const NetworkAddress address{printer.host.toStdString(), printer.port};
        // The list writes out what a name hides; the texts of a check do the same (below).
        rows.append(Row{Kind::Device, printer.name, QString::fromStdString(address.text()),
                        printer.name, false});
    }
    setRows(std::move(rows));
}

void NetworkTabModel::connectAddress(const QString& address) {
    // Returning here keeps a parse message from replacing the status of a check that is running.
    if (isConnecting())
        return;
    const QString typed = address.trimmed();
    const auto parsed = parseNetworkAddress(typed.toStdString());
    if (!parsed) {
        _setStatus(typed.isEmpty()
                       ? QStringLiteral("Enter the printer's host name or IP address.")
                       : QStringLiteral("\"%1\" is no printer address: give a host name or IP "
                                        "address, and :PORT when it is not 9100.")
                             .arg(QString::fromStdString(visibleName(typed.toStdString()))),
                   true);
        return;
    }
    // The address is the parsed text, so connectDevice parses it again; the name is empty, as
    // there is no announced name.
    connectUnlisted(Row{Kind::Device, typed, QString::fromStdString(parsed->text()), {}, false});
}

QCoro::Task<bool> NetworkTabModel::connectDevice(Row row) {
    QPointer<NetworkTabModel> self(this);
    // Cleared first, so status is empty while the check runs.
    _setStatus({}, false);
    const auto address = parseNetworkAddress(row.address.toStdString());
    if (!address)
        co_return false;
    const QString name = QString::fromStdString(visibleName(row.name.toStdString()));
    const QString label = QString::fromStdString(networkPrinterLabel(name.toStdString(), *address));
    QString status;
    bool printable = false;
    try {
        const QCoro::Task<PrinterState> reading =
            readNetworkPrinterStateOffThread(*address, name);
        const PrinterState state = co_await reading;
        printable = !state.refusesReceipts();
        status = QStringLiteral("Printer \"%1\" %2.")
                     .arg(label, QString::fromStdString(state.words()));
    } catch (const std::exception& error) {
        // The error's text becomes the status, shown as a problem because printable stays false.
        status = QString::fromUtf8(error.what());
    }
    // The tab may have gone while the printer was asked.
    if (self)
        self->_setStatus(status, !printable);
    co_return printable;
}

void NetworkTabModel::_setStatus(QString status, bool problem) {
    // No statusChanged when neither text nor flag changed.
    if (_status == status && _statusIsProblem == problem)
        return;
    _status = std::move(status);
    _statusIsProblem = problem;
    emit statusChanged();
}

}  // namespace printchannel
