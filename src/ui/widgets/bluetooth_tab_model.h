#pragma once

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QPointer>
#include <QQmlParserStatus>
#include <QTimer>
#include <optional>

#include "devices/bluetooth/bluetooth_service.h"
#include "ui/widgets/device_list_model.h"

namespace printchannel {

// The state of the "Bluetooth" tab. Set-up loads the nearby (paired) devices once and runs one
// classic discovery: polled every pollInterval, ended scanDuration after it has started. The
// discovered list leaves out the paired addresses. Removal (destruction) stops the timers and the
// discovery; answers that arrive after it are dropped.
//
// Rows, in order: "Paired Devices" and its devices, "Available Devices" and its devices, the
// scanning row while the scan runs, and "No devices found." when none of these shows. While the
// paired devices load there are no rows: the tab shows only a spinner.
class BluetoothTabModel : public DeviceListModel, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(printchannel::BluetoothService* bluetoothService READ bluetoothService WRITE
                   setBluetoothService NOTIFY bluetoothServiceChanged)
    // True until the paired devices have loaded (or failed to).
    Q_PROPERTY(bool loading READ isLoading NOTIFY loadingChanged)
    Q_PROPERTY(bool scanning READ isScanning NOTIFY scanningChanged)
    // Milliseconds; set before the tab starts.
    Q_PROPERTY(int scanDuration READ scanDuration WRITE setScanDuration NOTIFY timingsChanged)
    Q_PROPERTY(int pollInterval READ pollInterval WRITE setPollInterval NOTIFY timingsChanged)

public:
    static constexpr int defaultScanDuration = 12000;
    static constexpr int defaultPollInterval = 2000;

    // What the tab says when it lists no device: Bluetooth off or missing is not an empty scan.
    static QString emptyText(BluetoothAdapter adapter);

    explicit BluetoothTabModel(QObject* parent = nullptr);
    ~BluetoothTabModel() override;

    BluetoothService* bluetoothService() const { return _bluetooth; }
    void setBluetoothService(BluetoothService* bluetooth);
    bool isLoading() const { return !_pairedDevices.has_value(); }
    bool isScanning() const { return _isScanning; }
    int scanDuration() const { return _scanStopTimer.interval(); }
    void setScanDuration(int milliseconds);
    int pollInterval() const { return _pollTimer.interval(); }
    void setPollInterval(int milliseconds);
    // True while the scan's time runs: from the discovery's start until the scan ends. Lets a
    // test check when the scan duration was armed without waiting for it.
    bool isScanTimeRunning() const { return _scanStopTimer.isActive(); }

    // Sets the tab up: starts the paired-device load and the scan side by side. Runs once; QML
    // calls it when the tab is created.
    void start();

    void classBegin() override {}
    void componentComplete() override { start(); }

Q_SIGNALS:
    void bluetoothServiceChanged();
    void loadingChanged();
    void scanningChanged();
    void timingsChanged();

protected:
    QCoro::Task<bool> connectDevice(Row row) override;

private:
    QCoro::Task<> _loadPairedDevices();
    QCoro::Task<> _startScan();
    QCoro::Task<> _pollDiscovered();
    void _stopScan();
    void _setScanning(bool scanning);
    void _updateRows();

    QPointer<BluetoothService> _bluetooth;
    std::optional<QList<PairedDevice>> _pairedDevices;
    QList<DiscoveredDevice> _discoveredDevices;
    QTimer _scanStopTimer;
    QTimer _pollTimer;
    bool _isScanning = false;
    bool _started = false;
    BluetoothAdapter _adapter = BluetoothAdapter::on;  // as it stood when the tab opened
};

}  // namespace printchannel
