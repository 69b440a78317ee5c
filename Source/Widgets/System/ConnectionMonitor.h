#pragma once

#include "Foundation/Signal.h"

#include <functional>

#include <filesystem>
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
    std::function<std::optional<std::string>(const std::string&)> hardwareName;
    bool isConnected_ = true;
    std::optional<InterfaceType> kind_;
    bool isExpensive_ = false, isConstrained_ = false;
    std::optional<std::string> identifier_, hardware_;
};

} // namespace harbex
