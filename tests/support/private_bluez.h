#pragma once

// C++ side of the stand-in BlueZ (private_bluez.py, private_bluez.cmake). Link
// `printchannel_private_bluez`, require the fixture `private_bluez`, and:
//
//     StandInBluez bluez;             // the stand-in on DBUS_SYSTEM_BUS_ADDRESS, reset
//     bluez.addDevice(standInPrinter("AA:BB:CC:DD:EE:01", "Kitchen"));
//     ... scan, connect and print through Qt Bluetooth ...
//     QCOMPARE(bluez.written("AA:BB:CC:DD:EE:01"), expectedBytes);
//
// Failures of the harness itself throw std::runtime_error with a text that says what went wrong.

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

namespace printchannel::test {

// A GATT service and writable characteristic that BLE receipt printers commonly offer.
inline const QString standInPrinterService = QStringLiteral("000018f0-0000-1000-8000-00805f9b34fb");
inline const QString standInPrinterCharacteristic =
    QStringLiteral("00002af1-0000-1000-8000-00805f9b34fb");

// A device description for StandInBluez::addDevice (keys: see private_bluez.py): an LE printer
// advertising `name` with one service holding one characteristic with write and write without
// response. An empty name advertises none.
QJsonObject standInPrinter(const QString& address, const QString& name,
                           const QString& service = standInPrinterService,
                           const QString& characteristic = standInPrinterCharacteristic);

// The stand-in as a test sees it: every call is a blocking D-Bus call on the system bus.
class StandInBluez {
public:
    // Connects and resets the stand-in (no devices, no discovery filters).
    StandInBluez();

    void reset();
    void addDevice(const QJsonObject& device);
    QByteArray written(const QString& address);
    int answeredWrites(const QString& address);
    bool isConnected(const QString& address);
    // The device drops its link now, as a printer that goes to sleep.
    void dropLink(const QString& address);
    // The transport of each D-Bus client's discovery filter.
    QMap<QString, QString> discoveryFilters();
};

// A private bus with the stand-in for programs that are not run under the ctest fixture (the
// benchmark). Must be created before any Qt D-Bus use: it sets DBUS_SYSTEM_BUS_ADDRESS and
// BLUETOOTH_FORCE_DBUS_LE_VERSION for this process. Stops the stand-in when destroyed.
class PrivateBluezProcess {
public:
    PrivateBluezProcess();
    ~PrivateBluezProcess();
    PrivateBluezProcess(const PrivateBluezProcess&) = delete;
    PrivateBluezProcess& operator=(const PrivateBluezProcess&) = delete;

private:
    QString _dir;
};

}  // namespace printchannel::test
