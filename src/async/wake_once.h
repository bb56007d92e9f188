#pragma once

#include <QObject>

#include <QCoro/QCoroTask>

namespace printchannel {

// Wakes the coroutine that waits on it exactly once, however often wake() is called.
//
// QCoro 0.8 resumes a coroutine that awaits a signal through a queued call. A signal emitted
// twice before that call runs (or emitted while the awaiter's timeout fires) queues a second
// resumption, which then runs after the awaiter is gone. Conditions that several signals may
// settle in one turn of the event loop are therefore awaited through a WakeOnce.
class WakeOnce : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void wake();
    bool isWoken() const { return _woken; }

    // Completes once wake() has been called; at once when it already has.
    QCoro::Task<void> wait();

Q_SIGNALS:
    void woken();

private:
    bool _woken = false;
};

}  // namespace printchannel
