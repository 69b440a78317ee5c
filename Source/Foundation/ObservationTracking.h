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
    // Runs `body` and returns the published values it read, to be connected to at
    // once (a connection reaches into the value, which may not outlive the moment);
    // whoever tracks around it notes them too. A result kept from `body` can
    // stand for running it again until one of them changes.
    static std::vector<Read> capture(const std::function<void()>& body);

    // Called by published values when read. Cheap when nothing is tracking.
    static void noteRead(const void* source, const Connect& connect) {
        if (current)
            record(source, connect);
    }
    // How a value read by its address is connected to: no function object is made for
    // the read unless something is tracking and the value is new to it.
    using ConnectSource = Subscription (*)(const void* source, std::function<void()> onChange);
    static void noteRead(const void* source, ConnectSource connect) {
        if (current)
            record(source, connect);
    }

private:
    struct Recorder;
    static void record(const void* source, const Connect& connect);
    static void record(const void* source, ConnectSource connect);
    // Runs `body` with `recorder` noting its reads, then puts back the one around it.
    static void recordWhile(Recorder& recorder, const std::function<void()>& body);
    // Initialised here with a constant, so a read of it is a plain thread-local load and
    // not a call to the accessor a variable set up at run time would need.
    static inline thread_local Recorder* current = nullptr;
};

} // namespace harbex
