#include "ui/widgets/device_list_model.h"

#include <QPointer>
#include <exception>

#include "names/visible_name.h"

namespace printchannel {

namespace {

// Rows that stand for the same thing keep their place in the view: a device by its address and
// section, any other row by its kind and text.
bool sameEntry(const DeviceListModel::Row& a, const DeviceListModel::Row& b) {
    if (a.kind != b.kind)
        return false;
    if (a.kind == DeviceListModel::Kind::Device)
        return a.address == b.address && a.paired == b.paired;
    return a.title == b.title;
}

QString kindName(DeviceListModel::Kind kind) {
    switch (kind) {
        case DeviceListModel::Kind::Device:
            return QStringLiteral("device");
        case DeviceListModel::Kind::Header:
            return QStringLiteral("header");
        case DeviceListModel::Kind::Scanning:
            return QStringLiteral("scanning");
        case DeviceListModel::Kind::Message:
            return QStringLiteral("message");
    }
    return {};
}

// Names come from queues and devices: shown so that one cannot pose as another.
QString shownName(const QString& name) {
    return QString::fromStdString(visibleName(name.toStdString()));
}

}  // namespace

DeviceListModel::DeviceListModel(QObject* parent) : QAbstractListModel(parent) {}

int DeviceListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(_rows.size());
}

QVariant DeviceListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = _rows.at(index.row());
    const bool device = row.kind == Kind::Device;
    switch (role) {
        case Qt::DisplayRole:
        case TitleRole:
            return device ? shownName(row.title) : row.title;
        case KindRole:
            return kindName(row.kind);
        case AddressRole:
            return shownName(row.address);
        case PairedRole:
            return row.paired;
        case IconRole:
            return row.icon;
        case ConnectingRole:
            return device && _connectingAddress == row.address;
        case FailedRole:
            return device && _failedAddress == row.address;
        default:
            return {};
    }
}

QHash<int, QByteArray> DeviceListModel::roleNames() const {
    return {
        {KindRole, "kind"},     {TitleRole, "title"},           {AddressRole, "address"},
        {PairedRole, "paired"}, {ConnectingRole, "connecting"}, {FailedRole, "failed"}, {IconRole, "icon"},
    };
}

void DeviceListModel::setRows(QList<Row> rows) {
    const qsizetype oldCount = _rows.size();
    const qsizetype newCount = rows.size();

    // Keep the common head and tail, replace what lies between them.
    qsizetype head = 0;
    while (head < oldCount && head < newCount && sameEntry(_rows[head], rows[head]))
        ++head;
    qsizetype tail = 0;
    while (tail < oldCount - head && tail < newCount - head &&
           sameEntry(_rows[oldCount - 1 - tail], rows[newCount - 1 - tail]))
        ++tail;

    const qsizetype oldMiddle = oldCount - head - tail;
    const qsizetype newMiddle = newCount - head - tail;
    if (oldMiddle > 0) {
        beginRemoveRows({}, static_cast<int>(head), static_cast<int>(head + oldMiddle - 1));
        _rows.remove(head, oldMiddle);
        endRemoveRows();
    }
    if (newMiddle > 0) {
        beginInsertRows({}, static_cast<int>(head), static_cast<int>(head + newMiddle - 1));
        _rows.insert(head, newMiddle, Row{});
        for (qsizetype i = head; i < head + newMiddle; ++i)
            _rows[i] = rows[i];
        endInsertRows();
    }
    // Kept rows may still differ in a detail (a device's name).
    for (qsizetype i = 0; i < newCount; ++i) {
        if (!(_rows[i] == rows[i])) {
            _rows[i] = rows[i];
            const QModelIndex changed = index(static_cast<int>(i));
            emit dataChanged(changed, changed);
        }
    }
}

void DeviceListModel::connectRow(int row) {
    if (row < 0 || row >= _rows.size() || _rows.at(row).kind != Kind::Device || _connectingAddress)
        return;
    _connect(_rows.at(row));
}

void DeviceListModel::connectUnlisted(Row row) {
    if (_connectingAddress)
        return;
    _connect(std::move(row));
}

QCoro::Task<> DeviceListModel::_connect(Row row) {
    QPointer<DeviceListModel> self(this);
    _setMarks(row.address, std::nullopt);
    bool ok = false;
    try {
        // The task is made in a statement of its own: g++ 12 destroys an argument passed by
        // value twice when the call stands inside a co_await.
        const QCoro::Task<bool> attempt = connectDevice(row);
        ok = co_await attempt;
    } catch (const std::exception&) {
        ok = false;
    }
    if (!self)
        co_return;  // the tab went away; a successful connect stays done in its service
    if (ok) {
        // The spinner stays until the sheet has closed, and so do the blocked taps.
        emit connected(row.address);
        co_return;
    }
    _setMarks(std::nullopt, row.address);
}

void DeviceListModel::_setMarks(std::optional<QString> connecting, std::optional<QString> failed) {
    const bool wasConnecting = _connectingAddress.has_value();
    _connectingAddress = std::move(connecting);
    _failedAddress = std::move(failed);
    if (!_rows.isEmpty())
        emit dataChanged(index(0), index(static_cast<int>(_rows.size()) - 1),
                         {ConnectingRole, FailedRole});
    if (wasConnecting != _connectingAddress.has_value())
        emit connectingChanged();
}

}  // namespace printchannel
