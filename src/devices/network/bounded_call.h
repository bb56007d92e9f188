#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace printchannel {

// Runs `call` on a thread of its own and waits for it at most `bound`: for blocking calls that
// take no time-out of their own (a name lookup whose name server never answers). A call that
// outlives the bound is left to finish on its own; its result is then destroyed by that thread.
template <typename T>
std::optional<T> callWithin(std::chrono::milliseconds bound, std::function<T()> call) {
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<T> result;
    };
    const auto shared = std::make_shared<Shared>();
    std::thread([shared, call = std::move(call)] {
        T result = call();
        const std::lock_guard lock(shared->mutex);
        shared->result.emplace(std::move(result));
        shared->done.notify_all();
    }).detach();

    std::unique_lock lock(shared->mutex);
    if (!shared->done.wait_for(lock, bound, [&] { return shared->result.has_value(); }))
        return std::nullopt;
    return std::move(shared->result);
}

}  // namespace printchannel
