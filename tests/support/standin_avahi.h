#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

namespace printchannel::test {

// A stand-in avahi-daemon on a private D-Bus bus (a dbus-daemon of the test's own): it owns
// org.freedesktop.Avahi and answers what a service browser uses: Server.ServiceBrowserPrepare,
// the browser's Start and Free (ItemNew and ItemRemove for the services of its type), and
// Server.ResolveService.
class StandInAvahi {
public:
    StandInAvahi();
    ~StandInAvahi();
    StandInAvahi(const StandInAvahi&) = delete;
    StandInAvahi& operator=(const StandInAvahi&) = delete;

    // False when the bus could not be started; why() says what failed.
    bool isRunning() const;
    QString why() const { return _why; }

    // The private bus's address (for DBUS_SYSTEM_BUS_ADDRESS), and a connection of its own to it
    // for the code under test.
    QString address() const { return _address; }
    QDBusConnection clientBus() const;

    // Serves the Avahi name (on by default); off, the bus has no Avahi on it.
    void setServing(bool serving);

    // A service that the network announces from now on; started browsers of its type hear of it.
    void announce(const QString& name, const QString& type, const QString& address, quint16 port);
    // The service is gone: browsers of its type hear of it.
    void withdraw(const QString& name);

    // The methods called so far, in order ("ServiceBrowserPrepare", "Start", "ResolveService").
    QStringList calls() const;

private:
    class Server;

    QProcess _daemon;
    QString _address;
    QString _why;
    std::unique_ptr<Server> _server;
};

}  // namespace printchannel::test
