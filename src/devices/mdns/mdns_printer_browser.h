#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <optional>

namespace printchannel {

// The service type of printers that take raw print data on a TCP port (9100).
inline constexpr char rawPrinterServiceType[] = "_pdl-datastream._tcp";

// A printer that announced itself: its service name and where it listens.
struct AnnouncedPrinter {
    QString name;  // the announced name, e.g. "Kitchen"
    QString host;  // the IPv4 address it resolved to
    quint16 port = 0;

    bool operator==(const AnnouncedPrinter&) const = default;
};

// Reads the answer of Avahi's Server.ResolveService (interface, protocol, name, type, domain,
// host, address protocol, address, port, txt, flags). std::nullopt when it is not of that form
// or names no address or port.
std::optional<AnnouncedPrinter> announcedPrinterOf(const QList<QVariant>& resolved);

// Lists the printers that announce rawPrinterServiceType on the local network, through Avahi's
// D-Bus API (org.freedesktop.Avahi). Without avahi-daemon (or a system bus) the list stays empty
// and nothing is reported: typing an address still works. Only IPv4 announcements are taken: an
// IPv6 link-local address is of no use without its interface.
class MdnsPrinterBrowser : public QObject {
    Q_OBJECT

public:
    explicit MdnsPrinterBrowser(QDBusConnection bus = QDBusConnection::systemBus(),
                                QObject* parent = nullptr);
    ~MdnsPrinterBrowser() override;

    // Asks Avahi for the printers; they come and go through printersChanged(). Runs once.
    void start();

    // The printers resolved so far, in the order they came, one per announced name.
    const QList<AnnouncedPrinter>& printers() const { return _printers; }

Q_SIGNALS:
    void printersChanged();

private Q_SLOTS:
    void _itemNew(int interface, int protocol, const QString& name, const QString& type,
                  const QString& domain, uint flags);
    void _itemRemove(int interface, int protocol, const QString& name, const QString& type,
                     const QString& domain, uint flags);

private:
    void _browse(const QString& path);

    QDBusConnection _bus;
    QString _browserPath;  // Avahi's browser object, freed when this goes
    QList<AnnouncedPrinter> _printers;
    bool _started = false;
};

}  // namespace printchannel
