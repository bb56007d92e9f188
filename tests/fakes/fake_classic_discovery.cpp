/*
 * Fake classic discovery: each call records its name in the shared State's calls, yields once to
 * the event loop, then throws the State's failure for that call or answers from the State. The
 * factory gives every client it makes the same State and counts them in created.
 */
#include "fake_classic_discovery.h"

#include <chrono>

#include <QCoro/QCoroTimer>

namespace printchannel::fakes {

using namespace std::chrono_literals;

ClassicDiscoveryFactory FakeClassicDiscovery::factory(std::shared_ptr<State> state) {
    return [state]() -> std::unique_ptr<ClassicDiscovery> {
        ++state->created;
        return std::make_unique<FakeClassicDiscovery>(state);
    };
}

QCoro::Task<bool> FakeClassicDiscovery::startDiscovery() {
    _state->calls << QStringLiteral("start");
    // Yielding first makes every answer arrive on a later event-loop turn, never inside the
    // caller's own call.
    co_await QCoro::sleepFor(0ms);
    while (_state->holdStart)
        co_await QCoro::sleepFor(5ms);
    if (_state->startFailure)
        throw BluetoothError(_state->startFailure->toStdString());
    _state->running = true;
    co_return true;
}

QCoro::Task<bool> FakeClassicDiscovery::stopDiscovery() {
    _state->calls << QStringLiteral("stop");
    co_await QCoro::sleepFor(0ms);
    if (_state->stopFailure)
        throw BluetoothError(_state->stopFailure->toStdString());
    // Stopping twice in a row answers true, then false.
    const bool wasRunning = _state->running;
    _state->running = false;
    co_return wasRunning;
}

QCoro::Task<QList<ClassicDevice>> FakeClassicDiscovery::discoveredDevices() {
    _state->calls << QStringLiteral("list");
    co_await QCoro::sleepFor(0ms);
    if (_state->listFailure)
        throw BluetoothError(_state->listFailure->toStdString());
    QList<ClassicDevice> devices = _state->devices;
    co_return devices;
}

}  // namespace printchannel::fakes
