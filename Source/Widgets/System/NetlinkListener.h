#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <thread>

namespace harbex {

// Tells when the kernel's view of links, addresses or routes changes, from a
// rtnetlink socket subscribed to those groups (no privileges needed). The
// callback runs on the listener's own thread, once per batch of messages that
// holds at least one change; callers hop to the main queue themselves.
class NetlinkListener {
public:
    using Changed = std::function<void()>;

    // Opens and binds the socket and starts the reading thread. `isListening()`
    // is false when the socket can't be opened (no netlink in this sandbox);
    // the caller then falls back to reading snapshots.
    explicit NetlinkListener(Changed changed);
    ~NetlinkListener();
    NetlinkListener(const NetlinkListener&) = delete;
    NetlinkListener& operator=(const NetlinkListener&) = delete;

    bool isListening() const { return socket >= 0; }
    // Batches of changes handed to the callback so far.
    int deliveredBatches() const { return delivered.load(); }

    // Whether one datagram read from the socket reports a change of a link,
    // an address or a route. Truncated or malformed messages count as none.
    static bool reportsChange(const void* buffer, std::size_t length);

private:
    void run();

    Changed changed;
    int socket = -1;
    int wake[2] = {-1, -1};
    std::atomic<int> delivered{0};
    std::thread thread;
};

} // namespace harbex
