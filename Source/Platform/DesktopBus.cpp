/*
 * Runs one thread per bus connection, and that thread alone touches the sd-bus handle and the
 * subscriber map. Callers on other threads queue a job under the mutex and wake the thread through
 * an eventfd. The loop runs the queued jobs, lets sd-bus process its traffic, then sleeps in poll
 * until a wake, bus traffic or an sd-bus deadline. Replies to `call` and signals go on to the main
 * queue, while `callAndWait` is answered straight from the bus thread through a promise.
 */
#include "Platform/DesktopBus.h"

#include "Foundation/MainQueue.h"
#include "Platform/BusMessage.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

namespace harbex {

namespace {

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string errnoText(int error) { return std::strerror(error < 0 ? -error : error); }

// What a failed reply says: the service's error message, else its name.
Error replyError(const sd_bus_error* error) {
    // An empty message counts as none, so the error's name is used instead.
    if (error && error->message && *error->message)
        return makeError(error->message);
    if (error && error->name)
        return makeError(std::string("The bus answered ") + error->name + ".");
    return makeError("The bus gave no answer.");
}

// Belongs to `startCall` until the call is sent, then to the call's slot, whose destroy callback
// frees it.
struct PendingCall {
    std::function<void(BusReply)> reply;
};

// Runs on the bus thread. A time-out arrives here too, as an error message made by sd-bus.
// `pending` must not be deleted here, since the slot still refers to it and frees it through
// `deletePending`.
int onReply(sd_bus_message* message, void* userdata, sd_bus_error*) {
    auto* pending = static_cast<PendingCall*>(userdata);
    if (!pending->reply)
        return 0;
    if (sd_bus_message_is_method_error(message, nullptr)) {
        pending->reply(replyError(sd_bus_message_get_error(message)));
        return 0;
    }
    std::vector<BusValue> values;
    if (int r = BusMessage::readAll(message, values); r < 0) {
        pending->reply(makeError("The reply could not be read: " + errnoText(r) + "."));
        return 0;
    }
    pending->reply(std::move(values));
    return 0;
}

void deletePending(void* userdata) { delete static_cast<PendingCall*>(userdata); }

} // namespace

// The slot keeps a raw pointer to this object, so the map entry must outlive the slot. `active` is
// shared with the Subscription and with signals already queued for the main thread, which may both
// outlast the entry.
struct DesktopBus::Subscriber {
    std::string rule;
    std::function<void(const BusSignal&)> handler;
    std::shared_ptr<std::atomic<bool>> active = std::make_shared<std::atomic<bool>>(true);
    std::weak_ptr<bool> owner;
    sd_bus_slot* slot = nullptr;
};

BusCall BusCall::getProperty(std::string destination, std::string path, std::string interface, std::string name) {
    return {std::move(destination),
            std::move(path),
            "org.freedesktop.DBus.Properties",
            "Get",
            {BusValue::string(std::move(interface)), BusValue::string(std::move(name))}};
}

BusCall BusCall::getAllProperties(std::string destination, std::string path, std::string interface) {
    return {std::move(destination),
            std::move(path),
            "org.freedesktop.DBus.Properties",
            "GetAll",
            {BusValue::string(std::move(interface))}};
}

// Set takes its value as a variant, so the value is wrapped here and callers pass it plain.
BusCall BusCall::setProperty(std::string destination, std::string path, std::string interface, std::string name,
                             BusValue value) {
    return {std::move(destination),
            std::move(path),
            "org.freedesktop.DBus.Properties",
            "Set",
            {BusValue::string(std::move(interface)), BusValue::string(std::move(name)),
             BusValue::variant(std::move(value))}};
}

DesktopBus& DesktopBus::session() {
    // Never destroyed: replies may still be on their way when the application ends.
    static DesktopBus* bus = new DesktopBus(Kind::session);
    return *bus;
}

DesktopBus& DesktopBus::system() {
    static DesktopBus* bus = new DesktopBus(Kind::system);
    return *bus;
}

DesktopBus::DesktopBus(Kind kind, std::optional<std::string> address) : kind(kind), address(std::move(address)) {
    // Must exist before the thread starts, as the loop polls it. Being non-blocking, it can never
    // hold up the loop when read.
    wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    worker = std::thread([this] { loop(); });
}

DesktopBus::~DesktopBus() {
    *alive = false;
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    if (wakeFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wakeFd, &one, sizeof one);
    }
    // The thread still polls `wakeFd`, so the descriptor is closed only after the join. The join
    // waits for the job in hand, so a bus must not be destroyed from its own thread.
    if (worker.joinable())
        worker.join();
    if (wakeFd >= 0)
        ::close(wakeFd);
}

// The job is queued before the wake is written. The other way round, the loop could use up the
// wake, find no job and go back to sleep. A wake written while the thread is busy stays in the
// eventfd and ends the next poll at once.
void DesktopBus::post(Job job) {
    {
        std::lock_guard lock(mutex);
        jobs.push_back(std::move(job));
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(wakeFd, &one, sizeof one);
}

// Attempts are at least `retryInterval` apart, counted from the last one whether it worked or not.
// After an attempt at 100 s, work at 104 s is refused without trying and work at 110 s tries
// again.
bool DesktopBus::ensureConnected() {
    if (bus)
        return true;
    const double now = steadySeconds();
    if (now - lastAttempt < retryInterval)
        return false;
    lastAttempt = now;
    sd_bus* made = nullptr;
    int r = 0;
    if (address) {
        if ((r = sd_bus_new(&made)) >= 0 && (r = sd_bus_set_address(made, address->c_str())) >= 0 &&
            (r = sd_bus_set_bus_client(made, 1)) >= 0)
            r = sd_bus_start(made);
    } else {
        r = kind == Kind::session ? sd_bus_open_user(&made) : sd_bus_open_system(&made);
    }
    if (r < 0) {
        sd_bus_unref(made);
        return false;
    }
    bus = made;
    connected = true;
    // Subscribers outlive a lost connection, so their matches are added anew on each fresh one.
    for (auto& [id, subscriber] : subscribers)
        install(*subscriber);
    return true;
}

// Slots are released before the connection they belong to. Setting them to null is what lets
// `install` add them again later. No timer reconnects: the next call or subscription does.
void DesktopBus::disconnect() {
    for (auto& [id, subscriber] : subscribers)
        subscriber->slot = sd_bus_slot_unref(subscriber->slot);
    bus = sd_bus_flush_close_unref(bus);
    connected = false;
}

// Does nothing without a bus or when the match is already in place. A subscription that itself
// opens the connection relies on this: `ensureConnected` has installed it by the time its job
// calls here.
void DesktopBus::install(Subscriber& subscriber) {
    if (!bus || subscriber.slot)
        return;
    auto onSignal = [](sd_bus_message* message, void* userdata, sd_bus_error*) -> int {
        auto* subscriber = static_cast<Subscriber*>(userdata);
        BusSignal signal;
        auto text = [](const char* value) { return std::string(value ? value : ""); };
        signal.sender = text(sd_bus_message_get_sender(message));
        signal.path = text(sd_bus_message_get_path(message));
        signal.interface = text(sd_bus_message_get_interface(message));
        signal.member = text(sd_bus_message_get_member(message));
        if (BusMessage::readAll(message, signal.arguments) < 0)
            return 0;
        // The handler is copied, since the subscriber may be erased before the main queue gets to
        // it. `active` is tested only when the handler is due, so ending a subscription also
        // silences signals already queued.
        MainQueue::shared().post([handler = subscriber->handler, active = subscriber->active, owner = subscriber->owner,
                                  signal = std::move(signal)] {
            if (active->load() && owner.lock())
                handler(signal);
        });
        return 0;
    };
    sd_bus_add_match(bus, &subscriber.slot, subscriber.rule.c_str(), onSignal, &subscriber);
}

// Calls `reply` on the bus thread, at once when the call can't be made or sent, otherwise later
// from `onReply`.
void DesktopBus::startCall(const BusCall& call, std::function<void(BusReply)> reply) {
    if (!ensureConnected()) {
        reply(makeError("There is no desktop bus to reach “" + call.destination + "”."));
        return;
    }
    sd_bus_message* message = nullptr;
    int r =
        sd_bus_message_new_method_call(bus, &message, call.destination.c_str(), call.path.c_str(),
                                       call.interface.empty() ? nullptr : call.interface.c_str(), call.member.c_str());
    if (r >= 0)
        r = BusMessage::appendAll(message, call.arguments);
    if (r < 0) {
        sd_bus_message_unref(message);
        reply(makeError("The call “" + call.member + "” could not be made: " + errnoText(r) + "."));
        return;
    }
    auto* pending = new PendingCall{std::move(reply)};
    sd_bus_slot* slot = nullptr;
    // In microseconds: 3 s becomes 3000000. The lower bound of 1 ms matters because sd-bus reads 0
    // as its own default time-out.
    const auto timeout = static_cast<std::uint64_t>(std::max(call.timeoutSeconds, 0.001) * 1e6);
    r = sd_bus_call_async(bus, &slot, message, onReply, pending, timeout);
    sd_bus_message_unref(message);
    // No slot took over `pending`, so it is freed here, after its callback has been moved out.
    if (r < 0) {
        auto failed = std::move(pending->reply);
        delete pending;
        failed(makeError("The call “" + call.member + "” could not be sent: " + errnoText(r) + "."));
        return;
    }
    // From here the slot frees `pending`. Floating hands the slot to the bus; without that, the
    // unref below would cancel the call.
    sd_bus_slot_set_destroy_callback(slot, deletePending);
    sd_bus_slot_set_floating(slot, 1);
    sd_bus_slot_unref(slot);
}

void DesktopBus::call(BusCall call, std::function<void(BusReply)> done) {
    std::weak_ptr<bool> owner = alive;
    post([this, call = std::move(call), done = std::move(done), owner] {
        startCall(call, [done, owner](BusReply reply) {
            if (!done)
                return;
            MainQueue::shared().post([done, owner, reply = std::move(reply)]() mutable {
                // The lock fails once the bus object is gone, so a late reply is dropped.
                if (owner.lock())
                    done(std::move(reply));
            });
        });
    });
}

BusReply DesktopBus::callAndWait(BusCall call) {
    // Shared with the job, so an answer that comes after the wait has given up still has a promise
    // to fill.
    auto promise = std::make_shared<std::promise<BusReply>>();
    auto future = promise->get_future();
    // Read before `call` is moved into the job. The default of 3 s makes the wait below last at
    // most 5 s.
    const double timeout = call.timeoutSeconds;
    post([this, call = std::move(call), promise] {
        startCall(call, [promise](BusReply reply) { promise->set_value(std::move(reply)); });
    });
    // The bus's own time-out answers first; this only guards a stuck thread.
    if (future.wait_for(std::chrono::duration<double>(timeout + 2)) != std::future_status::ready)
        return makeError("The bus did not answer in time.");
    return future.get();
}

Subscription DesktopBus::subscribe(std::string matchRule, std::function<void(const BusSignal&)> handler) {
    auto subscriber = std::make_shared<Subscriber>();
    subscriber->rule = std::move(matchRule);
    subscriber->handler = std::move(handler);
    subscriber->owner = alive;
    auto active = subscriber->active;
    std::uint64_t id = 0;
    {
        std::lock_guard lock(mutex);
        id = nextSubscriber++;
    }
    // The subscriber is stored even when there is no bus, so that a later connection installs it.
    post([this, id, subscriber] {
        subscribers[id] = subscriber;
        if (ensureConnected())
            install(*subscriber);
    });
    std::weak_ptr<bool> owner = alive;
    // `active` goes first, to stop handlers at once. The removal is queued behind the job that
    // added the entry, so it can't overtake it.
    return Subscription([this, id, active, owner] {
        active->store(false);
        if (!owner.lock())
            return;
        post([this, id] {
            auto found = subscribers.find(id);
            if (found == subscribers.end())
                return;
            // The slot goes before the subscriber it points to.
            sd_bus_slot_unref(found->second->slot);
            subscribers.erase(found);
        });
    });
}

// Jobs run in order, so this marker runs after those queued earlier. It doesn't wait for replies,
// and gives up after 5 s.
void DesktopBus::flush() {
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    post([done] { done->set_value(); });
    future.wait_for(std::chrono::seconds(5));
}

void DesktopBus::loop() {
    for (;;) {
        std::deque<Job> now;
        {
            std::lock_guard lock(mutex);
            if (stopping)
                break;
            // Taken out in one swap, so jobs run without the mutex and may post more.
            now.swap(jobs);
        }
        for (auto& job : now)
            job();
        if (bus) {
            int r = 0;
            // Messages sd-bus has already read would not make its descriptor readable again, so
            // they are worked off before polling.
            while ((r = sd_bus_process(bus, nullptr)) > 0) {
            }
            if (r < 0)
                disconnect(); // the bus went away; the next work reconnects
        }
        pollfd fds[2] = {{wakeFd, POLLIN, 0}, {-1, 0, 0}};
        int timeoutMs = -1;
        if (bus) {
            fds[1].fd = sd_bus_get_fd(bus);
            fds[1].events = static_cast<short>(sd_bus_get_events(bus));
            std::uint64_t until = 0;
            if (sd_bus_get_timeout(bus, &until) >= 0 && until != UINT64_MAX) {
                timespec ts{};
                clock_gettime(CLOCK_MONOTONIC, &ts);
                const std::uint64_t nowUsec = std::uint64_t(ts.tv_sec) * 1000000 + std::uint64_t(ts.tv_nsec) / 1000;
                // The deadline is absolute, and the rest is rounded up: 1500 µs left gives 2 ms.
                // Rounding down would wake the loop too early and make it spin.
                timeoutMs = until <= nowUsec ? 0 : int((until - nowUsec + 999) / 1000);
            }
        }
        ::poll(fds, bus ? 2 : 1, timeoutMs);
        // One read resets the counter, however many posts raised it; the next pass takes all their
        // jobs.
        if (fds[0].revents & POLLIN) {
            std::uint64_t drained = 0;
            [[maybe_unused]] auto read = ::read(wakeFd, &drained, sizeof drained);
        }
    }
    for (auto& [id, subscriber] : subscribers)
        subscriber->slot = sd_bus_slot_unref(subscriber->slot);
    subscribers.clear();
    if (bus) {
        // Pending calls answer with the connection's end, which frees them.
        sd_bus_close(bus);
        while (sd_bus_process(bus, nullptr) > 0) {
        }
        bus = sd_bus_unref(bus);
    }
    connected = false;
}

} // namespace harbex
