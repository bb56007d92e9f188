/*
 * Cuts a value into in-order pieces of MTU minus 3 bytes for ATT writes.
 */
#include "platform/bluetooth/ble_write_chunks.h"

#include <algorithm>

namespace printchannel {

QList<QByteArray> splitIntoAttWrites(const QByteArray& value, int mtu) {
    // MTU 185 gives 182-byte pieces, so 400 bytes become 182, 182 and 36.
    const qsizetype payload = std::max(mtu, minimumAttMtu) - 3;
    if (value.isEmpty())
        return {QByteArray()};
    QList<QByteArray> pieces;
    pieces.reserve((value.size() + payload - 1) / payload);
    for (qsizetype at = 0; at < value.size(); at += payload)
        pieces.append(value.mid(at, payload));
    return pieces;
}

}  // namespace printchannel
