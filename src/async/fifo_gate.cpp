#include "async/fifo_gate.h"

#include "async/wake_once.h"

namespace printchannel {

FifoGate::FifoGate(int capacity, QObject* parent) : QObject(parent), _free(capacity) {}

FifoGate::~FifoGate() {
    // Nobody may be left waiting on a gate that goes away.
    for (WakeOnce* waiter : _waiting)
        waiter->wake();
}

QCoro::Task<void> FifoGate::acquire() {
    if (_free > 0 && _waiting.empty()) {
        --_free;
        co_return;
    }
    WakeOnce turn;
    _waiting.push_back(&turn);
    // release() hands its slot straight to this waiter, so nobody can take it in between.
    co_await turn.wait();
}

void FifoGate::release() {
    if (_waiting.empty()) {
        ++_free;
        return;
    }
    WakeOnce* next = _waiting.front();
    _waiting.pop_front();
    next->wake();
}

}  // namespace printchannel
