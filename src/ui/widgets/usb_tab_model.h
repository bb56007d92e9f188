#pragma once

#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QQmlParserStatus>
#include <QSet>

#include "devices/spooler_service/spooler_service.h"
#include "ui/widgets/device_list_model.h"

namespace printchannel {

// The state of the "USB" tab: the USB printers plugged into this terminal (Linux: the kernel's
// printer devices, by make and model) and the spooler's printers, each in a section of its own,
// listed once each time the tab is set up, and the pick of the printer that the user taps. Lives exactly as long as the tab is shown;
// answers that arrive after it is gone are dropped.
class UsbTabModel : public DeviceListModel, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(printchannel::SpoolerService* spoolerService READ spoolerService WRITE
                   setSpoolerService NOTIFY spoolerServiceChanged)
    // True while the listing runs: the tab shows only a spinner.
    Q_PROPERTY(bool loading READ isLoading NOTIFY loadingChanged)
    // Where the kernel's device tree is read ("/sys"; tests give a tree of their own).
    Q_PROPERTY(QString sysfsRoot READ sysfsRoot WRITE setSysfsRoot)

public:
    explicit UsbTabModel(QObject* parent = nullptr);

    SpoolerService* spoolerService() const { return _spoolerService; }
    void setSpoolerService(SpoolerService* spoolerService);
    bool isLoading() const { return _isLoading; }
    QString sysfsRoot() const { return _sysfsRoot; }
    void setSysfsRoot(const QString& root) { _sysfsRoot = root; }

    // Whether `address` is a USB printer straight from its device ("usb:VENDOR:PRODUCT[:SERIAL]")
    // rather than a spooler queue.
    Q_INVOKABLE bool isDirect(const QString& address) const { return _direct.contains(address); }

    // Sets the tab up: lists the printers. Runs once; QML calls it when the tab is created.
    void start();

    // The title of a printer's entry.
    static QString titleOf(const SpoolerQueue& printer);
    // The icon of a queue: USB, network, or a plain printer for the others.
    static QString iconOf(QueueKind kind);

    void classBegin() override {}
    void componentComplete() override { start(); }

Q_SIGNALS:
    void spoolerServiceChanged();
    void loadingChanged();

protected:
    QCoro::Task<bool> connectDevice(Row row) override;

private:
    QCoro::Task<> _listPrinters();

    QPointer<SpoolerService> _spoolerService;
    QString _sysfsRoot = QStringLiteral("/sys");
    QSet<QString> _direct;
    bool _isLoading = true;
    bool _started = false;
};

}  // namespace printchannel
