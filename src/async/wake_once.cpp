/*
 * Resumes one awaiting coroutine exactly once: wake() latches a flag before signalling, and wait()
 * returns at once when the flag is set.
 */
#include "async/wake_once.h"

#include <QCoro/QCoroSignal>

namespace printchannel {

void WakeOnce::wake() {
    if (_woken)
        return;
    _woken = true;
    emit woken();
}

QCoro::Task<void> WakeOnce::wait() {
    if (_woken)
        co_return;
    co_await qCoro(this, &WakeOnce::woken);
}

}  // namespace printchannel
