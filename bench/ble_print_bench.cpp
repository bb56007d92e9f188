// Bluetooth LE printing speed: one 7.5 KB delivery receipt written through BluetoothService and
// the Qt Bluetooth layers to a printer of the stand-in BlueZ (tests/support) with an ATT MTU of
// 185 and 15 ms per acknowledged write, as a BLE thermal printer answers. Target: at most 1.5 s.
// The benchmark starts its own stand-in on a private bus; it needs python3-dbus and python3-gi.

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonObject>
#include <QTimer>
#include <chrono>
#include <memory>
#include <type_traits>

#include <benchmark/benchmark.h>

#include "devices/bluetooth/desktop_permission_service.h"
#include "devices/bluetooth/qt_ble_central.h"
#include "devices/bluetooth/qt_classic_discovery.h"
#include "private_bluez.h"
#include "devices/bluetooth/bluetooth_service.h"

namespace {

using namespace printchannel;
using namespace std::chrono_literals;

const QString printerAddress = QStringLiteral("AA:BB:CC:DD:EE:42");
constexpr int receiptSize = 7500;

struct Outcome {
    bool done = false;
    bool ok = false;
    QEventLoop* loop = nullptr;
};

// Runs `task` to its end: ok when it completed with true, a non-empty list, or (void) at all.
template <typename T>
QCoro::Task<void> settle(QCoro::Task<T> task, std::shared_ptr<Outcome> out) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            out->ok = true;
        } else if constexpr (std::is_same_v<T, bool>) {
            out->ok = co_await task;
        } else {
            const T value = co_await task;
            out->ok = !value.isEmpty();
        }
    } catch (...) {
        out->ok = false;
    }
    out->done = true;
    if (out->loop)
        out->loop->quit();
}

template <typename T>
bool finishes(QCoro::Task<T> task) {
    // A plain event loop, as in the application: QTest::qWaitFor sleeps between its rounds.
    auto out = std::make_shared<Outcome>();
    QEventLoop loop;
    out->loop = &loop;
    settle(std::move(task), out);
    if (!out->done) {
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    out->loop = nullptr;
    return out->done && out->ok;
}

void BM_BlePrintDeliveryReceipt(benchmark::State& state) {
    test::StandInBluez bluez;
    QJsonObject printer = test::standInPrinter(printerAddress, QStringLiteral("Kitchen"));
    printer["mtu"] = 185;
    printer["rtt_ms"] = 15;
    bluez.addDevice(printer);

    BluetoothService service(
        std::make_shared<QtBleCentral>(),
        [] { return std::unique_ptr<ClassicDiscovery>(std::make_unique<QtClassicDiscovery>()); },
        std::make_shared<DesktopPermissionService>(), BluetoothServiceTimings{1000ms});
    if (!finishes(service.getPairedDevices()) || !finishes(service.connectToDevice(printerAddress))) {
        state.SkipWithError("the stand-in printer did not connect");
        return;
    }

    ReceiptBytes receipt(receiptSize);
    for (int i = 0; i < receiptSize; ++i)
        receipt[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 7);
    for (auto _ : state) {
        if (!finishes(service.print(receipt))) {
            state.SkipWithError("the receipt was not written");
            return;
        }
    }
    state.counters["writes"] = bluez.answeredWrites(printerAddress) /
                               static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * receiptSize);
}
BENCHMARK(BM_BlePrintDeliveryReceipt)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    // The private bus must be in place before Qt opens the system bus.
    int qtArgc = 1;
    QCoreApplication app(qtArgc, argv);
    test::PrivateBluezProcess bluez;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
