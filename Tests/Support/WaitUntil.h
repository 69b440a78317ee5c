#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace harbex::testing {

// Waits for work that runs outside the test's virtual time (a child process, a
// real thread, a server) until `predicate` holds or `timeout` passes. Returns
// whether it held, so a test asserts on it instead of hanging.
inline bool waitUntil(const std::function<bool()>& predicate,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10),
                      std::chrono::milliseconds interval = std::chrono::milliseconds(2)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return predicate();
        std::this_thread::sleep_for(interval);
    }
    return true;
}

} // namespace harbex::testing
