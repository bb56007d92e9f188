#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <optional>

#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

namespace printchannel {

// The rows of a printer tab and its connect state machine: a tap on a device row connects that
// device; while the connect runs, the row shows a spinner and no row takes taps; a failed connect
// marks the row for a retry (only the latest failure is marked); a successful one raises
// connected(). Subclasses fill the rows and do the connect itself.
class DeviceListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    // True while a connect runs (and, after a successful one, until the tab goes away).
    Q_PROPERTY(bool connecting READ isConnecting NOTIFY connectingChanged)

public:
    enum class Kind {
        Device,    // a printer or a Bluetooth device: title, address, marks, icon
        Header,    // a section heading: title
        Scanning,  // the small spinner with its text: title
        Message,   // a centred line of text: title
    };
    Q_ENUM(Kind)

    enum Role {
        KindRole = Qt::UserRole + 1,  // "device", "header", "scanning" or "message"
        TitleRole,
        AddressRole,
        PairedRole,
        ConnectingRole,  // a connect of this row's address runs
        FailedRole,      // the last connect of this row's address failed
        IconRole,        // the row's own icon (a file of icons/); empty: the tab's
    };
    Q_ENUM(Role)

    struct Row {
        Kind kind = Kind::Device;
        QString title;    // what the row shows as its title or text
        QString address;  // identifies a device row; marks are matched on it
        QString name;     // the device's own name (may be empty), handed to the connect
        bool paired = false;
        QString icon;
        bool operator==(const Row&) const = default;
    };

    explicit DeviceListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<Row>& rows() const { return _rows; }
    bool isConnecting() const { return _connectingAddress.has_value(); }
    const std::optional<QString>& connectingAddress() const { return _connectingAddress; }
    const std::optional<QString>& failedAddress() const { return _failedAddress; }

    // A tap on row `row`. Ignored for rows that are no device and while a connect runs.
    Q_INVOKABLE void connectRow(int row);

Q_SIGNALS:
    // A connect succeeded: the sheet closes with the printer of `address` as its pick.
    void connected(const QString& address);
    void connectingChanged();

protected:
    // Replaces the rows, telling views only about the rows that changed, so that a list that
    // grows while the user looks at it keeps its scroll position.
    void setRows(QList<Row> rows);

    // Connects the device of `row` (a copy: the rows may change meanwhile); true when it is now
    // the printer in use. May run after the model is gone and must not touch it after a
    // suspension. An exception counts as false.
    virtual QCoro::Task<bool> connectDevice(Row row) = 0;

    // Connects a device that has no row (an address the user typed) the same way as a tapped
    // row. Ignored while a connect runs.
    void connectUnlisted(Row row);

private:
    QCoro::Task<> _connect(Row row);
    void _setMarks(std::optional<QString> connecting, std::optional<QString> failed);

    QList<Row> _rows;
    std::optional<QString> _connectingAddress;
    std::optional<QString> _failedAddress;
};

}  // namespace printchannel
