#pragma once

#include <QByteArray>
#include <QList>

namespace printchannel {

// The smallest ATT MTU of Bluetooth LE; a link never carries less.
inline constexpr int minimumAttMtu = 23;

// Splits `value` into consecutive pieces that each fit one ATT write on a link with `mtu`
// (MTU - 3 bytes of payload), in order. An MTU below the minimum counts as the minimum. An empty
// value gives one empty piece, so that the write still happens.
QList<QByteArray> splitIntoAttWrites(const QByteArray& value, int mtu);

}  // namespace printchannel
