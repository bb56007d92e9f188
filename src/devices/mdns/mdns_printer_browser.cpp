/*
 * Browses Avahi over D-Bus for raw-print printers and keeps a list of the resolved ones. start()
 * asks Avahi's Server to prepare a ServiceBrowser, and _browse subscribes to that browser's
 * ItemNew and ItemRemove before calling Start. Each ItemNew triggers an asynchronous
 * ResolveService whose reply announcedPrinterOf turns into an AnnouncedPrinter. The list holds one
 * entry per name, and printersChanged is emitted only when an entry is added, altered or removed.
 */
#include "devices/mdns/mdns_printer_browser.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace printchannel {

namespace {

const QString avahiService = QStringLiteral("org.freedesktop.Avahi");
const QString serverInterface = QStringLiteral("org.freedesktop.Avahi.Server");
const QString browserInterface = QStringLiteral("org.freedesktop.Avahi.ServiceBrowser");
constexpr int anyInterface = -1;  // AVAHI_IF_UNSPEC
constexpr int ipv4 = 0;           // AVAHI_PROTO_INET
constexpr int callBound = 5000;   // ms; Avahi gives up resolving a name after 5 seconds itself

}  // namespace

// Reads positions 2 (name), 5 (host name), 7 (address) and 8 (port), so a reply with fewer than 9
// arguments is rejected.
std::optional<AnnouncedPrinter> announcedPrinterOf(const QList<QVariant>& resolved) {
    if (resolved.size() < 9)
        return std::nullopt;
    const QVariant& name = resolved.at(2);
    const QVariant& host = resolved.at(5);
    const QVariant& address = resolved.at(7);
    const QVariant& port = resolved.at(8);
    // The port must arrive as a D-Bus uint16 (UShort); any other type for any of the four values
    // rejects the whole reply.
    if (name.typeId() != QMetaType::QString || host.typeId() != QMetaType::QString ||
        address.typeId() != QMetaType::QString || port.typeId() != QMetaType::UShort)
        return std::nullopt;
    // The struct's host gets the resolved address at 7, not the host name at 5; that host name
    // only replaces an empty service name.
    AnnouncedPrinter printer{name.toString(), address.toString(),
                             static_cast<quint16>(port.toUInt())};
    if (printer.name.isEmpty())
        printer.name = host.toString();
    // For example, an empty address or port 0 yields std::nullopt even when a name is present.
    if (printer.host.isEmpty() || printer.port == 0)
        return std::nullopt;
    return printer;
}

MdnsPrinterBrowser::MdnsPrinterBrowser(QDBusConnection bus, QObject* parent)
    : QObject(parent), _bus(std::move(bus)) {}

MdnsPrinterBrowser::~MdnsPrinterBrowser() {
    // Avahi also frees it when this client leaves the bus; a long-running program says so itself.
    if (!_browserPath.isEmpty() && _bus.isConnected())
        _bus.send(QDBusMessage::createMethodCall(avahiService, _browserPath, browserInterface,
                                                 QStringLiteral("Free")));
}

void MdnsPrinterBrowser::start() {
    if (_started)
        return;
    _started = true;
    // _started is already set, so on a disconnected bus start() gives up for good rather than
    // retrying on a later call.
    if (!_bus.isConnected())
        return;
    // Prepared, then started once its signals are subscribed: a browser made and started at once
    // may announce printers before anyone listens.
    QDBusMessage prepare = QDBusMessage::createMethodCall(
        avahiService, QStringLiteral("/"), serverInterface, QStringLiteral("ServiceBrowserPrepare"));
    prepare << anyInterface << ipv4 << QString::fromLatin1(rawPrinterServiceType) << QString()
            << 0u;
    // The watcher is a child of this object, so it goes away with the browser even when no reply
    // arrives within callBound.
    auto* watcher = new QDBusPendingCallWatcher(_bus.asyncCall(prepare, callBound), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        // No Avahi (or one older than 0.8): no list, and nothing to tell the user.
        const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
        if (reply.isError())
            return;
        _browse(reply.value().path());
    });
}

void MdnsPrinterBrowser::_browse(const QString& path) {
    // The path is stored before subscribing, so the destructor frees the browser even when Start
    // fails.
    _browserPath = path;
    _bus.connect(avahiService, path, browserInterface, QStringLiteral("ItemNew"), this,
                 SLOT(_itemNew(int, int, QString, QString, QString, uint)));
    _bus.connect(avahiService, path, browserInterface, QStringLiteral("ItemRemove"), this,
                 SLOT(_itemRemove(int, int, QString, QString, QString, uint)));
    _bus.asyncCall(
        QDBusMessage::createMethodCall(avahiService, path, browserInterface, QStringLiteral("Start")),
        callBound);
}

void MdnsPrinterBrowser::_itemNew(int interface, int protocol, const QString& name,
                                  const QString& type, const QString& domain, uint) {
    QDBusMessage resolve = QDBusMessage::createMethodCall(
        avahiService, QStringLiteral("/"), serverInterface, QStringLiteral("ResolveService"));
    // The address protocol is fixed to IPv4, so the address at position 7 is an IPv4 one;
    // interface and protocol come from the item.
    resolve << interface << protocol << name << type << domain << ipv4 << 0u;
    auto* watcher = new QDBusPendingCallWatcher(_bus.asyncCall(resolve, callBound), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        if (watcher->isError())
            return;  // gone again, or it does not answer: not listed
        const std::optional<AnnouncedPrinter> printer =
            announcedPrinterOf(watcher->reply().arguments());
        if (!printer)
            return;
        // A printer seen on two interfaces is one row.
        for (AnnouncedPrinter& known : _printers) {
            if (known.name == printer->name) {
                if (known == *printer)
                    return;
                known = *printer;
                emit printersChanged();
                return;
            }
        }
        _printers.append(*printer);
        emit printersChanged();
    });
}

void MdnsPrinterBrowser::_itemRemove(int, int, const QString& name, const QString&,
                                     const QString&, uint) {
    // One ItemRemove drops the entry for that name, whichever interface it came from; an unknown
    // name emits nothing.
    if (_printers.removeIf([&](const AnnouncedPrinter& p) { return p.name == name; }) > 0)
        emit printersChanged();
}

}  // namespace printchannel
