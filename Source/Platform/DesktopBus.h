#pragma once

#include "Foundation/Expected.h"
#include "Foundation/Subscription.h"
#include "Platform/BusValue.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct sd_bus;

namespace harbex {

// One method call on the bus.
struct BusCall {
    std::string destination;
    std::string path;
    std::string interface;
    std::string member;
    std::vector<BusValue> arguments;
    double timeoutSeconds = 3;

    // The standard property calls.
    static BusCall getProperty(std::string destination, std::string path, std::string interface, std::string name);
    static BusCall getAllProperties(std::string destination, std::string path, std::string interface);
    static BusCall setProperty(std::string destination, std::string path, std::string interface, std::string name,
                               BusValue value);
};

// A reply's arguments, or the error the bus or the service gave.
using BusReply = Expected<std::vector<BusValue>>;

// A signal as it arrived.
struct BusSignal {
    std::string sender;
    std::string path;
    std::string interface;
    std::string member;
    std::vector<BusValue> arguments;
};

// A connection to a desktop bus (the session's or the system's), served by a
// thread of its own so that no call ever blocks the main thread. Without a bus
// (no desktop, no daemon) every call answers an error at once; the connection
// is tried again when work comes, at most every few seconds. Replies and
// signals are handed to the main queue.
class DesktopBus {
public:
    enum class Kind { session, system };
    static constexpr double retryInterval = 10; // seconds between attempts to reach an absent bus

    static DesktopBus& session();
    static DesktopBus& system();

    // The desktop's bus of that kind, or the bus at `address` ("unix:path=…").
    explicit DesktopBus(Kind kind, std::optional<std::string> address = std::nullopt);
    ~DesktopBus();
    DesktopBus(const DesktopBus&) = delete;
    DesktopBus& operator=(const DesktopBus&) = delete;

    // `done` runs on the main queue (it may be empty).
    void call(BusCall call, std::function<void(BusReply)> done = {});
    // Waits for the reply at most the call's time-out. Any thread but the main
    // one: models never wait on the bus.
    BusReply callAndWait(BusCall call);
    // Signals that match a rule ("type='signal',interface='…',member='…'"), on
    // the main queue, until the subscription ends.
    Subscription subscribe(std::string matchRule, std::function<void(const BusSignal&)> handler);
    // Returns once the bus thread has handled what was asked of it so far
    // (a subscription is then in place at the bus).
    void flush();
    bool isConnected() const { return connected.load(); }

private:
    struct Subscriber;
    using Job = std::function<void()>;

    void post(Job job);
    void loop();
    bool ensureConnected();
    void disconnect();
    void install(Subscriber& subscriber);
    void startCall(const BusCall& call, std::function<void(BusReply)> reply);

    Kind kind;
    std::optional<std::string> address;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    std::atomic<bool> connected{false};

    // Bus thread only.
    sd_bus* bus = nullptr;
    double lastAttempt = -1e9;
    std::map<std::uint64_t, std::shared_ptr<Subscriber>> subscribers;

    std::mutex mutex;
    std::deque<Job> jobs;
    bool stopping = false;
    std::uint64_t nextSubscriber = 1;
    int wakeFd = -1;
    std::thread worker;
};

} // namespace harbex
