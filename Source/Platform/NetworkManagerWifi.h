#pragma once

#include "Foundation/Subscription.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace harbex {

class DesktopBus;
struct BusValue;

// The Wi-Fi network the machine is on, as NetworkManager tells it over the
// system bus: the network (SSID) of the activated wireless connection. None
// while the machine is on no Wi-Fi network, and while NetworkManager does not
// run, when nothing is known. Main thread; the bus is read on a thread of its own.
class NetworkManagerWifi {
public:
    static constexpr const char* service = "org.freedesktop.NetworkManager";
    static constexpr const char* path = "/org/freedesktop/NetworkManager";

    explicit NetworkManagerWifi(DesktopBus& bus);
    ~NetworkManagerWifi();
    NetworkManagerWifi(const NetworkManagerWifi&) = delete;
    NetworkManagerWifi& operator=(const NetworkManagerWifi&) = delete;

    // Reads the network now and again whenever NetworkManager's state changes
    // or it comes or goes; `changed` hears each new answer on the main queue.
    void start(std::function<void(std::optional<std::string>)> changed);

    // Waits for the bus: the network now (any thread but the main one).
    std::optional<std::string> read();
    // An SSID as the access point gives it ("ay"); none when it is empty.
    static std::optional<std::string> ssid(const BusValue& bytes);

private:
    void reread();

    DesktopBus& bus;
    std::function<void(std::optional<std::string>)> onChange;
    std::optional<std::optional<std::string>> last;
    bool reading = false, again = false;
    std::thread worker;
    Subscription propertyChanges, ownerChanges;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace harbex
