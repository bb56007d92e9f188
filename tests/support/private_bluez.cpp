/*
 * Drives a fake BlueZ, reached under the org.bluez name on the system D-Bus at the object
 * /printchannel, through blocking control calls, and starts or stops a private bus carrying it
 * through a Python harness. Each StandInBluez method is one control call that returns the reply's
 * first argument. discoveryFilters makes its own call so that QDBusReply can unpack a string map.
 * PrivateBluezProcess runs the harness "start" in a per-process temp folder and then points
 * DBUS_SYSTEM_BUS_ADDRESS at that folder's socket, so it must exist before any systemBus() use;
 * its destructor runs "stop".
 */
#include "private_bluez.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QVariant>
#include <stdexcept>

namespace printchannel::test {

namespace {

const QString bluez = QStringLiteral("org.bluez");
const QString controlPath = QStringLiteral("/printchannel");
const QString controlInterface = QStringLiteral("org.printchannel.BluezStandIn");

// Throws when there is no system bus, and for any reply that is not a method return, which
// includes an error reply and the 10-second timeout; a reply with no arguments yields an invalid
// QVariant.
QVariant call(const QString& method, const QVariantList& args = {}) {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        throw std::runtime_error("stand-in BlueZ: no system bus (is DBUS_SYSTEM_BUS_ADDRESS set?)");
    QDBusMessage message =
        QDBusMessage::createMethodCall(bluez, controlPath, controlInterface, method);
    message.setArguments(args);
    const QDBusMessage reply = bus.call(message, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage)
        throw std::runtime_error("stand-in BlueZ: " + method.toStdString() + " failed: " +
                                 reply.errorMessage().toStdString());
    return reply.arguments().value(0);
}

// The interpreter and script paths come from build macros; a run longer than 60 s, a crash or a
// non-zero exit throws with the harness's standard error.
void runHarness(const QStringList& args) {
    QProcess harness;
    harness.start(QStringLiteral(PRINTCHANNEL_SYSTEM_PYTHON3),
                  QStringList{QStringLiteral(PRINTCHANNEL_PRIVATE_BLUEZ_SCRIPT)} + args);
    if (!harness.waitForFinished(60000) || harness.exitStatus() != QProcess::NormalExit ||
        harness.exitCode() != 0) {
        throw std::runtime_error("stand-in BlueZ harness failed: " +
                                 harness.readAllStandardError().toStdString());
    }
}

}  // namespace

// The JSON gives one service holding one characteristic flagged for both write kinds.
QJsonObject standInPrinter(const QString& address, const QString& name, const QString& service,
                           const QString& characteristic) {
    QJsonObject device{{"address", address}};
    // An empty name leaves the "name" key out, so the device advertises no name.
    if (!name.isEmpty())
        device["name"] = name;
    device["services"] = QJsonArray{QJsonObject{
        {"uuid", service},
        {"characteristics",
         QJsonArray{QJsonObject{{"uuid", characteristic},
                                {"flags", QJsonArray{"write-without-response", "write"}}}}}}};
    return device;
}

// Resetting here means each test starts with no devices and no discovery filters.
StandInBluez::StandInBluez() {
    reset();
}

void StandInBluez::reset() {
    call(QStringLiteral("Reset"));
}

void StandInBluez::addDevice(const QJsonObject& device) {
    // The device goes over as one compact JSON string argument.
    call(QStringLiteral("AddDevice"),
         {QString::fromUtf8(QJsonDocument(device).toJson(QJsonDocument::Compact))});
}

QByteArray StandInBluez::written(const QString& address) {
    return call(QStringLiteral("Written"), {address}).toByteArray();
}

// The reply is read as unsigned and narrowed to int.
int StandInBluez::answeredWrites(const QString& address) {
    return static_cast<int>(call(QStringLiteral("Writes"), {address}).toUInt());
}

bool StandInBluez::isConnected(const QString& address) {
    return call(QStringLiteral("IsConnected"), {address}).toBool();
}

void StandInBluez::dropLink(const QString& address) {
    call(QStringLiteral("DropLink"), {address});
}

// Unlike call(), no bus check is made first; a missing bus shows up as an invalid reply and
// throws.
QMap<QString, QString> StandInBluez::discoveryFilters() {
    QDBusConnection bus = QDBusConnection::systemBus();
    QDBusMessage message = QDBusMessage::createMethodCall(bluez, controlPath, controlInterface,
                                                          QStringLiteral("DiscoveryFilters"));
    const QDBusReply<QMap<QString, QString>> reply = bus.call(message, QDBus::Block, 10000);
    if (!reply.isValid())
        throw std::runtime_error("stand-in BlueZ: DiscoveryFilters failed: " +
                                 reply.error().message().toStdString());
    return reply.value();
}

// The folder name carries the process id, so two processes running at once do not share a folder.
PrivateBluezProcess::PrivateBluezProcess()
    : _dir(QDir::temp().filePath(
          QStringLiteral("printchannel-bluez-run-%1").arg(QCoreApplication::applicationPid()))) {
    // The harness is started before the variables are set, so it runs with this process's
    // unchanged environment.
    runHarness({QStringLiteral("start"), QStringLiteral("--dir"), _dir});
    // Later systemBus() connections in this process reach the private bus through the socket in
    // _dir.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + _dir + "/system.sock").toLocal8Bit());
    qputenv("BLUETOOTH_FORCE_DBUS_LE_VERSION", "5.66");
}

// Exceptions are swallowed because a throwing destructor would end the program.
PrivateBluezProcess::~PrivateBluezProcess() {
    try {
        runHarness({QStringLiteral("stop"), QStringLiteral("--dir"), _dir});
    } catch (const std::exception&) {
        // Leftovers are cleared by the next start in the same folder.
    }
}

}  // namespace printchannel::test
