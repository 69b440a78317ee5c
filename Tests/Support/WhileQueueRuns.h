#pragma once

#include "Foundation/MainQueue.h"

#include <atomic>
#include <optional>
#include <thread>
#include <utility>

namespace harbex::testing {

// Work whose answer waits for the main queue (a request to the application's
// URL channel is answered once its handler has run there): it runs on a thread
// of its own while this thread runs the queue, and its result comes back.
template <class Work>
auto whileQueueRuns(ManualClock& clock, Work work, double realTimeoutSeconds = 30) {
    std::optional<decltype(work())> result;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        result.emplace(work());
        done = true;
    });
    clock.runUntil([&] { return done.load(); }, realTimeoutSeconds);
    worker.join();
    return std::move(*result);
}

} // namespace harbex::testing
