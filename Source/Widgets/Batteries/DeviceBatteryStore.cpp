/*
 * Builds one sorted list of accessory batteries out of several sources and publishes it when it
 * changes. The first watcher starts the timer, the arrivals subscription and, with access, the
 * Bluetooth client; the last one to leave ends them. A pass begun by refresh() gets the slow
 * sources through a callback and ends in finishPass(), while the quick readers fill their own
 * tables and call merge() when these differ. Callbacks carry a weak pointer to `alive` and do
 * nothing once the store is gone.
 */
#include "Widgets/Batteries/DeviceBatteryStore.h"

#include "Foundation/NotificationCenter.h"
#include "Foundation/UnicodeText.h"

#include <algorithm>

namespace harbex {

// An undecided status is not a denial, so the caller can still offer to ask.
bool BluetoothAccess::isDenied(PermissionStatus authorization) {
    return authorization == PermissionStatus::denied || authorization == PermissionStatus::restricted;
}

DeviceBatteryStore& DeviceBatteryStore::shared() {
    // Allocated once and not deleted, so the store outlives other static objects that may still
    // use it at exit.
    static DeviceBatteryStore* store = new DeviceBatteryStore(BatteryPlatform::live());
    return *store;
}

DeviceBatteryStore::DeviceBatteryStore(BatteryPlatform platform) : platform(std::move(platform)) {}

DeviceBatteryStore::~DeviceBatteryStore() {
    *alive = false;
    pendingRefresh.cancel();
}

bool DeviceBatteryStore::accessAllowed() const {
    // A platform without the authorization function counts as having no access.
    return platform.bluetoothAuthorization && platform.bluetoothAuthorization() == PermissionStatus::allowed;
}

PermissionStatus DeviceBatteryStore::bluetoothAuthorization() const {
    return platform.bluetoothAuthorization ? platform.bluetoothAuthorization() : PermissionStatus::notDetermined;
}

std::optional<MacBattery> DeviceBatteryStore::macBattery() const {
    return platform.macBattery ? platform.macBattery() : std::nullopt;
}

std::vector<DeviceBattery> DeviceBatteryStore::devices() const {
    std::vector<DeviceBattery> result;
    if (auto battery = macBattery()) {
        std::optional<std::string> host = platform.hostName ? platform.hostName() : std::nullopt;
        result.push_back({"mac",
                          host && !host->empty() ? *host : "This Computer",
                          "laptopcomputer",
                          {{std::nullopt, battery->percent}},
                          battery->isCharging});
    }
    const auto& accessories = bluetooth.get();
    result.insert(result.end(), accessories.begin(), accessories.end());
    return result;
}

void DeviceBatteryStore::startWatching() {
    ++watchers;
    // Later watchers share what the first one set up.
    if (watchers != 1)
        return;
    readRegistry();
    refresh();
    std::weak_ptr<bool> token = alive;
    timer = MainQueue::shared().scheduleRepeating(refreshInterval, refreshTolerance, [this, token] {
        if (token.lock())
            refresh();
    });
    if (accessAllowed())
        startBluetooth();
    if (platform.observeArrivals)
        arrivals = platform.observeArrivals([this, token] {
            if (token.lock())
                accessoriesChanged();
        });
}

void DeviceBatteryStore::accessoriesChanged() {
    readRegistry();
    refreshSoon();
}

void DeviceBatteryStore::stopWatching() {
    int before = watchers;
    // The count stops at zero, so a surplus stop cannot make the next start look like a second
    // watcher.
    watchers = std::max(0, watchers - 1);
    if (before > 1)
        return;
    timer.invalidate();
    arrivals = Subscription();
    stopBluetooth();
}

void DeviceBatteryStore::refresh() {
    // Calls during a pass set one flag, so three of them still lead to a single further pass.
    if (reading) {
        readAgain = true;
        return;
    }
    reading = true;
    ++passes;
    if (accessAllowed())
        startBluetooth();
    if (!platform.readSlowSources) {
        finishPass(std::nullopt, {});
        return;
    }
    std::weak_ptr<bool> token = alive;
    platform.readSlowSources([this, token](std::optional<std::vector<DeviceBattery>> connected, BatteryTable cache) {
        if (token.lock())
            finishPass(std::move(connected), std::move(cache));
    });
}

void DeviceBatteryStore::finishPass(std::optional<std::vector<DeviceBattery>> connected, BatteryTable cache) {
    // Without a device list the earlier lists and the time of the last read stay as they were.
    if (connected) {
        reported = std::move(*connected);
        cached = std::move(cache);
        lastRead = MainQueue::shared().now();
        readMenuLevels();
        readGATT();
        // The readers above merge only when their own tables changed, so the new `reported` and
        // `cached` need this call.
        merge();
    }
    // Cleared before refresh() is called again; otherwise that call would only set `readAgain` and
    // return.
    reading = false;
    if (readAgain) {
        readAgain = false;
        refresh();
    }
}

void DeviceBatteryStore::refreshSoon() {
    // Replaces the waiting refresh: calls at 0 s and 2 s lead to one refresh at 5 s.
    pendingRefresh.cancel();
    std::weak_ptr<bool> token = alive;
    pendingRefresh = MainQueue::shared().postAfter(debounceDelay, [this, token] {
        if (token.lock())
            refresh();
    });
}

// Matches an entry to a device by id, or by name when the reading has one. Unmatched entries are
// dropped unless `add` is set and they have a name to show.
void DeviceBatteryStore::lay(const BatteryTable& table, std::vector<DeviceBattery>& devices, bool add,
                             bool onlyWhereMissing) {
    for (const auto& [key, reading] : table) {
        auto found =
            std::find_if(devices.begin(), devices.end(), [&key = key, &reading = reading](const DeviceBattery& device) {
                return device.id == key || (!reading.name.empty() && device.name == reading.name);
            });
        if (found != devices.end()) {
            if (onlyWhereMissing && !found->levels.empty())
                continue;
            found->levels = reading.levels;
            // Charging is only ever switched on here, so a source that says false does not undo an
            // earlier one that says true.
            if (reading.isCharging)
                found->isCharging = true;
            continue;
        }
        if (add && !reading.name.empty())
            devices.push_back(
                {key, reading.name, deviceSymbol(std::nullopt, reading.name), reading.levels, reading.isCharging});
    }
}

void DeviceBatteryStore::merge() {
    // Starts from a fresh copy of the profiler's list, so values laid on in an earlier merge do
    // not linger. Later layers replace the levels of earlier ones, which makes the order of these
    // calls the order of precedence.
    std::vector<DeviceBattery> list = reported;
    lay(cached, list, false, true);
    lay(menuLevels, list, false, false);
    lay(gatt, list, false, false);
    lay(registry, list, true, false);
    std::stable_sort(list.begin(), list.end(), [](const DeviceBattery& a, const DeviceBattery& b) {
        return UnicodeText::compareInFinderOrder(a.name, b.name) < 0;
    });
    // An equal list is not assigned, so observers are spared a change that changes nothing.
    if (list != bluetooth.get())
        bluetooth = std::move(list);
}

void DeviceBatteryStore::readRegistry() {
    BatteryTable table;
    if (platform.registryServices) {
        for (const auto& properties : platform.registryServices()) {
            if (auto level = AccessoryBatterySources::registryLevel(properties))
                table[level->first] = std::move(level->second);
        }
    }
    // Comparing whole tables also catches a service that has gone, since its key is then absent.
    if (table == registry)
        return;
    registry = std::move(table);
    merge();
}

void DeviceBatteryStore::startBluetooth() {
    // The flag allows one client until stopBluetooth() clears it, however often a refresh comes
    // through here.
    if (!client) {
        client = true;
        if (platform.createBluetoothClient)
            platform.createBluetoothClient();
        // The client reports its first state on its own, a moment after it is made.
        std::weak_ptr<bool> token = alive;
        MainQueue::shared().post([this, token] {
            if (token.lock() && client)
                bluetoothStateChanged();
        });
    }
    if (!accessAllowed())
        return;
    readMenuLevels();
    readGATT();
}

void DeviceBatteryStore::bluetoothStateChanged() {
    if (accessAllowed())
        readGATT();
    refresh();
    NotificationCenter::shared().post(bluetoothAccessChanged);
}

void DeviceBatteryStore::stopBluetooth() {
    // Held peripherals go together with their levels, because readGATT() skips identifiers it
    // already holds and would not fill `gatt` again.
    peripherals.clear();
    gatt.clear();
    client = false;
}

void DeviceBatteryStore::readMenuLevels() {
    if (!accessAllowed())
        return;
    BatteryTable table;
    if (platform.pairedDevices) {
        for (const auto& device : platform.pairedDevices()) {
            if (auto level = AccessoryBatterySources::menuLevel(device))
                table[level->first] = std::move(level->second);
        }
    }
    if (table == menuLevels)
        return;
    menuLevels = std::move(table);
    merge();
}

void DeviceBatteryStore::readGATT() {
    // The client is powered on only with access; without it, nothing connects.
    if (!client || !accessAllowed() || !platform.batteryPeripherals)
        return;
    for (const auto& peripheral : platform.batteryPeripherals()) {
        if (peripherals.contains(peripheral.identifier))
            continue;
        peripherals[peripheral.identifier] = peripheral.name;
        if (peripheral.levelByte)
            gattLevel(*peripheral.levelByte, peripheral.name);
    }
}

void DeviceBatteryStore::gattLevel(int percent, const std::string& peripheralName) {
    // A rejected value leaves the previous reading for this name in place.
    auto reading = AccessoryBatterySources::gattReading(peripheralName, percent);
    if (!reading)
        return;
    auto existing = gatt.find(peripheralName);
    if (existing != gatt.end() && existing->second == *reading)
        return;
    gatt[peripheralName] = std::move(*reading);
    merge();
}

void DeviceBatteryStore::peripheralDisconnected(const std::string& identifier) {
    auto held = peripherals.find(identifier);
    if (held != peripherals.end()) {
        // Copied first, since erasing the entry destroys the string it holds.
        std::string name = held->second;
        peripherals.erase(held);
        if (!name.empty() && gatt.erase(name) > 0)
            merge();
    }
    refreshSoon();
}

} // namespace harbex
