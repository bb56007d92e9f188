#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <functional>

#include <QCoro/QCoroTask>

namespace printchannel {

// The smallest ATT MTU of Bluetooth LE; a link never carries less.
inline constexpr int minimumAttMtu = 23;

// The longest attribute value that one write may carry, whatever the MTU.
inline constexpr int maximumAttValueLength = 512;

// Splits `value` into consecutive pieces that each fit one ATT write on a link with `mtu`
// (MTU - 3 bytes of payload, at most maximumAttValueLength), in order. An MTU below the minimum
// counts as the minimum. An empty
// value gives one empty piece, so that the write still happens.
QList<QByteArray> splitIntoAttWrites(const QByteArray& value, int mtu);

// Carries out long writes to one device as consecutive ATT writes, each awaited before the next.
// Writes that overlap go one after the other, so the pieces of two receipts never mix on the
// link. The first piece that fails fails its write; nothing more of that value is sent.
class AttWriteQueue : public QObject {
    Q_OBJECT
public:
    using PieceWriter = std::function<QCoro::Task<void>(QByteArray piece)>;

    using QObject::QObject;

    QCoro::Task<void> write(QByteArray value, int mtu, PieceWriter writePiece);

Q_SIGNALS:
    void idle();

private:
    bool _busy = false;
};

}  // namespace printchannel
