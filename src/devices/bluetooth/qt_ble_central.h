#pragma once

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QHash>
#include <QLowEnergyController>
#include <QLowEnergyService>
#include <chrono>
#include <memory>

#include "devices/bluetooth/ble_central.h"
#include "devices/bluetooth/ble_write_chunks.h"

namespace printchannel {

// How long a connect, a service walk or one acknowledged write may take before it counts as failed.
inline constexpr std::chrono::milliseconds defaultBleOperationBound{20000};

// A BLE central over Qt Bluetooth: an LE scan with QBluetoothDeviceDiscoveryAgent, one
// QLowEnergyController per connected device and QLowEnergyService objects for its services.
// A long value is written as consecutive writes with response of MTU - 3 bytes, each awaited.
class QtBleCentral : public BleCentral {
    Q_OBJECT
public:
    explicit QtBleCentral(std::chrono::milliseconds operationBound = defaultBleOperationBound,
                          QObject* parent = nullptr);
    ~QtBleCentral() override;

    QCoro::Task<void> initialize() override;
    void startScan() override;
    void stopScan() override;
    QCoro::Task<QList<BleKnownDevice>> knownDevices() override;
    QCoro::Task<BleDeviceHandle> connectDevice(QString address) override;
    QCoro::Task<QList<QString>> services(BleDeviceHandle device, bool refresh) override;
    QCoro::Task<QList<BleCharacteristic>> characteristics(BleDeviceHandle device,
                                                          QString serviceUuid,
                                                          bool refresh) override;
    QCoro::Task<void> writeWithResponse(BleDeviceHandle device, QString serviceUuid,
                                        QString characteristicUuid, QByteArray value) override;
    QCoro::Task<void> disconnectDevice(BleDeviceHandle device) override;
    void releaseDevice(BleDeviceHandle device) override;

private:
    struct Connection {
        QLowEnergyController* controller = nullptr;   // owned by this central
        QHash<QString, QLowEnergyService*> services;  // owned by the controller
    };

    Connection& _connection(const BleDeviceHandle& device);
    QCoro::Task<QLowEnergyService*> _serviceDetails(BleDeviceHandle device, QString serviceUuid,
                                                    bool refresh);
    void _onScanned(const QBluetoothDeviceInfo& info);

    std::chrono::milliseconds _bound;
    QBluetoothDeviceDiscoveryAgent* _scanAgent = nullptr;
    bool _reportingCache = false;  // while the scan agent starts
    QHash<QString, QBluetoothDeviceInfo> _seen;  // by address without ":"
    QHash<QString, Connection> _connections;     // by handle id
    AttWriteQueue _writes;  // one printer connection per process: one queue serves all devices
    int _nextHandle = 1;
};

}  // namespace printchannel
