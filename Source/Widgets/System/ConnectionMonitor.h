#pragma once

#include "Foundation/Signal.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

// How the machine is connected right now, for the network popup's heading.
class ConnectionMonitor {
public:
    enum class InterfaceType { wifi, wiredEthernet, cellular, loopback, other };

    struct Interface {
        std::string name;
        InterfaceType type = InterfaceType::other;
    };
    // One report of the network path.
    struct Path {
        bool satisfied = false;
        std::vector<InterfaceType> usedTypes;
        std::vector<Interface> availableInterfaces;
        bool isExpensive = false;
        bool isConstrained = false;
    };

    explicit ConnectionMonitor(std::function<std::optional<std::string>(const std::string&)> hardwareName = {});
    ~ConnectionMonitor();

    // The machine's monitor, created on first use: it reads the path at once
    // and again whenever the kernel reports a link, address or route change
    // (NetlinkListener); where netlink can't be opened it reads a snapshot
    // every `fallbackInterval` seconds instead.
    static ConnectionMonitor& shared();
    static constexpr double fallbackInterval = 10.0;
    // Starts following the path under `root` (shared() calls it for "/").
    void follow(const std::filesystem::path& root = "/");
    bool isListening() const;

    // The name of an interface's hardware as people know it: "Wi-Fi" for a
    // wireless device, "Ethernet" for another one with a device behind it,
    // none for virtual interfaces.
    static std::optional<std::string> linuxHardwareName(const std::string& name,
                                                        const std::filesystem::path& root = "/");

    // Applies a path report (main thread); every property is assigned each time.
    void apply(const Path& path);

    bool isConnected() const { return isConnected_; }
    std::optional<InterfaceType> kind() const { return kind_; }
    bool isExpensive() const { return isExpensive_; }
    bool isConstrained() const { return isConstrained_; }
    const std::optional<std::string>& identifier() const { return identifier_; }
    const std::optional<std::string>& hardware() const { return hardware_; }

    std::string symbol() const;
    std::string summary() const;

    Signal<> changed;

    // The path as Linux shows it under `root`: satisfied when a default route
    // exists on an interface that is up; interface types from /sys/class/net.
    static Path readPath(const std::filesystem::path& root = "/");

private:
    struct Follower;
    std::unique_ptr<Follower> follower;
    std::function<std::optional<std::string>(const std::string&)> hardwareName;
    bool isConnected_ = true;
    std::optional<InterfaceType> kind_;
    bool isExpensive_ = false, isConstrained_ = false;
    std::optional<std::string> identifier_, hardware_;
};

} // namespace harbex
