// A program that links one printer through the real Qt Bluetooth layers and then waits to be
// killed: the stand-in BlueZ test kills it with SIGKILL to leave the link held by BlueZ, as a
// crashed PrintChannel does.
//
//     ble_link_holder AA:BB:CC:DD:EE:01    prints "linked" once the printer is connected
#include <QCoreApplication>
#include <QTextStream>
#include <chrono>

#include <QCoro/QCoroTask>

#include "devices/bluetooth/bluetooth_service.h"
#include "devices/bluetooth/desktop_permission_service.h"
#include "devices/bluetooth/qt_ble_central.h"
#include "devices/bluetooth/qt_classic_discovery.h"

using namespace printchannel;

namespace {

QCoro::Task<void> link(BluetoothService& bluetooth, QString address) {
    QTextStream out(stdout);
    try {
        co_await bluetooth.getPairedDevices();  // BlueZ learns of the device by hearing it
        const bool linked = co_await bluetooth.connectToDevice(address);
        out << (linked ? "linked" : "not linked") << Qt::endl;
        if (!linked)
            QCoreApplication::exit(1);
    } catch (const std::exception& e) {
        out << "failed: " << e.what() << Qt::endl;
        QCoreApplication::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    BluetoothService bluetooth(
        std::make_shared<QtBleCentral>(),
        [] { return std::unique_ptr<ClassicDiscovery>(std::make_unique<QtClassicDiscovery>()); },
        std::make_shared<DesktopPermissionService>(),
        BluetoothServiceTimings{std::chrono::milliseconds(1500)});
    link(bluetooth, QString::fromLocal8Bit(argv[1]));
    return app.exec();
}
