/*
 * Fills in the table of functions through which battery data is read, either from the simulated
 * world or from the desktop's message bus and power supplies. Slow reads run on detached threads
 * and hand their results back through the main queue, so their callback runs there. The simulated
 * readers parse the world's accessory list afresh on every call, and a watcher copies edits of the
 * world file into that world and announces them. Observers live as long as the subscription
 * returned to the caller.
 */
#include "Foundation/FileSystem.h"
#include "Foundation/FileWatcher.h"
#include "Foundation/Json.h"
#include "Platform/DemoWorld.h"
#include "Platform/DesktopBus.h"
#include "Platform/SystemPaths.h"
#include "Platform/SystemTools.h"
#include "Widgets/Batteries/DesktopBatterySources.h"
#include "Widgets/Batteries/DeviceBatteryStore.h"

#include <atomic>
#include <thread>
#include <unistd.h>

namespace harbex {

namespace {

// Used as a prefix when the world file is reloaded, so the command matches whatever arguments
// follow it.
constexpr const char* profilerCommand = "/usr/sbin/system_profiler SPBluetoothDataType";

// The world's accessories: each may report through the HID registry ("registry":
// its properties), the Bluetooth menu ("menu": the selectors it answers) and
// the GATT Battery Service ("gatt": the level byte).
Json worldAccessories() {
    // An unusable list becomes an empty array, so the readers below can loop over the result
    // without checking it.
    auto parsed = parseJson(SimulatedWorld::shared().accessories());
    if (!parsed || !parsed->is_array())
        return Json::array();
    return *parsed;
}

// A missing key and a value of another type both give nullopt, so callers need not tell them
// apart.
std::optional<std::string> text(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

// Integers must be tested before numbers in general, because the JSON library counts an integer as
// a number too. In the other order 80 would turn into a real, and the registry reader accepts only
// integers.
PlistValue plistValue(const Json& value) {
    if (value.is_boolean())
        return PlistValue(value.get<bool>());
    if (value.is_number_integer())
        return PlistValue(value.get<std::int64_t>());
    if (value.is_number())
        return PlistValue(value.get<double>());
    if (value.is_string())
        return PlistValue(value.get<std::string>());
    // Null, arrays and nested objects become an empty string: the key stays present, but no reader
    // takes it for a number.
    return PlistValue(std::string());
}

std::optional<std::string> currentHostName() {
    // The buffer starts zeroed and its last byte is never offered to the call, so the name is
    // terminated even if it was cut short.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || !name[0])
        return std::nullopt;
    return std::string(name);
}

PlistValue::Dictionary dictionary(const Json& object) {
    PlistValue::Dictionary result;
    if (!object.is_object())
        return result;
    for (const auto& [key, value] : object.items())
        result[key] = plistValue(value);
    return result;
}

// The profiler's connected devices and the preferences cache, read on a thread of their own.
void readProfilerAndCache(BatteryPlatform::SlowSourcesDone done) {
    // Running the tool blocks, so it happens away from the caller's thread. The thread is detached
    // and owns the callback, so nobody has to join it.
    std::thread([done = std::move(done)] {
        ToolResult result = SystemTools::shared().run("/usr/sbin/system_profiler",
                                                      {{"SPBluetoothDataType", "-json", "-detailLevel", "full"}});
        // Stays nullopt when the tool fails or prints nothing, which the callback can tell apart
        // from a run that found no devices. The cache is read in either case.
        std::optional<std::vector<DeviceBattery>> connected;
        if (result.status == 0 && !result.output.empty())
            connected = AccessoryBatterySources::profilerDevices(result.output);
        BatteryTable cache = AccessoryBatterySources::readCache();
        MainQueue::shared().post(
            [done, connected = std::move(connected), cache = std::move(cache)] { done(connected, cache); });
    }).detach();
}

std::vector<PlistValue::Dictionary> worldRegistryServices() {
    std::vector<PlistValue::Dictionary> services;
    for (const auto& accessory : worldAccessories()) {
        auto registry = accessory.find("registry");
        if (registry == accessory.end() || !registry->is_object())
            continue;
        PlistValue::Dictionary properties = dictionary(*registry);
        // A value inside the registry object wins over the accessory's own. The name and address
        // only fill gaps, and the address matters most: without one the registry reader drops the
        // service.
        if (auto name = text(accessory, "name"); name && !properties.contains("Product"))
            properties["Product"] = *name;
        if (auto address = text(accessory, "address"); address && !properties.contains("DeviceAddress"))
            properties["DeviceAddress"] = *address;
        services.push_back(std::move(properties));
    }
    return services;
}

std::vector<AccessoryBatterySources::MenuDevice> worldPairedDevices() {
    std::vector<AccessoryBatterySources::MenuDevice> devices;
    for (const auto& accessory : worldAccessories()) {
        auto menu = accessory.find("menu");
        if (menu == accessory.end() || !menu->is_object())
            continue;
        // Each accessory with a menu object counts as connected, as the menu reader ignores
        // devices that are not. To disconnect one, it is taken out of the list.
        devices.push_back({text(accessory, "name"), text(accessory, "address"), true, dictionary(*menu)});
    }
    return devices;
}

std::vector<BatteryPeripheral> worldBatteryPeripherals() {
    std::vector<BatteryPeripheral> peripherals;
    for (const auto& accessory : worldAccessories()) {
        auto gatt = accessory.find("gatt");
        if (gatt == accessory.end() || !gatt->is_number_integer())
            continue;
        std::string name = text(accessory, "name").value_or("");
        // The accessory's name stands in for a missing address, and both are empty when it has
        // neither.
        peripherals.push_back({text(accessory, "address").value_or(name), name, gatt->get<int>()});
    }
    return peripherals;
}

// Answers the permission request only while it is undecided, so a choice already made is not
// overwritten.
void askForBluetoothOnce() {
    auto& world = SimulatedWorld::shared();
    if (world.permission(Permission::bluetooth) == PermissionStatus::notDetermined)
        world.setPermission(Permission::bluetooth, world.requestAnswer());
}

// The world file's accessory list and the profiler's answers, taken into the
// world; either change announces itself once.
void reloadWorldFile(const std::string& path) {
    auto text = FileSystem::readFile(path);
    // A file that cannot be read or parsed, for instance one caught halfway through being saved,
    // leaves the world as it was.
    if (!text)
        return;
    auto json = parseJson(*text);
    if (!json || !json->is_object())
        return;
    auto& world = SimulatedWorld::shared();
    bool profilerChanged = false;
    if (auto outputs = json->find("toolOutputs"); outputs != json->end() && outputs->is_object())
        for (const auto& [command, output] : outputs->items()) {
            if (command.rfind(profilerCommand, 0) != 0 || !output.is_string())
                continue;
            // Comparing first keeps a save that changes nothing relevant from waking the
            // observers.
            if (world.toolOutput(command) != output.get<std::string>()) {
                world.setToolOutput(command, output.get<std::string>());
                profilerChanged = true;
            }
        }
    auto list = json->find("accessories");
    // A missing list is treated as an empty one, so removing it from the file disconnects all the
    // accessories.
    const std::string accessories = list != json->end() && list->is_array() ? list->dump() : "[]";
    // The tool outputs are stored before this point, so observers woken here already see the new
    // ones. If both the list and an output changed, only the first branch runs and there is one
    // announcement.
    if (world.accessories() != accessories)
        world.setAccessories(accessories); // announces the change
    else if (profilerChanged)
        world.accessoriesChanged.emit();
}

// Accessories connect and disconnect by editing the world file: its
// accessory list and the profiler's answer are read again.
std::shared_ptr<FileWatcher> watchWorldFile() {
    auto file = SystemPaths::worldFile();
    if (!file)
        return nullptr;
    // The callback holds its own copy of the path, as the local one is gone by the time a change
    // arrives.
    auto made = FileWatcher::watch({*file}, 0.5, [path = *file](std::vector<std::string>) { reloadWorldFile(path); });
    if (!made)
        return nullptr;
    return std::move(*made);
}

Subscription observeWorldArrivals(std::function<void()> changed) {
    // Shared with callbacks already waiting in the main queue. One that runs after the
    // subscription has ended finds false here and does nothing.
    auto listening = std::make_shared<std::atomic<bool>>(true);
    auto notify = std::make_shared<std::function<void()>>(std::move(changed));
    auto world =
        std::make_shared<Subscription>(SimulatedWorld::shared().accessoriesChanged.connect([listening, notify] {
            // The observer is called later from the main queue, not from inside the code that
            // changed the accessories.
            MainQueue::shared().post([listening, notify] {
                if (*listening)
                    (*notify)();
            });
        }));
    // Started after the connection above, so an edit picked up by the watcher already has a
    // listener. It is null when there is no world file, and changes made directly to the world are
    // still reported.
    std::shared_ptr<FileWatcher> watcher = watchWorldFile();
    // The closure keeps the connection and the watcher alive until the subscription ends. The flag
    // is cleared first, so that calls already queued are silenced as well.
    return Subscription([listening, world, watcher]() mutable {
        *listening = false;
        world.reset();
        watcher.reset();
    });
}

} // namespace

// The demo choice is tested first, so the system bus is not even requested when the simulated
// world is in use.
BatteryPlatform BatteryPlatform::live() {
    if (DemoWorld::isChosen())
        return simulated();
    return desktop(DesktopBus::system());
}

BatteryPlatform BatteryPlatform::simulated() {
    BatteryPlatform platform;
    platform.readSlowSources = readProfilerAndCache;
    platform.registryServices = worldRegistryServices;
    platform.pairedDevices = worldPairedDevices;
    platform.batteryPeripherals = worldBatteryPeripherals;
    platform.bluetoothAuthorization = [] { return SimulatedWorld::shared().permission(Permission::bluetooth); };
    platform.createBluetoothClient = askForBluetoothOnce;
    platform.macBattery = [] { return readPowerSupplyBattery(); };
    platform.observeArrivals = observeWorldArrivals;
    platform.hostName = currentHostName;
    return platform;
}

// The bus is captured by reference and must outlive the platform and its running threads, while
// the power-supply path is copied into each function that needs it. Paired devices, peripherals
// and the Bluetooth client are not set here and keep their defaults.
BatteryPlatform BatteryPlatform::desktop(DesktopBus& bus, std::string powerSupplies) {
    namespace Sources = DesktopBatterySources;
    BatteryPlatform platform;
    platform.readSlowSources = [&bus](SlowSourcesDone done) {
        // Each bus call waits for its answer, so the whole sequence runs on a thread of its own. A
        // call that fails leaves its list empty without stopping the other service from being
        // asked.
        std::thread([&bus, done = std::move(done)] {
            std::vector<DeviceBattery> bluez, upower;
            if (auto objects = bus.callAndWait(
                    {Sources::bluezName, "/", "org.freedesktop.DBus.ObjectManager", "GetManagedObjects", {}, 2});
                objects && !objects->empty())
                bluez = Sources::bluezDevices(objects->front());
            if (auto paths = bus.callAndWait(
                    {Sources::upowerName, Sources::upowerPath, Sources::upowerName, "EnumerateDevices", {}, 2});
                paths && !paths->empty()) {
                // The first answer only lists object paths, so the properties of each device take
                // one more call. A device that does not answer, perhaps because it has just gone,
                // is skipped.
                for (const auto& path : paths->front().items) {
                    auto properties = bus.callAndWait(BusCall::getAllProperties(
                        Sources::upowerName, path.asText().value_or(""), Sources::upowerDeviceInterface));
                    if (!properties || properties->empty())
                        continue;
                    if (auto device = Sources::upowerDevice(properties->front()))
                        upower.push_back(std::move(*device));
                }
            }
            // Without either service the list is simply empty: this desktop has none to show.
            auto connected = Sources::connectedDevices(bluez, upower);
            // The second argument is an empty table, because no preferences cache is read on this
            // route.
            MainQueue::shared().post([done, connected = std::move(connected)] { done(connected, {}); });
        }).detach();
    };
    platform.registryServices = [powerSupplies] { return Sources::powerSupplyDevices(powerSupplies); };
    // Linux asks no permission per application: Bluetooth is there or it is not.
    platform.bluetoothAuthorization = [] { return PermissionStatus::allowed; };
    platform.macBattery = [powerSupplies] { return readPowerSupplyBattery(powerSupplies); };
    platform.hostName = currentHostName;
    platform.observeArrivals = [&bus](std::function<void()> changed) {
        const std::vector<std::string> rules{
            "type='signal',interface='org.freedesktop.UPower'",
            "type='signal',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',"
            "path_namespace='/org/freedesktop/UPower/devices'",
            "type='signal',interface='org.freedesktop.DBus.ObjectManager',path='/'",
            "type='signal',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',path_namespace='/org/"
            "bluez'",
        };
        // The vector is shared with the returned subscription, which keeps all the rules active
        // and drops them together when it ends.
        auto subscriptions = std::make_shared<std::vector<Subscription>>();
        // Each rule holds its own copy of the callback and calls it for every matching signal. One
        // device arriving can cause several signals, so the callback must cope with being called
        // repeatedly.
        for (const auto& rule : rules)
            subscriptions->push_back(bus.subscribe(rule, [changed](const BusSignal&) { changed(); }));
        return Subscription([subscriptions] { subscriptions->clear(); });
    };
    return platform;
}

} // namespace harbex
