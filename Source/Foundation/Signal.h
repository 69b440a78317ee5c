#pragma once

#include "Foundation/Stream.h"
#include "Foundation/Subscription.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace harbex {

// A list of callbacks that an owner emits to. Connections end with their
// Subscription; a callback may connect or disconnect others while it runs.
template <class... Args>
class Signal {
public:
    using Callback = std::function<void(const Args&...)>;

    Signal() = default;
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    [[nodiscard]] Subscription connect(Callback callback) const {
        auto slot = std::make_shared<Slot>(Slot{std::move(callback), true});
        state->slots.push_back(slot);
        std::weak_ptr<State> weakState = state;
        std::weak_ptr<Slot> weakSlot = slot;
        return Subscription([weakState, weakSlot] {
            auto slot = weakSlot.lock();
            if (!slot)
                return;
            slot->connected = false;
            if (auto state = weakState.lock())
                std::erase(state->slots, slot);
        });
    }

    void emit(const Args&... args) const {
        // Callbacks may change the list: they run from a copy of it, which holds each
        // slot through its call. A short list is copied onto the stack, not the heap,
        // since values that change at every frame are emitted to a few observers.
        const auto& slots = state->slots;
        if (slots.size() <= inlineSnapshot) {
            std::array<std::shared_ptr<Slot>, inlineSnapshot> snapshot;
            const std::size_t count = slots.size();
            std::copy(slots.begin(), slots.end(), snapshot.begin());
            for (std::size_t i = 0; i < count; ++i) {
                if (snapshot[i]->connected)
                    snapshot[i]->callback(args...);
            }
            return;
        }
        const auto snapshot = slots;
        for (const auto& slot : snapshot) {
            if (slot->connected)
                slot->callback(args...);
        }
    }

    bool hasConnections() const { return !state->slots.empty(); }

    // The signal's values as a stream (single-argument signals).
    auto stream() const requires(sizeof...(Args) == 1) {
        using T = std::tuple_element_t<0, std::tuple<Args...>>;
        std::weak_ptr<State> weakState = state;
        return Stream<T>([weakState](std::function<void(const T&)> sink) {
            auto state = weakState.lock();
            if (!state)
                return Subscription();
            auto slot = std::make_shared<Slot>(Slot{std::move(sink), true});
            state->slots.push_back(slot);
            std::weak_ptr<Slot> weakSlot = slot;
            return Subscription([weakState, weakSlot] {
                auto slot = weakSlot.lock();
                if (!slot)
                    return;
                slot->connected = false;
                if (auto state = weakState.lock())
                    std::erase(state->slots, slot);
            });
        });
    }

private:
    static constexpr std::size_t inlineSnapshot = 8;
    struct Slot {
        Callback callback;
        bool connected;
    };
    struct State {
        std::vector<std::shared_ptr<Slot>> slots;
    };
    std::shared_ptr<State> state = std::make_shared<State>();
};

} // namespace harbex
