#pragma once

#include "Foundation/Date.h"
#include "Foundation/MainQueue.h"
#include "Foundation/PropertyList.h"
#include "Foundation/Published.h"
#include "Foundation/Subscription.h"
#include "Platform/SimulatedWorld.h"
#include "Widgets/Batteries/AccessoryBatterySources.h"
#include "Widgets/Batteries/DeviceBattery.h"
#include "Widgets/Batteries/MacBattery.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

// A connected Bluetooth Low Energy peripheral that offers the Battery Service.
struct BatteryPeripheral {
    std::string identifier;
    std::string name;             // may be empty
    std::optional<int> levelByte; // the Battery Level value's first byte, once read
};

class DesktopBus;

// The system services the battery store reads. `live()` gives the real ones:
// the desktop's (BlueZ, UPower and the kernel's power supplies), or the demo
// world's accessories in the demo world; tests hand in fakes.
struct BatteryPlatform {
    // Reads the two slow sources off the main thread: the connected devices
    // (nullopt when the source gave nothing usable: the pass then changes
    // nothing) and the preferences cache. `done` is called on the main thread.
    using SlowSourcesDone =
        std::function<void(std::optional<std::vector<DeviceBattery>> connected, BatteryTable cache)>;
    std::function<void(SlowSourcesDone done)> readSlowSources;
    // The properties of every battery-reporting registry service, class by class in order.
    std::function<std::vector<PlistValue::Dictionary>()> registryServices;
    std::function<std::vector<AccessoryBatterySources::MenuDevice>()> pairedDevices;
    std::function<std::vector<BatteryPeripheral>()> batteryPeripherals;
    std::function<PermissionStatus()> bluetoothAuthorization;
    // Creating the Bluetooth client: with access undecided, the system asks the user here.
    std::function<void()> createBluetoothClient;
    MacBatterySource macBattery;
    std::function<std::optional<std::string>()> hostName;
    // Calls back (on the main thread) when an accessory arrives or leaves,
    // until the subscription ends.
    std::function<Subscription(std::function<void()> arrivedOrLeft)> observeArrivals;

    static BatteryPlatform live();
    // The demo world's accessories, through the sources a Mac has.
    static BatteryPlatform simulated();
    // A Linux desktop's: BlueZ and UPower on the system bus, and the power
    // supplies of the kernel (`powerSupplies`). No bus, no service: no devices.
    static BatteryPlatform desktop(DesktopBus& systemBus, std::string powerSupplies = "/sys/class/power_supply");
};

namespace BluetoothAccess {
// True when the user or the system refused Bluetooth access.
bool isDenied(PermissionStatus authorization);
} // namespace BluetoothAccess

// The one shared source of the battery levels of Bluetooth accessories. It lays
// five sources over one another: the profiler's connected devices define the
// list, the preferences cache fills devices without a level, then the Bluetooth
// menu levels, the GATT levels and the HID registry override (the registry may
// also add devices). Lives on the main thread.
class DeviceBatteryStore {
public:
    static constexpr const char* bluetoothAccessChanged = "Harbex.bluetoothAccessChanged";
    static constexpr double refreshInterval = 30, refreshTolerance = 5, debounceDelay = 3;

    static DeviceBatteryStore& shared();
    explicit DeviceBatteryStore(BatteryPlatform platform);
    ~DeviceBatteryStore();
    DeviceBatteryStore(const DeviceBatteryStore&) = delete;
    DeviceBatteryStore& operator=(const DeviceBatteryStore&) = delete;

    // The merged accessories, sorted by name (numbers by value).
    Published<std::vector<DeviceBattery>> bluetooth;
    // When the last complete pass read the profiler.
    Published<std::optional<Date>> lastRead;

    // The computer's own battery first (id "mac"), when it has one, then the accessories.
    std::vector<DeviceBattery> devices() const;
    std::optional<MacBattery> macBattery() const;
    PermissionStatus bluetoothAuthorization() const;

    void startWatching();
    void stopWatching();
    int watcherCount() const { return watchers; }
    bool isWatched() const { return timer.isValid(); }

    // One refresh pass; passes never overlap, and requests during a pass lead to one more.
    void refresh();
    // A refresh 3 s after the latest call.
    void refreshSoon();
    bool isReading() const { return reading; }
    int passCount() const { return passes; }

    // Rebuilds and publishes `bluetooth` from the profiler's list and the source tables.
    void merge();

    // Source readers; each merges when its table changed.
    void readRegistry();
    void startBluetooth();
    void stopBluetooth();
    void readMenuLevels();
    void readGATT();
    void gattLevel(int percent, const std::string& peripheralName);
    // The Bluetooth client's state changed (also after the user answered the access prompt).
    void bluetoothStateChanged();
    void peripheralDisconnected(const std::string& identifier);
    // An accessory arrived or left: the registry is read at once, the other
    // sources 3 s after the last such event.
    void accessoriesChanged();
    bool hasBluetoothClient() const { return client; }
    std::size_t heldPeripheralCount() const { return peripherals.size(); }

    // Lays one source table over the list: see merge().
    static void lay(const BatteryTable& table, std::vector<DeviceBattery>& devices, bool add, bool onlyWhereMissing);

private:
    bool accessAllowed() const;
    void finishPass(std::optional<std::vector<DeviceBattery>> connected, BatteryTable cache);

    BatteryPlatform platform;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    int watchers = 0;
    Timer timer;
    bool reading = false;
    bool readAgain = false;
    int passes = 0;
    TaskHandle pendingRefresh;
    Subscription arrivals;
    std::vector<DeviceBattery> reported;
    BatteryTable registry, menuLevels, gatt, cached;
    bool client = false;
    std::map<std::string, std::string> peripherals; // identifier → name
};

} // namespace harbex
