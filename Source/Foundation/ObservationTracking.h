#pragma once

#include "Foundation/Subscription.h"

#include <functional>
#include <vector>

namespace harbex {

// Records which published values a piece of code reads, so that a view host
// can rebuild when any of them changes.
class ObservationTracking {
public:
    using Connect = std::function<Subscription(std::function<void()>)>;

    // Runs `body`; returns subscriptions that call `onChange` when any published
    // value read during `body` changes afterwards.
    static std::vector<Subscription> track(const std::function<void()>& body, std::function<void()> onChange);

    // One published value read, and how to be told of its changes.
    struct Read {
        const void* source = nullptr;
        Connect connect;
    };
    // Runs `body` and returns the published values it read; whoever tracks
    // around it notes them too. A result kept from `body` can stand for running
    // it again while none of them changed, with `replay`.
    static std::vector<Read> capture(const std::function<void()>& body);
    // Notes `reads` (from `capture`) as read now, for whoever is tracking.
    static void replay(const std::vector<Read>& reads);

    // Called by published values when read. Cheap when nothing is tracking.
    static void noteRead(const void* source, const Connect& connect) {
        if (current)
            record(source, connect);
    }

private:
    struct Recorder;
    static void record(const void* source, const Connect& connect);
    static thread_local Recorder* current;
};

} // namespace harbex
