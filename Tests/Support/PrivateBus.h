/*
 * Starts a real dbus-daemon as a child process and lets a test play a service on it. The test
 * fills in objects and handlers from its own thread, while a worker thread answers incoming calls
 * out of the same maps. One mutex guards the maps and the message handling, and an eventfd wakes
 * the worker after work done from outside. Declare the bus before the service, so that the service
 * closes its connection while the daemon still runs.
 */
#pragma once

#include "Platform/BusMessage.h"
#include "Platform/BusValue.h"
#include "Support/TemporaryFolder.h"
#include "Support/WaitUntil.h"

#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace harbex::testing {

// A bus daemon of the test's own (the session configuration), on a socket in a
// temporary folder: tests use it as the session bus or, by address, as the
// system bus. `address` is empty when no daemon could be started.
class PrivateBus {
public:
    PrivateBus() {
        const std::string socket = folder.path + "/bus";
        const std::string listen = "--address=unix:path=" + socket;
        std::vector<std::string> args{"dbus-daemon", "--session",         "--nofork",
                                      "--nopidfile", "--print-address=1", listen};
        // The pointers lead into the strings of `args`, so that vector must stay unchanged until
        // the spawn. posix_spawnp needs the null at the end.
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        // The daemon prints its address once it listens: the socket file alone appears a moment earlier.
        int pipe[2];
        // Both ends close on exec. The daemon keeps just the copy that dup2 makes at descriptor 1,
        // which does not inherit the flag and matches --print-address=1.
        if (::pipe2(pipe, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
        const bool spawned = ::posix_spawnp(&pid, "dbus-daemon", &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe[1]);
        if (!spawned) {
            pid = -1;
            ::close(pipe[0]);
            return;
        }
        std::string printed;
        pollfd wait{pipe[0], POLLIN, 0};
        // The parent has closed its write end, so a daemon that exits without printing gives a
        // read of 0 instead of a long wait. The line may come in pieces; the 20000 ms limit
        // applies to each wait, not to the whole.
        while (printed.find('\n') == std::string::npos && ::poll(&wait, 1, 20000) > 0) {
            char buffer[256];
            const ssize_t got = ::read(pipe[0], buffer, sizeof buffer);
            if (got <= 0)
                break;
            printed.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(pipe[0]);
        // The printed line is just the sign of readiness; the address is rebuilt from the socket
        // path. Without a newline `pid` stays set, so the destructor still ends the child.
        if (printed.find('\n') != std::string::npos)
            address = "unix:path=" + socket;
    }
    // Waiting reaps the child and makes sure it has ended before `folder`, which holds its socket,
    // is removed after this body.
    ~PrivateBus() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    std::string address;

private:
    TemporaryFolder folder{"harbex-bus"};
    pid_t pid = -1;
};

// A service on a bus, written in the test: it owns names, keeps objects with
// properties (answering the property and object-manager calls itself), answers
// methods through handlers and emits signals. It runs on its own thread.
class FakeBusService {
public:
    using Properties = std::map<std::string, BusValue>;   // property → value
    using Interfaces = std::map<std::string, Properties>; // interface → properties
    using Method =
        std::function<Expected<std::vector<BusValue>>(const std::string& path, const std::vector<BusValue>& args)>;

    struct Call {
        std::string path, interface, member;
        std::vector<BusValue> arguments;
    };

    // When the connection cannot be set up, `bus` becomes null and no thread starts. Otherwise the
    // names, the filter and `wakeFd` are in place before the worker runs, so none of this needs
    // the mutex.
    FakeBusService(const std::string& address, std::vector<std::string> names) {
        if (sd_bus_new(&bus) < 0 || sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
            sd_bus_start(bus) < 0) {
            bus = sd_bus_unref(bus);
            return;
        }
        for (const auto& name : names)
            sd_bus_request_name(bus, name.c_str(), 0);
        sd_bus_add_filter(bus, nullptr, &FakeBusService::filter, this);
        wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        worker = std::thread([this] { loop(); });
    }
    // The flag is set before the wake so that the worker sees it when its poll returns. loop()
    // uses `wakeFd` and the bus, so both are closed after the join.
    ~FakeBusService() {
        stopping = true;
        wake();
        if (worker.joinable())
            worker.join();
        if (wakeFd >= 0)
            ::close(wakeFd);
        sd_bus_flush_close_unref(bus);
    }
    FakeBusService(const FakeBusService&) = delete;
    FakeBusService& operator=(const FakeBusService&) = delete;

    bool isRunning() const { return bus != nullptr; }

    // An object manager at `path` answers GetManagedObjects and announces objects.
    void manageObjectsAt(std::string path) {
        locked([&] { managerPath = std::move(path); });
    }

    // Replaces an object already at `path` as a whole. InterfacesAdded goes out just when
    // manageObjectsAt() was called earlier; otherwise the object is stored silently but still
    // answers property calls.
    void addObject(const std::string& path, Interfaces interfaces) {
        locked([&] {
            objects[path] = interfaces;
            if (!managerPath)
                return;
            std::vector<std::pair<BusValue, BusValue>> entries;
            for (const auto& [name, properties] : interfaces)
                entries.emplace_back(BusValue::string(name), propertyMap(properties));
            emitLocked(*managerPath, "org.freedesktop.DBus.ObjectManager", "InterfacesAdded",
                       {BusValue::objectPath(path), BusValue::dictionary("s", "a{sv}", std::move(entries))});
        });
    }

    void removeObject(const std::string& path) {
        locked([&] {
            auto found = objects.find(path);
            if (found == objects.end())
                return;
            std::vector<std::string> names;
            for (const auto& [name, properties] : found->second)
                names.push_back(name);
            objects.erase(found);
            if (managerPath)
                emitLocked(*managerPath, "org.freedesktop.DBus.ObjectManager", "InterfacesRemoved",
                           {BusValue::objectPath(path), BusValue::strings(names)});
        });
    }

    // Changes a property and announces it (PropertiesChanged).
    void setProperty(const std::string& path, const std::string& interface, const std::string& name, BusValue value) {
        // The object, interface and property are created where missing, without an InterfacesAdded
        // signal. An unchanged value is announced too. The last argument lists invalidated names,
        // and is empty because the new value is sent along.
        locked([&] {
            objects[path][interface][name] = value;
            emitLocked(path, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                       {BusValue::string(interface), BusValue::properties({{name, value}}), BusValue::strings({})});
        });
    }

    BusValue property(const std::string& path, const std::string& interface, const std::string& name) {
        BusValue value;
        locked([&] { value = objects[path][interface][name]; });
        return value;
    }

    // Keeps one handler per interface and member; a later one replaces it. A member "Set:Name"
    // hooks into property writes: with the interface "a.b" its key is "a.b.Set:Name", which
    // answer() looks up before it stores Name. Handlers run on the worker thread with the mutex
    // held.
    void onMethod(const std::string& interface, const std::string& member, Method method) {
        locked([&] { methods[interface + "." + member] = std::move(method); });
    }

    void emit(const std::string& path, const std::string& interface, const std::string& member,
              const std::vector<BusValue>& args) {
        locked([&] { emitLocked(path, interface, member, args); });
    }

    std::vector<Call> calls() {
        std::vector<Call> copy;
        locked([&] { copy = received; });
        return copy;
    }
    // The calls of one member, in order.
    std::vector<Call> calls(const std::string& member) {
        std::vector<Call> found;
        for (auto& call : calls())
            if (call.member == member)
                found.push_back(call);
        return found;
    }

private:
    // The wake makes a sleeping worker look at the connection again, so a signal that `work` left
    // queued does not wait for the poll to time out.
    template <class F>
    void locked(F&& work) {
        std::lock_guard lock(mutex);
        work();
        wake();
    }

    void wake() {
        if (wakeFd < 0)
            return;
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wakeFd, &one, sizeof one);
    }

    static BusValue propertyMap(const Properties& properties) {
        std::vector<std::pair<std::string, BusValue>> values(properties.begin(), properties.end());
        return BusValue::properties(std::move(values));
    }

    // Needs the mutex held. A message that cannot be built or filled is dropped silently.
    // sd_bus_send keeps its own reference, so the unref gives up just the local one.
    void emitLocked(const std::string& path, const std::string& interface, const std::string& member,
                    const std::vector<BusValue>& args) {
        sd_bus_message* message = nullptr;
        if (sd_bus_message_new_signal(bus, &message, path.c_str(), interface.c_str(), member.c_str()) >= 0 &&
            BusMessage::appendAll(message, args) >= 0)
            sd_bus_send(bus, message, nullptr);
        sd_bus_message_unref(message);
    }

    // Called from sd_bus_process() in loop(), so the mutex is already held. Returning 0 leaves a
    // message to sd-bus's further handling; returning 1 marks a method call as dealt with, whether
    // it got a result or an error.
    static int filter(sd_bus_message* message, void* userdata, sd_bus_error*) {
        auto* self = static_cast<FakeBusService*>(userdata);
        if (!sd_bus_message_is_method_call(message, nullptr, nullptr))
            return 0;
        auto text = [](const char* value) { return std::string(value ? value : ""); };
        Call call{text(sd_bus_message_get_path(message)),
                  text(sd_bus_message_get_interface(message)),
                  text(sd_bus_message_get_member(message)),
                  {}};
        BusMessage::readAll(message, call.arguments);
        // Recorded before the answer is made, so calls() also shows calls that end in an error.
        self->received.push_back(call);
        Expected<std::vector<BusValue>> reply = self->answer(call);
        if (!reply) {
            sd_bus_reply_method_errorf(message, "org.freedesktop.DBus.Error.Failed", "%s",
                                       reply.error().message.c_str());
            return 1;
        }
        sd_bus_message* out = nullptr;
        if (sd_bus_message_new_method_return(message, &out) >= 0 && BusMessage::appendAll(out, *reply) >= 0)
            sd_bus_send(self->bus, out, nullptr);
        sd_bus_message_unref(out);
        return 1;
    }

    // Tries the property calls, then GetManagedObjects, then the handlers. A property call that
    // fits no case, such as Set with two arguments on a known interface, falls through to the
    // handlers.
    Expected<std::vector<BusValue>> answer(const Call& call) {
        if (call.interface == "org.freedesktop.DBus.Properties") {
            auto object = objects.find(call.path);
            const std::string interface = call.arguments.empty() ? "" : call.arguments[0].asText().value_or("");
            if (object == objects.end() || !object->second.contains(interface))
                return makeError("No such interface.");
            auto& properties = object->second[interface];
            if (call.member == "GetAll")
                return std::vector<BusValue>{propertyMap(properties)};
            const std::string name = call.arguments.size() > 1 ? call.arguments[1].asText().value_or("") : "";
            if (call.member == "Get") {
                if (!properties.contains(name))
                    return makeError("No such property.");
                return std::vector<BusValue>{BusValue::variant(properties[name])};
            }
            if (call.member == "Set" && call.arguments.size() > 2) {
                // A handler can refuse the write: its error goes back to the caller before the
                // value is stored or announced here. Without a handler the write is accepted.
                auto method = methods.find(interface + ".Set:" + name);
                if (method != methods.end()) {
                    auto result = method->second(call.path, call.arguments);
                    if (!result)
                        return result;
                }
                properties[name] = call.arguments[2].unwrapped();
                emitLocked(call.path, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                           {BusValue::string(interface), BusValue::properties({{name, properties[name]}}),
                            BusValue::strings({})});
                return std::vector<BusValue>{};
            }
        }
        if (call.interface == "org.freedesktop.DBus.ObjectManager" && call.member == "GetManagedObjects") {
            std::vector<std::pair<BusValue, BusValue>> all;
            for (const auto& [path, interfaces] : objects) {
                std::vector<std::pair<BusValue, BusValue>> entries;
                for (const auto& [name, properties] : interfaces)
                    entries.emplace_back(BusValue::string(name), propertyMap(properties));
                all.emplace_back(BusValue::objectPath(path), BusValue::dictionary("s", "a{sv}", std::move(entries)));
            }
            return std::vector<BusValue>{BusValue::dictionary("o", "a{sa{sv}}", std::move(all))};
        }
        auto method = methods.find(call.interface + "." + call.member);
        if (method == methods.end())
            return makeError("No such method.");
        return method->second(call.path, call.arguments);
    }

    // Each round processes until sd-bus has nothing more to do, then sleeps without the mutex so
    // that test threads can get in. The events are asked for anew each time, because they depend
    // on what is still to be sent.
    void loop() {
        while (!stopping) {
            {
                std::lock_guard lock(mutex);
                while (sd_bus_process(bus, nullptr) > 0) {
                }
            }
            pollfd fds[2] = {{wakeFd, POLLIN, 0}, {sd_bus_get_fd(bus), 0, 0}};
            {
                std::lock_guard lock(mutex);
                fds[1].events = static_cast<short>(sd_bus_get_events(bus));
            }
            ::poll(fds, 2, 20);
            // Resets the counter, however many wakes added to it, so that the next poll can sleep.
            // The descriptor is non-blocking, so a round without a wake does not hang here.
            std::uint64_t drained = 0;
            [[maybe_unused]] auto read = ::read(wakeFd, &drained, sizeof drained);
        }
    }

    sd_bus* bus = nullptr;
    // Recursive because a handler runs with it held and may call setProperty() or emit() on this
    // service, which lock it again.
    std::recursive_mutex mutex;
    std::map<std::string, Interfaces> objects;
    std::optional<std::string> managerPath;
    std::map<std::string, Method> methods;
    std::vector<Call> received;
    std::atomic<bool> stopping{false};
    int wakeFd = -1;
    std::thread worker;
};

} // namespace harbex::testing
