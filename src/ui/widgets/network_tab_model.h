#pragma once

#include <QtQml/qqmlregistration.h>
#include <QQmlParserStatus>

#include "devices/mdns/mdns_printer_browser.h"
#include "ui/widgets/device_list_model.h"

namespace printchannel {

// The state of the "Network" tab: an address that the user types, and the printers that announce
// themselves on the network (when avahi-daemon runs). "Connect" (or a tap on a listed printer)
// reads the printer's state on a worker thread and shows it in words; a printer that takes
// receipts (ready, paper near its end, or no state reported) is then picked as
// "network:HOST[:PORT]". One that does not (offline, out of paper, cover open, error) or cannot be
// reached is picked not.
class NetworkTabModel : public DeviceListModel, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // The outcome of the last check in words, e.g. `Printer "10.0.0.5" is out of paper.`; empty
    // before the first one and while one runs.
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    // Whether `status` tells of a problem (it is shown in red).
    Q_PROPERTY(bool statusIsProblem READ statusIsProblem NOTIFY statusChanged)

public:
    explicit NetworkTabModel(QObject* parent = nullptr);

    QString status() const { return _status; }
    bool statusIsProblem() const { return _statusIsProblem; }

    // "Connect": checks the printer at `address` ("HOST" or "HOST:PORT", IPv6 in brackets).
    Q_INVOKABLE void connectAddress(const QString& address);

    // Sets the tab up: starts the listing of announced printers. Runs once.
    void start();

    void classBegin() override {}
    void componentComplete() override { start(); }

Q_SIGNALS:
    void statusChanged();

protected:
    QCoro::Task<bool> connectDevice(Row row) override;

private:
    void _setStatus(QString status, bool problem);
    void _listAnnounced();

    MdnsPrinterBrowser* _browser = nullptr;
    QString _status;
    bool _statusIsProblem = false;
    bool _started = false;
};

}  // namespace printchannel
