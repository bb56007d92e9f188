/*
 * Imitates avahi-daemon on a private session bus from a child dbus-daemon: one virtual object at
 * "/" and below answers ServiceBrowserPrepare, Start, Free and ResolveService, and emits ItemNew
 * and ItemRemove for announced services. Tests announce and withdraw services, switch whether the
 * Avahi name is owned, read back every member called, and reach the bus as a client through
 * clientBus(). When the daemon or the connection fails, _why holds the reason, _server stays null
 * and setServing, announce and withdraw do nothing.
 */
#include "standin_avahi.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QList>

namespace printchannel::test {

namespace {

const QString avahiService = QStringLiteral("org.freedesktop.Avahi");
const QString serverInterface = QStringLiteral("org.freedesktop.Avahi.Server");
const QString browserInterface = QStringLiteral("org.freedesktop.Avahi.ServiceBrowser");
const QString connectionName = QStringLiteral("printchannel-standin-avahi");

// One announced service; the port is the one handed back by ResolveService.
struct Service {
    QString name;
    QString type;
    QString address;
    quint16 port = 0;
};

// One browser a client prepared, with the service type it watches; only a started browser gets
// signals.
struct Browser {
    QString path;
    QString type;
    bool started = false;
};

}  // namespace

// Every message to "/" and the paths below it, answered by hand as avahi-daemon answers them.
class StandInAvahi::Server : public QDBusVirtualObject {
public:
    explicit Server(QDBusConnection bus) : _bus(std::move(bus)) {}

    QDBusConnection bus() const { return _bus; }
    // Records the member of every message reaching the object, including members it does not
    // answer.
    QStringList calls;

    // Introspection is left empty.
    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        const QString member = message.member();
        const QList<QVariant> args = message.arguments();
        calls << member;
        // The service type is the third argument; paths are numbered from the list size, so the
        // first is "/Client1/ServiceBrowser1", and no browser is ever removed, so no path is
        // reused.
        if (member == u"ServiceBrowserPrepare" && args.size() == 5) {
            Browser browser{QStringLiteral("/Client1/ServiceBrowser%1").arg(_browsers.size() + 1),
                            args.at(2).toString()};
            _browsers.append(browser);
            _bus.send(message.createReply(QVariant::fromValue(QDBusObjectPath(browser.path))));
            return true;
        }
        // Start and Free are matched on the message path; the reply goes out before any ItemNew,
        // so the client sees Start succeed first, and Free only stops the browser without removing
        // it.
        if (member == u"Start" || member == u"Free") {
            for (Browser& browser : _browsers) {
                if (browser.path != message.path())
                    continue;
                _bus.send(message.createReply());
                if (member == u"Start") {
                    browser.started = true;
                    for (const Service& service : std::as_const(_services))
                        _item(browser, QStringLiteral("ItemNew"), service);
                } else {
                    browser.started = false;
                }
                return true;
            }
            // A path matching no prepared browser gets an InvalidObjectError reply.
            _bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.Avahi.InvalidObjectError"),
                                               QStringLiteral("No such browser")));
            return true;
        }
        // The service is matched on the name and type arguments; the reply echoes the first two
        // arguments and builds a host name from the lower-cased service name, so "Kitchen"
        // resolves on "kitchen.local".
        if (member == u"ResolveService" && args.size() == 7) {
            for (const Service& service : std::as_const(_services)) {
                if (service.name != args.at(2).toString() || service.type != args.at(3).toString())
                    continue;
                // The TXT data is an array of byte arrays holding a single record.
                QDBusArgument txt;
                txt.beginArray(qMetaTypeId<QByteArray>());
                txt << QByteArray("pdl=application/vnd.escpos");
                txt.endArray();
                _bus.send(message.createReply(QList<QVariant>{
                    args.at(0), args.at(1), service.name, service.type, QStringLiteral("local"),
                    service.name.toLower() + QStringLiteral(".local"), 0, service.address,
                    QVariant::fromValue<ushort>(service.port), QVariant::fromValue(txt), 0u}));
                return true;
            }
            // A name and type that match no announced service get a TimeoutError reply.
            _bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.Avahi.TimeoutError"),
                                               QStringLiteral("Timeout reached")));
            return true;
        }
        return false;
    }

    // The service is kept for browsers started later and sent at once to those already started;
    // announcing the same name twice keeps both entries.
    void announce(const Service& service) {
        _services.append(service);
        for (const Browser& browser : std::as_const(_browsers))
            _item(browser, QStringLiteral("ItemNew"), service);
    }

    // Only the first service with that name is removed and reported; an unknown name does nothing.
    void withdraw(const QString& name) {
        for (qsizetype i = 0; i < _services.size(); ++i) {
            if (_services.at(i).name != name)
                continue;
            const Service gone = _services.takeAt(i);
            for (const Browser& browser : std::as_const(_browsers))
                _item(browser, QStringLiteral("ItemRemove"), gone);
            return;
        }
    }

private:
    // Skips browsers that are not started or watch another type; the signal carries fixed
    // interface, protocol and flag values with the service's name and type in the "local" domain.
    void _item(const Browser& browser, const QString& signal, const Service& service) {
        if (!browser.started || browser.type != service.type)
            return;
        QDBusMessage item = QDBusMessage::createSignal(browser.path, browserInterface, signal);
        item << 2 << 0 << service.name << service.type << QStringLiteral("local") << 0u;
        _bus.send(item);
    }

    QDBusConnection _bus;
    QList<Browser> _browsers;
    QList<Service> _services;
};

StandInAvahi::StandInAvahi() {
    _daemon.setProgram(QStringLiteral("dbus-daemon"));
    _daemon.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                          QStringLiteral("--print-address")});
    // --print-address makes the daemon write its address as the first line of output, which
    // waitForReadyRead waits for.
    _daemon.start();
    if (!_daemon.waitForStarted(5000) || !_daemon.waitForReadyRead(5000)) {
        _why = QStringLiteral("dbus-daemon did not start: ") + _daemon.errorString();
        return;
    }
    // trimmed() drops the line's newline before the address is used.
    _address = QString::fromUtf8(_daemon.readLine()).trimmed();
    // A named connection lets the destructor disconnect it by name.
    QDBusConnection bus = QDBusConnection::connectToBus(_address, connectionName);
    if (!bus.isConnected()) {
        _why = QStringLiteral("no connection to the private bus: ") + bus.lastError().message();
        return;
    }
    _server = std::make_unique<Server>(bus);
    // SubPath makes messages to the browser paths below "/" reach the same handleMessage.
    bus.registerVirtualObject(QStringLiteral("/"), _server.get(), QDBusConnection::SubPath);
    // The Avahi name is owned from the start, so clients find the service at once.
    setServing(true);
}

// The object is unregistered before the server is deleted, so the bus holds no pointer to freed
// memory; both named connections are then dropped and the daemon is stopped.
StandInAvahi::~StandInAvahi() {
    if (_server) {
        _server->bus().unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree);
        _server.reset();
    }
    QDBusConnection::disconnectFromBus(connectionName);
    QDBusConnection::disconnectFromBus(connectionName + QStringLiteral("-client"));
    if (_daemon.state() != QProcess::NotRunning) {
        _daemon.terminate();
        _daemon.waitForFinished(5000);
    }
}

bool StandInAvahi::isRunning() const {
    return _server != nullptr;
}

// Qt returns the existing connection when one with this name is already open, so repeated calls
// share it.
QDBusConnection StandInAvahi::clientBus() const {
    return QDBusConnection::connectToBus(_address, connectionName + QStringLiteral("-client"));
}

// Owning or releasing the Avahi name lets tests make the service appear on the bus or vanish from
// it.
void StandInAvahi::setServing(bool serving) {
    if (!_server)
        return;
    if (serving)
        _server->bus().registerService(avahiService);
    else
        _server->bus().unregisterService(avahiService);
}

void StandInAvahi::announce(const QString& name, const QString& type, const QString& address,
                            quint16 port) {
    if (_server)
        _server->announce({name, type, address, port});
}

void StandInAvahi::withdraw(const QString& name) {
    if (_server)
        _server->withdraw(name);
}

// A copy of the recorded members, or an empty list when no server runs.
QStringList StandInAvahi::calls() const {
    return _server ? _server->calls : QStringList();
}

}  // namespace printchannel::test
