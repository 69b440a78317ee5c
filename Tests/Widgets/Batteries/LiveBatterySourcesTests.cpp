/*
 * Checks the store against the simulated system with its demo world, and the power supply reader
 * against a folder filled by hand. Two tests load the world, let the store finish a pass and
 * compare the merged list, one of them after editing a copy of the world file on disk. The world
 * object and the main queue are shared, so these two reset the world before and after, and stop
 * the store and empty the queue at the end.
 */
#include "Foundation/FileSystem.h"
#include "Foundation/Json.h"
#include "Support/TemporaryFolder.h"
#include "Widgets/Batteries/DeviceBatteryStore.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace harbex;
using harbex::testing::ScopedEnvironment;
using harbex::testing::TemporaryFolder;
using Level = DeviceBattery::Level;

TEST(LiveBatterySources, TheDemoWorldsAccessoriesMeetInOneList) {
    ManualClock clock;
    ScopedEnvironment root("HARBEX_SYSTEM_ROOT", std::string(HARBEX_TEST_DEMO_WORLD) + "/SystemRoot");
    auto& world = SimulatedWorld::shared();
    world.reset();
    ASSERT_TRUE(world.load(std::string(HARBEX_TEST_DEMO_WORLD) + "/world.json"));

    BatteryPlatform platform = BatteryPlatform::simulated();
    platform.macBattery = [] { return std::optional<MacBattery>(); };
    DeviceBatteryStore store(std::move(platform));
    store.startWatching();
    // Both conditions are needed: lastRead shows that a pass has finished, and isReading() that no
    // further pass is still under way.
    ASSERT_TRUE(clock.runUntil([&] { return store.lastRead.get().has_value() && !store.isReading(); }));

    // In list order: MX comes after Magic, so upper and lower case do not decide the order.
    // Wireless Controller has no levels and stays in the list all the same.
    std::vector<DeviceBattery> expected{
        {"A4C3375E1001", "Ana’s AirPods Pro", "airpodspro", {{"L", 92}, {"R", 88}, {"Case", 64}}, false},
        {"3CA6F6102202", "Magic Keyboard with Touch ID", "keyboard", {{std::nullopt, 81}}, true},
        {"3CA6F6102201", "Magic Mouse", "magicmouse", {{std::nullopt, 18}}, false},
        {"D43A2C11005B", "MX Master 3S", "magicmouse", {{std::nullopt, 57}}, false},
        {"70F94A203107", "Studio Buds", "headphones", {{"L", 45}, {"R", 9}, {"Case", 72}}, false},
        {"5CBA37AA1040", "Wireless Controller", "gamecontroller", {}, false},
    };
    EXPECT_EQ(store.bluetooth.get(), expected);
    store.stopWatching();
    MainQueue::shared().removeAllWork();
    world.reset();
}

TEST(LiveBatterySources, TheComputersBatteryFromThePowerSupplyFolder) {
    TemporaryFolder folder;
    EXPECT_FALSE(readPowerSupplyBattery(folder.path));
    folder.file("hid-aa:bb:cc:dd:ee:ff-battery/type", "Battery\n");
    // The scope Device marks this as an accessory's battery; BAT0 below has no scope file and is
    // taken as the computer's.
    folder.file("hid-aa:bb:cc:dd:ee:ff-battery/scope", "Device\n");
    folder.file("hid-aa:bb:cc:dd:ee:ff-battery/capacity", "40\n");
    EXPECT_FALSE(readPowerSupplyBattery(folder.path)) << "a mouse's battery is not the computer's";
    folder.file("AC/type", "Mains\n");
    folder.file("AC/online", "1\n");
    folder.file("BAT0/type", "Battery\n");
    folder.file("BAT0/capacity", "76\n");
    folder.file("BAT0/status", "Charging\n");
    folder.file("BAT0/power_now", "31250000\n");
    folder.file("BAT0/cycle_count", "212\n");
    // 45000000 of 50000000 gives the maximum capacity of 90 percent. The power above is in
    // microwatts, so 31250000 becomes 31.25 W.
    folder.file("BAT0/energy_full", "45000000\n");
    folder.file("BAT0/energy_full_design", "50000000\n");
    auto battery = readPowerSupplyBattery(folder.path);
    ASSERT_TRUE(battery);
    EXPECT_EQ(battery->percent, 76);
    EXPECT_TRUE(battery->isCharging);
    EXPECT_TRUE(battery->isPluggedIn);
    EXPECT_FALSE(battery->isFullyCharged);
    EXPECT_DOUBLE_EQ(*battery->batteryWatts, 31.25);
    EXPECT_EQ(battery->cycleCount, 212);
    EXPECT_EQ(battery->maximumCapacity, 90);

    // power_now stays positive in the file, so the reader has to supply the minus sign itself.
    folder.file("AC/online", "0\n");
    folder.file("BAT0/status", "Discharging\n");
    battery = readPowerSupplyBattery(folder.path);
    EXPECT_FALSE(battery->isPluggedIn);
    EXPECT_DOUBLE_EQ(*battery->batteryWatts, -31.25) << "negative while it discharges";
}

// Editing the world file's accessory list is how an accessory connects or
// leaves in the simulated world; the store follows after its debounce.
TEST(LiveBatterySources, AnAccessoryLeavingTheWorldFileLeavesTheList) {
    ManualClock clock;
    TemporaryFolder folder;
    auto text = FileSystem::readFile(std::string(HARBEX_TEST_DEMO_WORLD) + "/world.json");
    ASSERT_TRUE(text);
    auto json = parseJson(*text);
    ASSERT_TRUE(json && json->is_object());
    // A copy in the temporary folder, so that the edit below leaves the demo world's own file
    // untouched.
    const std::string file = folder.file("world.json", json->dump());
    ScopedEnvironment root("HARBEX_SYSTEM_ROOT", std::string(HARBEX_TEST_DEMO_WORLD) + "/SystemRoot");
    ScopedEnvironment worldFile("HARBEX_WORLD_FILE", file);
    auto& world = SimulatedWorld::shared();
    world.reset();
    ASSERT_TRUE(world.load(file));
    int announced = 0;
    // Connected after the load, so loading the file is not counted as a change.
    auto counting = world.accessoriesChanged.connect([&] { ++announced; });

    BatteryPlatform platform = BatteryPlatform::simulated();
    platform.macBattery = [] { return std::optional<MacBattery>(); };
    DeviceBatteryStore store(std::move(platform));
    store.startWatching();
    ASSERT_TRUE(clock.runUntil([&] { return store.lastRead.get().has_value() && !store.isReading(); }));
    const auto before = store.bluetooth.get().size();

    // The earbuds leave: the profiler no longer lists them.
    Json edited = *json;
    // Must match the key in toolOutputs character for character. The value is itself JSON text, so
    // it is parsed, edited and written back as a string.
    const std::string command = "/usr/sbin/system_profiler SPBluetoothDataType -json -detailLevel full";
    auto profiler = parseJson(edited["toolOutputs"][command].get<std::string>());
    ASSERT_TRUE(profiler);
    Json kept = Json::array();
    for (const auto& device : (*profiler)["SPBluetoothDataType"][0]["device_connected"])
        if (!device.contains("Studio Buds"))
            kept.push_back(device);
    (*profiler)["SPBluetoothDataType"][0]["device_connected"] = kept;
    edited["toolOutputs"][command] = profiler->dump();
    std::filesystem::remove(file);
    folder.file("world.json", edited.dump());
    // The watcher waits 0.5 s of the queue's clock after the change.
    ASSERT_TRUE(clock.runUntil([&] {
        // Each poll adds half a second and the loop ends once the change is announced, before the
        // 3 s debounce has run; the list must still have its old size.
        clock.advance(0.5);
        return announced == 1;
    }));
    EXPECT_EQ(store.bluetooth.get().size(), before) << "the slow sources wait for the debounce";
    clock.advance(3);
    ASSERT_TRUE(clock.runUntil([&] { return !store.isReading(); }));
    EXPECT_EQ(store.bluetooth.get().size(), before - 1);
    for (const auto& device : store.bluetooth.get())
        EXPECT_NE(device.name, "Studio Buds");

    // Writing the same list again announces nothing.
    world.setAccessories(world.accessories());
    EXPECT_EQ(announced, 1);
    store.stopWatching();
    MainQueue::shared().removeAllWork();
    world.reset();
}
