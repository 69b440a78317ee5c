#pragma once

#include "Foundation/MainQueue.h"
#include "Foundation/Subscription.h"

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace harbex {

// A push stream of values, the few operators the features use, and sink().
// Subscribing starts the flow; cancelling the Subscription ends it.
template <class T>
class Stream {
public:
    using Sink = std::function<void(const T&)>;
    using Subscribe = std::function<Subscription(Sink)>;

    explicit Stream(Subscribe subscribe) : subscribe_(std::move(subscribe)) {}

    [[nodiscard]] Subscription sink(Sink sink) const { return subscribe_(std::move(sink)); }

    // Skips the first `count` values.
    Stream dropFirst(int count = 1) const {
        auto source = *this;
        return Stream([source, count](Sink sink) {
            auto seen = std::make_shared<int>(0);
            return source.sink([seen, count, sink](const T& value) {
                if ((*seen)++ >= count)
                    sink(value);
            });
        });
    }

    // Passes a value on only when it differs from the one passed before.
    Stream removeDuplicates() const {
        auto source = *this;
        return Stream([source](Sink sink) {
            auto last = std::make_shared<std::optional<T>>();
            return source.sink([last, sink](const T& value) {
                if (*last && **last == value)
                    return;
                *last = value;
                sink(value);
            });
        });
    }

    Stream filter(std::function<bool(const T&)> keep) const {
        auto source = *this;
        return Stream([source, keep](Sink sink) {
            return source.sink([keep, sink](const T& value) {
                if (keep(value))
                    sink(value);
            });
        });
    }

    template <class F, class U = std::decay_t<std::invoke_result_t<F, const T&>>>
    Stream<U> map(F transform) const {
        auto source = *this;
        return Stream<U>([source, transform](std::function<void(const U&)> sink) {
            return source.sink([transform, sink](const T& value) { sink(transform(value)); });
        });
    }

    // Passes on the latest value once `seconds` have passed without a newer one,
    // on the main queue.
    Stream debounce(double seconds) const {
        auto source = *this;
        return Stream([source, seconds](Sink sink) {
            struct Pending {
                TaskHandle task;
                bool alive = true;
            };
            auto pending = std::make_shared<Pending>();
            auto upstream = std::make_shared<Subscription>(source.sink([pending, seconds, sink](const T& value) {
                pending->task.cancel();
                std::weak_ptr<Pending> weak = pending;
                pending->task = MainQueue::shared().postAfter(seconds, [weak, sink, value] {
                    if (auto p = weak.lock(); p && p->alive)
                        sink(value);
                });
            }));
            return Subscription([pending, upstream] {
                pending->alive = false;
                pending->task.cancel();
                upstream->cancel();
            });
        });
    }

    // Delivers each value later on the main queue, in order, from any thread.
    Stream receiveOnMain() const {
        auto source = *this;
        return Stream([source](Sink sink) {
            auto alive = std::make_shared<std::atomic<bool>>(true);
            auto upstream = std::make_shared<Subscription>(source.sink([alive, sink](const T& value) {
                MainQueue::shared().post([alive, sink, value] {
                    if (*alive)
                        sink(value);
                });
            }));
            return Subscription([alive, upstream] {
                *alive = false;
                upstream->cancel();
            });
        });
    }

private:
    Subscribe subscribe_;
};

} // namespace harbex
