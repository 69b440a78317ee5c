/*
 * Reads the network state that Linux exposes as files and reduces it to one connection type,
 * interface name and hardware name for display. readPath builds a report from the interface
 * folders and the routing table, and apply picks the preferred type, stores the result and emits
 * the change signal. After follow has run, kernel messages trigger that read and apply pair on the
 * main queue, or a repeating timer does when no listener could be opened. The symbol and summary
 * texts use only what apply stored last.
 */
#include "Widgets/System/ConnectionMonitor.h"

#include "Foundation/MainQueue.h"
#include "Widgets/System/NetlinkListener.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>

namespace harbex {

// The state of one follow call, replaced as a whole by the next. Queued reads hold only a weak
// pointer to `alive`, so they can tell that the follower is gone; `pending` is shared because a
// queued block may outlive the follower.
struct ConnectionMonitor::Follower {
    std::filesystem::path root;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    std::shared_ptr<std::atomic<bool>> pending = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<NetlinkListener> listener;
    std::optional<Timer> fallback;
    ~Follower() { *alive = false; }
};

ConnectionMonitor::ConnectionMonitor(std::function<std::optional<std::string>(const std::string&)> hardwareName)
    : hardwareName(std::move(hardwareName)) {}

// Defined here because Follower is incomplete in the header, and unique_ptr needs the full type to
// delete it.
ConnectionMonitor::~ConnectionMonitor() = default;

// Made once, on the first call, and never deleted, so no teardown happens at exit.
ConnectionMonitor& ConnectionMonitor::shared() {
    static ConnectionMonitor* monitor = [] {
        auto* made = new ConnectionMonitor([](const std::string& name) { return linuxHardwareName(name); });
        made->follow("/");
        return made;
    }();
    return *monitor;
}

void ConnectionMonitor::follow(const std::filesystem::path& root) {
    follower = std::make_unique<Follower>();
    follower->root = root;
    apply(readPath(root));
    // A burst of kernel messages (an interface coming up brings a link, an
    // address and a route) becomes one read on the main queue.
    std::weak_ptr<bool> weakAlive = follower->alive;
    // Copied into the callbacks, so that clearing the flag doesn't go through `follower`.
    auto pending = follower->pending;
    follower->listener = std::make_unique<NetlinkListener>([this, weakAlive, pending] {
        // exchange returns the old value: true means that a read is already queued and will cover
        // this message too.
        if (pending->exchange(true))
            return;
        MainQueue::shared().post([this, weakAlive, pending] {
            // Cleared before the read, so that a change arriving while the files are being read
            // queues another one.
            pending->store(false);
            // Must come before any use of `this`: the monitor may have been destroyed, or follow
            // called again, since the block was queued.
            if (weakAlive.expired())
                return;
            apply(readPath(follower->root));
        });
    });
    if (!follower->listener->isListening())
        follower->fallback =
            MainQueue::shared().scheduleRepeating(fallbackInterval, 1.0, [this] { apply(readPath(follower->root)); });
}

// False before follow is called and also while the timer does the work.
bool ConnectionMonitor::isListening() const {
    return follower && follower->listener && follower->listener->isListening();
}

void ConnectionMonitor::apply(const Path& path) {
    std::optional<InterfaceType> chosen;
    // The list is in order of preference, whatever the order of the routes: with used types
    // wiredEthernet and wifi, wifi is chosen.
    for (InterfaceType type : {InterfaceType::wifi, InterfaceType::wiredEthernet, InterfaceType::cellular,
                               InterfaceType::loopback, InterfaceType::other})
        if (std::find(path.usedTypes.begin(), path.usedTypes.end(), type) != path.usedTypes.end()) {
            chosen = type;
            break;
        }
    std::optional<std::string> name, hardware;
    // The first listed interface of the chosen type gives the name; readPath lists them in name
    // order.
    if (chosen)
        for (const auto& interface : path.availableInterfaces)
            if (interface.type == *chosen) {
                name = interface.name;
                if (hardwareName)
                    hardware = hardwareName(interface.name);
                break;
            }
    // With no used type, these and the kind become empty, so nothing from an earlier report
    // survives.
    identifier_ = name;
    hardware_ = hardware;
    isConnected_ = path.satisfied;
    kind_ = chosen;
    isExpensive_ = path.isExpensive;
    isConstrained_ = path.isConstrained;
    // Emitted last, so that handlers see a complete report, and also when nothing differs from the
    // one before.
    changed.emit();
}

std::string ConnectionMonitor::symbol() const {
    if (!isConnected_)
        return "wifi.slash";
    if (kind_ == InterfaceType::wiredEthernet)
        return "cable.connector.horizontal";
    if (kind_ == InterfaceType::cellular)
        return "antenna.radiowaves.left.and.right";
    // Also the result for loopback, other types and a connection without a known type.
    return "wifi";
}

std::string ConnectionMonitor::summary() const {
    if (!isConnected_)
        return "Not Connected";
    if (kind_ == InterfaceType::wifi)
        return "Connected over Wi-Fi";
    if (kind_ == InterfaceType::wiredEthernet)
        return "Connected over Ethernet";
    if (kind_ == InterfaceType::cellular)
        return "Connected over Cellular";
    return "Connected";
}

namespace {

bool present(const std::filesystem::path& path) {
    // The error_code overload makes an unreadable path count as absent instead of throwing.
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// Gives an empty string when the file is missing or unreadable, which callers treat as no match.
std::string firstLine(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

} // namespace

std::optional<std::string> ConnectionMonitor::linuxHardwareName(const std::string& name,
                                                                const std::filesystem::path& root) {
    const auto folder = root / "sys/class/net" / name;
    // The name becomes a path component, so an empty one or one with a slash is refused before the
    // file system is asked.
    if (name.empty() || name.find('/') != std::string::npos || !present(folder / "device"))
        return std::nullopt;
    if (present(folder / "wireless") || present(folder / "phy80211"))
        return "Wi-Fi";
    return "Ethernet";
}

ConnectionMonitor::Path ConnectionMonitor::readPath(const std::filesystem::path& root) {
    Path path;
    const auto net = root / "sys/class/net";
    auto typeOf = [&](const std::string& name) {
        if (name == "lo")
            return InterfaceType::loopback;
        if (present(net / name / "wireless") || present(net / name / "phy80211"))
            return InterfaceType::wifi;
        if (present(net / name / "device")) {
            // ARPHRD_NONE (65534) and PPP (512) devices are modems here.
            const std::string type = firstLine(net / name / "type");
            return type == "512" || type == "65534" ? InterfaceType::cellular : InterfaceType::wiredEthernet;
        }
        return InterfaceType::other;
    };
    std::vector<std::string> names;
    std::error_code error;
    // If the folder can't be opened, the loop doesn't run and the list stays empty.
    for (const auto& entry : std::filesystem::directory_iterator(net, error))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting keeps the interface that apply picks the same from
    // read to read.
    std::sort(names.begin(), names.end());
    for (const auto& name : names)
        path.availableInterfaces.push_back({name, typeOf(name)});

    std::ifstream routes(root / "proc/net/route");
    std::string line;
    // The first line holds the column headings.
    std::getline(routes, line);
    while (std::getline(routes, line)) {
        std::istringstream fields(line);
        std::string name, destination, gateway, flags, refCount, use, metric, mask;
        if (!(fields >> name >> destination >> gateway >> flags >> refCount >> use >> metric >> mask))
            continue;
        // A default route has both destination and mask zero; a zero destination with another mask
        // is not one.
        if (destination != "00000000" || mask != "00000000" || name.find('/') != std::string::npos)
            continue;
        // Only these two states rule a route out. A missing file or "unknown" counts as up, since
        // some drivers never report "up".
        const std::string state = firstLine(net / name / "operstate");
        if (state == "down" || state == "lowerlayerdown")
            continue;
        path.satisfied = true;
        const auto type = typeOf(name);
        if (std::find(path.usedTypes.begin(), path.usedTypes.end(), type) == path.usedTypes.end())
            path.usedTypes.push_back(type);
    }
    return path;
}

} // namespace harbex
