/*
 * Reads the name of the current Wi-Fi network from NetworkManager and reports it when it changes.
 * start() subscribes to the bus signals, and each signal leads to reread(), which runs the
 * blocking read() on a worker thread and posts the answer to the main queue. `reading`, `again`
 * and `last` belong to the main thread and have no lock, so the worker must not touch them.
 */
#include "Platform/NetworkManagerWifi.h"

#include "Foundation/MainQueue.h"
#include "Platform/DesktopBus.h"

#include <utility>

namespace harbex {

namespace {

constexpr double managerTimeout = 2; // seconds
constexpr const char* wirelessType = "802-11-wireless";
constexpr std::int64_t activatedState = 2; // NM_ACTIVE_CONNECTION_STATE_ACTIVATED

} // namespace

NetworkManagerWifi::NetworkManagerWifi(DesktopBus& bus) : bus(bus) {}

NetworkManagerWifi::~NetworkManagerWifi() {
    *alive = false;
    // The worker uses `this`, so it has to end before the members go. This can wait as long as the
    // bus calls of a running read.
    if (worker.joinable())
        worker.join();
}

std::optional<std::string> NetworkManagerWifi::ssid(const BusValue& bytes) {
    const BusValue& value = bytes.unwrapped();
    std::string text;
    // Bytes are taken as they come, with no check that they form valid UTF-8; items without an
    // integer are skipped. 72, 111, 109, 101 gives "Home".
    for (const auto& byte : value.items)
        if (auto number = byte.integer())
            text += char(*number);
    if (text.empty())
        return std::nullopt;
    return text;
}

std::optional<std::string> NetworkManagerWifi::read() {
    auto properties = [this](const std::string& object, const std::string& interface) -> std::optional<BusValue> {
        BusCall call = BusCall::getAllProperties(service, object, interface);
        call.timeoutSeconds = managerTimeout;
        auto reply = bus.callAndWait(call);
        if (!reply || reply->empty())
            return std::nullopt;
        return reply->front();
    };
    const auto manager = properties(path, "org.freedesktop.NetworkManager");
    if (!manager)
        return std::nullopt;
    const BusValue* active = manager->find("ActiveConnections");
    for (const auto& connection : active ? active->asTexts() : std::vector<std::string>{}) {
        const auto about = properties(connection, "org.freedesktop.NetworkManager.Connection.Active");
        if (!about)
            continue;
        const BusValue* type = about->find("Type");
        const BusValue* state = about->find("State");
        // A property of an unexpected kind reads as an empty optional, which differs from the
        // wanted value and so skips the connection too.
        if (!type || type->asText() != wirelessType || !state || state->integer() != activatedState)
            continue;
        // The access point names the network; the connection's own name is what the user called it.
        if (const BusValue* point = about->find("SpecificObject")) {
            // NetworkManager writes "/" where there is no object to name.
            if (auto accessPoint = point->asText(); accessPoint && *accessPoint != "/") {
                if (const auto station = properties(*accessPoint, "org.freedesktop.NetworkManager.AccessPoint")) {
                    if (const BusValue* bytes = station->find("Ssid"))
                        if (auto name = ssid(*bytes))
                            return name;
                }
            }
        }
        // No SSID could be read, so the connection's own name serves; without that the next
        // connection is tried.
        if (const BusValue* id = about->find("Id"))
            if (auto name = id->asText(); name && !name->empty())
                return name;
    }
    return std::nullopt;
}

void NetworkManagerWifi::start(std::function<void(std::optional<std::string>)> changed) {
    onChange = std::move(changed);
    std::weak_ptr<bool> weak = alive;
    auto again = [this, weak](const BusSignal&) {
        if (weak.lock())
            reread();
    };
    propertyChanges = bus.subscribe(std::string("type='signal',sender='") + service +
                                        "',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged'",
                                    again);
    ownerChanges = bus.subscribe(std::string("type='signal',sender='org.freedesktop.DBus',interface='org."
                                             "freedesktop.DBus',member='NameOwnerChanged',arg0='") +
                                     service + "'",
                                 again);
    // Comes after the subscriptions, so a change during this first read sets `again` instead of
    // being missed.
    reread();
}

void NetworkManagerWifi::reread() {
    // One read at a time; changes meanwhile are read once more after it.
    if (reading) {
        // A flag and not a count: five signals during one read lead to a single further read.
        again = true;
        return;
    }
    reading = true;
    std::weak_ptr<bool> weak = alive;
    // A finished thread stays joinable until it is joined, and assigning over a joinable one ends
    // the program.
    if (worker.joinable())
        worker.join(); // the last read is over: it posted its answer
    worker = std::thread([this, weak] {
        auto name = read();
        MainQueue::shared().post([this, weak, name] {
            if (!weak.lock())
                return;
            reading = false;
            // Two layers of optional: the outer is empty until something was reported, the inner
            // when there is no network. So the first answer is passed on even if it is none.
            if (!last || *last != name) {
                last = name;
                if (onChange)
                    onChange(name);
            }
            // The flag is cleared before the new read, so signals during that read count afresh.
            // `reading` is already false here; otherwise reread() would just set `again` and
            // return.
            if (std::exchange(again, false))
                reread();
        });
    });
}

} // namespace harbex
