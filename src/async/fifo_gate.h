#pragma once

#include <QObject>
#include <deque>

#include <QCoro/QCoroTask>

namespace printchannel {

class WakeOnce;

// Lets at most `capacity` holders through at a time, strictly in the order in which they asked:
// a slot that frees up goes to the longest waiter, never to a newcomer. Receipts for one printer
// pass one such gate so that they leave in the order they were posted.
class FifoGate : public QObject {
    Q_OBJECT
public:
    explicit FifoGate(int capacity, QObject* parent = nullptr);
    ~FifoGate() override;

    // Completes once this caller holds a slot; the caller must release() it exactly once.
    QCoro::Task<void> acquire();
    void release();

    int waiting() const { return static_cast<int>(_waiting.size()); }

private:
    int _free;
    std::deque<WakeOnce*> _waiting;
};

// Holds a slot of a gate until it goes out of scope, also when a failure leaves the scope.
class FifoGateSlot {
public:
    FifoGateSlot() = default;
    explicit FifoGateSlot(FifoGate* gate) : _gate(gate) {}
    FifoGateSlot(FifoGateSlot&& other) noexcept : _gate(other._gate) { other._gate = nullptr; }
    FifoGateSlot& operator=(FifoGateSlot&&) = delete;
    ~FifoGateSlot() { release(); }

    void release() {
        if (_gate)
            _gate->release();
        _gate = nullptr;
    }
    // Lets go of the gate without releasing: it has gone.
    void forget() { _gate = nullptr; }

private:
    FifoGate* _gate = nullptr;
};

}  // namespace printchannel
