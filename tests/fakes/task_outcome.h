#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include <QCoro/QCoroTask>

namespace printchannel::fakes {

// The outcome of a coroutine that a test started without awaiting it. Unlike QCoro::waitFor,
// which never returns when the task throws, it keeps the exception. Poll it with QTRY_VERIFY:
//
//   auto listing = startTask(spoolerService.getQueues());
//   QTRY_VERIFY(listing->done);
//   QCOMPARE(*listing->value, expected);
template <typename T>
struct TaskOutcome {
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    bool done = false;
    std::optional<Value> value;  // set when the task completed normally
    std::exception_ptr error;    // set when it threw

    // The thrown exception's what(), or "" when it did not throw.
    std::string errorText() const {
        if (!error)
            return {};
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            return e.what();
        } catch (...) {
            return "(not a std::exception)";
        }
    }
};

namespace detail {
template <typename T>
QCoro::Task<void> runInto(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> out) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            out->value.emplace();
        } else {
            out->value = co_await task;
        }
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}
}  // namespace detail

template <typename T>
std::shared_ptr<TaskOutcome<T>> startTask(QCoro::Task<T> task) {
    auto out = std::make_shared<TaskOutcome<T>>();
    detail::runInto(std::move(task), out);  // runs on by itself; `out` receives the outcome
    return out;
}

}  // namespace printchannel::fakes
