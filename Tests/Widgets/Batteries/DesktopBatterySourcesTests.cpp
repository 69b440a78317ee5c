/*
 * Runs the Linux battery sources against a private D-Bus daemon with fake BlueZ and UPower
 * services and a temporary power-supply folder. A DeviceBatteryStore merges the three into one
 * list and reads again when a service signals a change. Signals arrive in real time while the
 * store's pause runs on a manual clock, so the tests move that clock on themselves and wait for
 * the list to settle. The last test calls the parsing functions directly and needs no bus.
 */
#include "Platform/DesktopBus.h"
#include "Support/PrivateBus.h"
#include "Support/TemporaryFolder.h"
#include "Widgets/Batteries/DesktopBatterySources.h"
#include "Widgets/Batteries/DeviceBatteryStore.h"

#include <gtest/gtest.h>

using namespace harbex;
using namespace harbex::testing;
using Level = DeviceBattery::Level;
namespace Desktop = DesktopBatterySources;

namespace {

using Interfaces = FakeBusService::Interfaces;

// A Bluetooth device as BlueZ lists it, with its battery when it has one.
Interfaces bluezDevice(const std::string& address, const std::string& alias, const std::string& icon, bool connected,
                       std::optional<int> percentage) {
    Interfaces interfaces{{"org.bluez.Device1",
                           {{"Address", BusValue::string(address)},
                            {"Alias", BusValue::string(alias)},
                            {"Icon", BusValue::string(icon)},
                            {"Connected", BusValue::makeBoolean(connected)}}}};
    // The battery is a separate interface that is missing altogether when there is no percentage.
    // The value travels as a single byte, so it must fit into 0 to 255.
    if (percentage)
        interfaces["org.bluez.Battery1"] = {{"Percentage", BusValue::byte(static_cast<std::uint8_t>(*percentage))}};
    return interfaces;
}

// Defaults to an accessory: powerSupply is true only for the computer's own battery. BatteryLevel
// is 1 here, with which Percentage is used; the pen further down changes it to 6, and its
// percentage is ignored.
FakeBusService::Properties upowerProperties(const std::string& nativePath, const std::string& model, std::uint32_t type,
                                            double percentage, std::uint32_t state, bool powerSupply = false) {
    return {{"NativePath", BusValue::string(nativePath)},
            {"Model", BusValue::string(model)},
            {"Type", BusValue::uint32(type)},
            {"Percentage", BusValue::makeReal(percentage)},
            {"State", BusValue::uint32(state)},
            {"PowerSupply", BusValue::makeBoolean(powerSupply)},
            {"IsPresent", BusValue::makeBoolean(true)},
            {"BatteryLevel", BusValue::uint32(1)}};
}

class DesktopBatteriesTest : public ::testing::Test {
protected:
    // Without a daemon there is no address to connect to. Skipping in SetUp also keeps the test
    // body from running, so such a machine reports a skip and not a failure.
    void SetUp() override {
        if (daemon.address.empty())
            GTEST_SKIP() << "dbus-daemon could not be started";
    }
    // This runs before the members are destroyed, so work still waiting in the shared queue cannot
    // run later and touch them, or leak into the next test.
    ~DesktopBatteriesTest() override { MainQueue::shared().removeAllWork(); }

    // BlueZ and UPower on the test's system bus.
    void startServices() {
        bluez = std::make_unique<FakeBusService>(daemon.address, std::vector<std::string>{Desktop::bluezName});
        // BlueZ is read through its object manager, which hands out all objects with their
        // interfaces. UPower is asked for a list of paths instead, which is why it needs a method
        // handler below.
        bluez->manageObjectsAt("/");
        bluez->addObject("/org/bluez/hci0/dev_70_F9_4A_20_31_07",
                         bluezDevice("70:F9:4A:20:31:07", "Studio Buds", "audio-headset", true, 64));
        bluez->addObject("/org/bluez/hci0/dev_5C_BA_37_AA_10_40",
                         bluezDevice("5C:BA:37:AA:10:40", "Wireless Controller", "input-gaming", true, std::nullopt));
        bluez->addObject("/org/bluez/hci0/dev_11_22_33_44_55_66",
                         bluezDevice("11:22:33:44:55:66", "Old Speaker", "audio-card", false, 90));

        // The buds are known to both services, with 64 from BlueZ and 63 from UPower, so the
        // merged list shows which reading was taken. Their UPower entry holds the BlueZ path, and
        // that path contains the address.
        upower = std::make_unique<FakeBusService>(daemon.address, std::vector<std::string>{Desktop::upowerName});
        upower->addObject("/org/freedesktop/UPower/devices/battery_BAT0",
                          {{Desktop::upowerDeviceInterface, upowerProperties("BAT0", "Laptop", 2, 80, 2, true)}});
        upower->addObject(
            "/org/freedesktop/UPower/devices/mouse_hidpp_battery_0",
            {{Desktop::upowerDeviceInterface, upowerProperties("hidpp_battery_0", "MX Anywhere 3", 5, 57.4, 2)}});
        upower->addObject("/org/freedesktop/UPower/devices/headset_dev_70_F9_4A_20_31_07",
                          {{Desktop::upowerDeviceInterface,
                            upowerProperties("/org/bluez/hci0/dev_70_F9_4A_20_31_07", "Studio Buds", 17, 63, 1)}});
        // The handler looks at the listed set on every call, so erasing a path there changes the
        // next answer while the object itself stays on the bus. The reply is one value, an array
        // of object paths.
        upower->onMethod(Desktop::upowerName, "EnumerateDevices",
                         [this](const std::string&, const std::vector<BusValue>&) {
                             std::vector<BusValue> paths;
                             for (const char* path : {"/org/freedesktop/UPower/devices/battery_BAT0",
                                                      "/org/freedesktop/UPower/devices/mouse_hidpp_battery_0",
                                                      "/org/freedesktop/UPower/devices/headset_dev_70_F9_4A_20_31_07"})
                                 if (listed.contains(path))
                                     paths.push_back(BusValue::objectPath(path));
                             return Expected<std::vector<BusValue>>(std::vector<BusValue>{BusValue::array("o", paths)});
                         });
    }

    DeviceBatteryStore makeStore() { return DeviceBatteryStore(BatteryPlatform::desktop(bus, supplies.path)); }

    // A signal arrives in real time; the store then reads again after its pause
    // in virtual time. Moves on pause by pause until the list has `count` devices.
    bool settles(DeviceBatteryStore& store, std::size_t count) {
        // One advance is not enough, because the signal may arrive after it and start its pause
        // only then; the next round moves past that pause. It returns as soon as the count fits,
        // so the caller must ask for a count the list does not have yet. After 200 rounds it gives
        // up.
        for (int step = 0; step < 200; ++step) {
            clock.advance(DeviceBatteryStore::debounceDelay);
            if (clock.runUntil([&] { return store.bluetooth.get().size() == count && !store.isReading(); }, 0.05))
                return true;
        }
        return false;
    }

    ManualClock clock;
    // The daemon has to be declared before the bus, which takes its address during construction.
    // The fake services come later and are therefore destroyed while the daemon still runs.
    PrivateBus daemon;
    DesktopBus bus{DesktopBus::Kind::system, daemon.address};
    TemporaryFolder supplies;
    std::unique_ptr<FakeBusService> bluez, upower;
    std::set<std::string> listed{"/org/freedesktop/UPower/devices/battery_BAT0",
                                 "/org/freedesktop/UPower/devices/mouse_hidpp_battery_0",
                                 "/org/freedesktop/UPower/devices/headset_dev_70_F9_4A_20_31_07"};
};

} // namespace

TEST_F(DesktopBatteriesTest, BlueZUPowerAndTheKernelMeetInOneList) {
    startServices();
    // The kernel's own reading of a keyboard's battery, which no service lists.
    supplies.file("hid-3c:a6:f6:10:22:02-battery/type", "Battery\n");
    // This scope marks the battery as one of a device and not of the computer, which is why
    // macBattery() finds nothing below.
    supplies.file("hid-3c:a6:f6:10:22:02-battery/scope", "Device\n");
    supplies.file("hid-3c:a6:f6:10:22:02-battery/capacity", "81\n");
    supplies.file("hid-3c:a6:f6:10:22:02-battery/model_name", "Keyboard K380\n");
    supplies.file("hid-3c:a6:f6:10:22:02-battery/status", "Charging\n");

    DeviceBatteryStore store = makeStore();
    store.startWatching();
    // The read goes on in the background, so the list is complete only once a read has been
    // recorded and none is running.
    ASSERT_TRUE(clock.runUntil([&] { return store.lastRead.get().has_value() && !store.isReading(); }));

    // The entries come in order of name. The keyboard's address is taken from its folder name. The
    // mouse has none in "hidpp_battery_0", so its name is the id, and its 57.4 becomes 57. The
    // controller stays in the list without a level because it is connected.
    const std::vector<DeviceBattery> expected{
        {"3CA6F6102202", "Keyboard K380", "keyboard", {{std::nullopt, 81}}, true},
        {"MX Anywhere 3", "MX Anywhere 3", "magicmouse", {{std::nullopt, 57}}, false},
        {"70F94A203107", "Studio Buds", "headphones", {{std::nullopt, 63}}, true},
        {"5CBA37AA1040", "Wireless Controller", "gamecontroller", {}, false},
    };
    EXPECT_EQ(store.bluetooth.get(), expected)
        << "the laptop's own battery and a disconnected speaker stay out; UPower's reading wins for the buds";
    EXPECT_FALSE(store.macBattery()) << "no computer battery in this power-supply folder";
    EXPECT_EQ(store.bluetoothAuthorization(), PermissionStatus::allowed);

    // A device leaving: UPower says so, and the store reads again after its pause.
    listed.erase("/org/freedesktop/UPower/devices/mouse_hidpp_battery_0");
    // The path has left the listed set before the signal goes out. The other way round, the read
    // set off by the signal could still get the old answer.
    upower->emit(Desktop::upowerPath, Desktop::upowerName, "DeviceRemoved",
                 {BusValue::objectPath("/org/freedesktop/UPower/devices/mouse_hidpp_battery_0")});
    ASSERT_TRUE(settles(store, 3));

    // A level that changes on BlueZ's side reaches the list the same way.
    bluez->setProperty("/org/bluez/hci0/dev_5C_BA_37_AA_10_40", "org.bluez.Device1", "Connected",
                       BusValue::makeBoolean(false));
    ASSERT_TRUE(settles(store, 2));
    store.stopWatching();
}

TEST_F(DesktopBatteriesTest, WithoutServicesOrABusTheListIsEmptyAndTheViewsShowTheirEmptyState) {
    // With the bus, the daemon runs but nobody owns the service names. Without it, the socket path
    // does not exist. In both cases the read must still finish and set lastRead, or the wait below
    // would fail.
    for (bool withBus : {true, false}) {
        TemporaryFolder nowhere;
        DesktopBus absent(DesktopBus::Kind::system, "unix:path=" + nowhere.path + "/none");
        // The store is declared after the folder and the absent bus, so it is gone before either
        // of them is destroyed.
        DeviceBatteryStore store(BatteryPlatform::desktop(withBus ? bus : absent, supplies.path));
        store.startWatching();
        ASSERT_TRUE(clock.runUntil([&] { return store.lastRead.get().has_value() && !store.isReading(); })) << withBus;
        EXPECT_TRUE(store.bluetooth.get().empty()) << withBus;
        EXPECT_TRUE(store.devices().empty()) << withBus;
        store.stopWatching();
    }
}

TEST(DesktopBatterySources, AddressesAndDevicesReadAsTheDesktopWritesThem) {
    // An address is six pairs of hex digits joined by ":" or "_", found anywhere in the text and
    // returned in the common upper-case form. Five pairs are not enough, and neither is a name
    // that merely contains some hex letters.
    EXPECT_EQ(Desktop::addressIn("/org/bluez/hci0/dev_aa_BB_0c_DD_ee_FF"), "AABB0CDDEEFF");
    EXPECT_EQ(Desktop::addressIn("hid-70:f9:4a:20:31:07-battery"), "70F94A203107");
    EXPECT_FALSE(Desktop::addressIn("hidpp_battery_0"));
    EXPECT_FALSE(Desktop::addressIn("aa:bb:cc:dd:ee"));

    // The percentage of 55 is there, but the coarse level says it is not a measured one. The
    // device is still returned, only without levels.
    auto coarse = upowerProperties("hidpp_battery_1", "Pen", 13, 55, 2);
    coarse["BatteryLevel"] = BusValue::uint32(6); // "normal": no percentage of its own
    std::vector<std::pair<std::string, BusValue>> values(coarse.begin(), coarse.end());
    auto pen = Desktop::upowerDevice(BusValue::properties(values));
    ASSERT_TRUE(pen);
    EXPECT_TRUE(pen->levels.empty()) << "a coarse level is not turned into an invented percentage";

    // A power adapter is listed by UPower as well, but it is no battery, so it gives no device at
    // all and not one at 0 percent.
    auto mains = upowerProperties("AC", "", 1, 0, 0);
    std::vector<std::pair<std::string, BusValue>> mainsValues(mains.begin(), mains.end());
    EXPECT_FALSE(Desktop::upowerDevice(BusValue::properties(mainsValues)));
}
