#pragma once

#include <QList>
#include <QStringList>
#include <memory>
#include <optional>

#include "devices/bluetooth/classic_discovery.h"

namespace printchannel::fakes {

// A classic discovery whose devices and failures the test sets. The state is shared so that the
// test keeps it after the service took the client:
//
//   auto classic = std::make_shared<FakeClassicDiscovery::State>();
//   classic->devices = {{std::nullopt, "11:22:33:44:55:66", false}};
//   BluetoothService bt(central, FakeClassicDiscovery::factory(classic), permissions);
//
// `calls` records "start", "stop" and "list" in order; `created` counts clients made.
class FakeClassicDiscovery : public ClassicDiscovery {
public:
    struct State {
        QList<ClassicDevice> devices;
        std::optional<QString> startFailure;
        std::optional<QString> stopFailure;
        std::optional<QString> listFailure;
        bool running = false;
        // startDiscovery() does not answer while this is true, as a radio busy with an inquiry.
        bool holdStart = false;
        QStringList calls;
        int created = 0;
    };

    explicit FakeClassicDiscovery(std::shared_ptr<State> state) : _state(std::move(state)) {}
    static ClassicDiscoveryFactory factory(std::shared_ptr<State> state);

    QCoro::Task<bool> startDiscovery() override;
    QCoro::Task<bool> stopDiscovery() override;
    QCoro::Task<QList<ClassicDevice>> discoveredDevices() override;

private:
    std::shared_ptr<State> _state;
};

}  // namespace printchannel::fakes
