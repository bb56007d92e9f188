#include "devices/bluetooth/ble_write_chunks.h"

#include <algorithm>
#include <exception>

#include <QCoro/QCoroSignal>

namespace printchannel {

QList<QByteArray> splitIntoAttWrites(const QByteArray& value, int mtu) {
    const qsizetype payload = std::min(std::max(mtu, minimumAttMtu) - 3, maximumAttValueLength);
    if (value.isEmpty())
        return {QByteArray()};
    QList<QByteArray> pieces;
    pieces.reserve((value.size() + payload - 1) / payload);
    for (qsizetype at = 0; at < value.size(); at += payload)
        pieces.append(value.mid(at, payload));
    return pieces;
}

QCoro::Task<void> AttWriteQueue::write(QByteArray value, int mtu, PieceWriter writePiece) {
    // Waiters resume one by one inside the same idle(); the first takes the queue and the others
    // see it busy again.
    while (_busy)
        co_await qCoro(this, &AttWriteQueue::idle);
    _busy = true;

    std::exception_ptr failure;
    try {
        const QList<QByteArray> pieces = splitIntoAttWrites(value, mtu);
        for (const QByteArray& piece : pieces)
            co_await writePiece(piece);
    } catch (...) {
        failure = std::current_exception();
    }

    _busy = false;
    emit idle();
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace printchannel
