/*
 * Runs the battery store against a scripted system on a clock that the tests move by hand, so
 * merging, debouncing, watching and Bluetooth access can be checked step by step. FakeSystem
 * supplies the store's sources; a test changes a field, triggers a pass and then compares the
 * published list, the run counter or the time of the last read. The fixture owns the clock and the
 * fake system, while a test that needs a store makes it locally, so the store is gone before they
 * are. Arrivals adds a hand-fired connection signal.
 */
#include "Foundation/NotificationCenter.h"
#include "Widgets/Batteries/DeviceBatteryStore.h"

#include <gtest/gtest.h>

using namespace harbex;
using Level = DeviceBattery::Level;

namespace {

// The system as the store sees it. Profiler runs wait until the test answers
// them, unless `answerAtOnce` is set.
struct FakeSystem {
    std::optional<std::string> profilerOutput;
    BatteryTable cache;
    std::vector<PlistValue::Dictionary> registry;
    std::vector<AccessoryBatterySources::MenuDevice> menu;
    std::vector<BatteryPeripheral> peripherals;
    PermissionStatus authorization = PermissionStatus::notDetermined;
    // When set, creating the client settles an undecided permission on the spot; left empty, the
    // permission stays undecided until the test changes it.
    std::optional<PermissionStatus> answer;
    std::optional<MacBattery> mac;
    bool answerAtOnce = true;
    int profilerRuns = 0;
    int clientsCreated = 0;
    std::vector<BatteryPlatform::SlowSourcesDone> waiting;

    // The functions that read fields capture this and do so at call time, so a changed field is
    // seen by the next read. The FakeSystem must therefore outlive the store that holds the
    // platform.
    BatteryPlatform platform() {
        BatteryPlatform platform;
        platform.readSlowSources = [this](BatteryPlatform::SlowSourcesDone done) {
            ++profilerRuns;
            if (answerAtOnce)
                done(connected(), cache);
            else
                waiting.push_back(std::move(done));
        };
        platform.registryServices = [this] { return registry; };
        platform.pairedDevices = [this] { return menu; };
        platform.batteryPeripherals = [this] { return peripherals; };
        platform.bluetoothAuthorization = [this] { return authorization; };
        platform.createBluetoothClient = [this] {
            ++clientsCreated;
            if (authorization == PermissionStatus::notDetermined && answer)
                authorization = *answer;
        };
        platform.macBattery = [this] { return mac; };
        platform.hostName = [] { return std::optional<std::string>("Studio"); };
        return platform;
    }

    // Answers the oldest waiting run with the fields as they are now, not as they were when it
    // started. At least one run must be waiting.
    void answerProfiler() {
        auto done = std::move(waiting.front());
        // Removed before the call because done() may start the next pass at once, which adds a new
        // entry to waiting while this one is being answered.
        waiting.erase(waiting.begin());
        done(connected(), cache);
    }

    std::optional<std::vector<DeviceBattery>> connected() const {
        return profilerOutput ? AccessoryBatterySources::profilerDevices(*profilerOutput) : std::nullopt;
    }
};

std::string profiler(const std::string& connected) {
    return R"({"SPBluetoothDataType": [{"device_connected": [)" + connected + "]}]}";
}

std::vector<std::string> names(const std::vector<DeviceBattery>& devices) {
    std::vector<std::string> result;
    for (const auto& device : devices)
        result.push_back(device.name);
    return result;
}

// Returns a reference into the list passed in, so that list must outlive the result. A missing
// name throws, which fails the test.
const DeviceBattery& named(const std::vector<DeviceBattery>& devices, const std::string& name) {
    for (const auto& device : devices) {
        if (device.name == name)
            return device;
    }
    throw std::runtime_error("no device " + name);
}

class DeviceBatteryStoreTest : public ::testing::Test {
protected:
    ManualClock clock;
    FakeSystem system;
    // The main queue is shared, so delayed passes and timers left on it are dropped here;
    // otherwise they could run in a later test, after their store is gone.
    ~DeviceBatteryStoreTest() override { MainQueue::shared().removeAllWork(); }
};

} // namespace

TEST_F(DeviceBatteryStoreTest, TheProfilerDefinesTheListAndLaterSourcesLayOverIt) {
    system.profilerOutput = profiler(R"(
        {"Buds 10": {"device_address": "aa:aa", "device_batteryLevelLeft": "70%"}},
        {"Buds 2": {"device_address": "bb:bb"}},
        {"Keyboard": {"device_address": "cc:cc", "device_batteryLevel": "30%"}},
        {"Pen": {"device_address": "dd:dd"}},
        {"Silent": {"device_address": "ee:ee"}})");
    // Keys are addresses in upper case without separators, so BBBB finds the device listed as
    // bb:bb. 9999 matches no listed device and adds none.
    system.cache = {{"AAAA", {"Buds 10", {{"L", 11}}, false}},     // has a profiler level: not replaced
                    {"BBBB", {"", {{"L", 60}, {"R", 61}}, false}}, // fills a device without levels
                    {"CCCC", {"", {{std::nullopt, 12}}, false}},
                    {"9999", {"Cache Only", {{std::nullopt, 50}}, false}}};
    system.authorization = PermissionStatus::allowed;
    // Keyboard has three competing values: 30 from the profiler, 45 from here and 44 from the
    // registry below. Menu Only matches nothing and must not appear.
    system.menu = {{"Keyboard", "cc:cc", true, {{"batteryPercent", 45}}},
                   {"Menu Only", "12:34", true, {{"batteryPercent", 45}}}};
    // Zero is a real level and must stay apart from no level at all, so Pen ends with one entry of
    // 0 while Silent ends with none.
    system.peripherals = {{"p1", "Pen", 0}, {"p2", "Gatt Only", 50}};
    system.registry = {
        {{"BatteryPercent", 44}, {"DeviceAddress", "CC-CC"}, {"Product", "Keyboard"}},
        {{"BatteryPercent", 90}, {"DeviceAddress", "ff:ff"}, {"Product", "Trackpad"}, {"BatteryStatusFlags", 2}}};

    DeviceBatteryStore store(system.platform());
    store.startWatching();
    clock.runDue();

    const auto& list = store.bluetooth.get();
    // Plain text order would put Buds 10 before Buds 2, because 1 sorts before 2.
    EXPECT_EQ(names(list), (std::vector<std::string>{"Buds 2", "Buds 10", "Keyboard", "Pen", "Silent", "Trackpad"}))
        << "numbers by value; only the registry adds devices";
    EXPECT_EQ(named(list, "Buds 10").levels, (std::vector<Level>{{"L", 70}}));
    EXPECT_EQ(named(list, "Buds 2").levels, (std::vector<Level>{{"L", 60}, {"R", 61}}));
    EXPECT_EQ(named(list, "Keyboard").levels, (std::vector<Level>{{std::nullopt, 44}})) << "the registry comes last";
    EXPECT_EQ(named(list, "Pen").levels, (std::vector<Level>{{std::nullopt, 0}})) << "GATT found by name";
    EXPECT_TRUE(named(list, "Silent").levels.empty());
    EXPECT_EQ(named(list, "Silent").percent(), std::nullopt);
    const auto& trackpad = named(list, "Trackpad");
    EXPECT_EQ(trackpad.id, "FFFF");
    EXPECT_EQ(trackpad.symbol, "rectangle.and.hand.point.up.left");
    EXPECT_TRUE(trackpad.isCharging);
    EXPECT_EQ(store.lastRead.get(), clock.now());
}

TEST_F(DeviceBatteryStoreTest, ChargingStaysOnceAnyTableSaysSo) {
    std::vector<DeviceBattery> devices{{"AA", "Pad", "gamecontroller", {}, false}};
    // The key AA equals the device's id, so no name match is needed. The second table replaces 40
    // with 41, but its false does not clear the charging flag that the first one set.
    DeviceBatteryStore::lay({{"AA", {"", {{std::nullopt, 40}}, true}}}, devices, false, false);
    DeviceBatteryStore::lay({{"AA", {"", {{std::nullopt, 41}}, false}}}, devices, false, false);
    EXPECT_TRUE(devices[0].isCharging);
    EXPECT_EQ(devices[0].levels, (std::vector<Level>{{std::nullopt, 41}}));
}

TEST_F(DeviceBatteryStoreTest, ANameMatchUpdatesOnlyTheFirstDeviceOfThatName) {
    std::vector<DeviceBattery> devices{{"AA", "Pen", "", {}, false}, {"BB", "Pen", "", {}, false}};
    // Pen is neither device's id, so the entry can only match by name; AA takes the 40 and BB
    // stays without levels.
    DeviceBatteryStore::lay({{"Pen", {"Pen", {{std::nullopt, 40}}, false}}}, devices, false, false);
    EXPECT_EQ(devices[0].levels.size(), 1u);
    EXPECT_TRUE(devices[1].levels.empty());
}

TEST_F(DeviceBatteryStoreTest, TenRefreshesDuringAPassLeadToExactlyOneMorePass) {
    system.answerAtOnce = false;
    system.profilerOutput = profiler(R"({"Pen": {}})");
    DeviceBatteryStore store(system.platform());
    store.refresh();
    for (int i = 0; i < 10; ++i)
        store.refresh();
    EXPECT_EQ(system.profilerRuns, 1);
    // Finishing the first pass starts the one that the ten requests were merged into. The second
    // answer leaves nothing pending, so no third run follows.
    system.answerProfiler();
    EXPECT_EQ(system.profilerRuns, 2);
    EXPECT_TRUE(store.isReading());
    system.answerProfiler();
    EXPECT_FALSE(store.isReading());
    EXPECT_EQ(system.profilerRuns, 2);
    EXPECT_EQ(names(store.bluetooth.get()), std::vector<std::string>{"Pen"});
}

TEST_F(DeviceBatteryStoreTest, FiveEventsWithinTwoSecondsGiveOnePassThreeSecondsAfterTheLast) {
    DeviceBatteryStore store(system.platform());
    // Events come at 0, 0.5, 1, 1.5 and 2 s, each one putting off the pass again; the clock stands
    // at 2.5 s when the loop ends.
    for (int i = 0; i < 5; ++i) {
        store.refreshSoon();
        clock.advance(0.5);
    }
    // The last event came at 2.0 s; its pass is due at 5.0 s.
    clock.advance(2.4);
    EXPECT_EQ(system.profilerRuns, 0);
    clock.advance(0.2);
    EXPECT_EQ(system.profilerRuns, 1);
    clock.advance(10);
    EXPECT_EQ(system.profilerRuns, 1);
}

TEST_F(DeviceBatteryStoreTest, UnusableProfilerOutputChangesNothing) {
    system.profilerOutput = profiler(R"({"Pen": {"device_batteryLevel": "50%"}})");
    DeviceBatteryStore store(system.platform());
    store.refresh();
    auto before = store.bluetooth.get();
    auto readAt = store.lastRead.get();
    clock.advance(60);
    for (std::optional<std::string> output :
         {std::optional<std::string>(), std::optional<std::string>(R"({"SPPowerDataType": [{}]})")}) {
        system.profilerOutput = output;
        // The cache offers Pen a level of 1, so a pass that merged it despite the unusable output
        // would change the list.
        system.cache = {{"X", {"Pen", {{std::nullopt, 1}}, false}}};
        store.refresh();
        EXPECT_EQ(store.bluetooth.get(), before);
        EXPECT_EQ(store.lastRead.get(), readAt);
    }
}

TEST_F(DeviceBatteryStoreTest, WatchersStartAndStopTheTimerAndNeverGoBelowZero) {
    DeviceBatteryStore store(system.platform());
    // A stop without a start must not be counted: from -1 the first start would only reach 0 and
    // that watcher would be missed.
    store.stopWatching();
    EXPECT_EQ(store.watcherCount(), 0);
    store.startWatching();
    store.startWatching();
    EXPECT_EQ(system.profilerRuns, 1) << "only the first watcher reads";
    store.stopWatching();
    EXPECT_TRUE(store.isWatched());
    clock.advance(30);
    EXPECT_EQ(system.profilerRuns, 2) << "every 30 s while watched";
    store.stopWatching();
    EXPECT_FALSE(store.isWatched());
    clock.advance(300);
    EXPECT_EQ(system.profilerRuns, 2);
}

TEST_F(DeviceBatteryStoreTest, TheMacComesFirstWhenItHasABattery) {
    system.profilerOutput = profiler(R"({"Pen": {}})");
    DeviceBatteryStore store(system.platform());
    store.refresh();
    EXPECT_EQ(store.devices(), store.bluetooth.get());
    // Set without another refresh, so devices() must ask for the computer's battery when it is
    // called and put it before the accessories.
    system.mac = MacBattery{.percent = 64, .isCharging = true};
    auto devices = store.devices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0], (DeviceBattery{"mac", "Studio", "laptopcomputer", {{std::nullopt, 64}}, true}));
}

TEST_F(DeviceBatteryStoreTest, UndecidedAccessCreatesTheClientAndReadsNothingUntilTheAnswer) {
    system.profilerOutput = profiler(R"({"Pen": {}})");
    system.menu = {{"Pen", std::nullopt, true, {{"batteryPercent", 45}}}};
    DeviceBatteryStore store(system.platform());
    int announcements = 0;
    auto observer = NotificationCenter::shared().observe(DeviceBatteryStore::bluetoothAccessChanged,
                                                         [&](const auto&...) { ++announcements; });
    // system.answer is empty, so the new client leaves the permission undecided and the store has
    // to hold back its reading.
    store.startBluetooth();
    EXPECT_EQ(system.clientsCreated, 1);
    EXPECT_TRUE(store.bluetooth.get().empty());

    system.authorization = PermissionStatus::allowed; // the user answers
    clock.runDue();                                   // the client's state update
    EXPECT_EQ(announcements, 1);
    EXPECT_EQ(named(store.bluetooth.get(), "Pen").levels, (std::vector<Level>{{std::nullopt, 45}}));
    EXPECT_EQ(system.clientsCreated, 1) << "the client is made once";
}

TEST_F(DeviceBatteryStoreTest, GattLevelsArriveOnceAndLeaveWithTheirPeripheral) {
    system.profilerOutput = profiler(R"({"Pen": {"device_address": "01"}})");
    system.authorization = PermissionStatus::allowed;
    // 200 lies outside 0 to 100, so it yields no level, but the peripheral is still held.
    system.peripherals = {{"p1", "Pen", 200}};
    DeviceBatteryStore store(system.platform());
    store.startWatching();
    clock.runDue();
    EXPECT_TRUE(named(store.bluetooth.get(), "Pen").levels.empty()) << "a byte of 200 is ignored";
    EXPECT_EQ(store.heldPeripheralCount(), 1u);

    int changes = 0;
    auto observer = store.bluetooth.observeDidChange([&](const auto&) { ++changes; });
    store.gattLevel(30, "Pen");
    store.gattLevel(30, "Pen");
    EXPECT_EQ(changes, 1) << "the same value does not merge again";

    // Disconnecting has two effects: the level goes at once, and a full pass follows after 3 s,
    // checked at 2.9 s and 3.0 s. The 30 s timer does not come due in between.
    int runs = system.profilerRuns;
    store.peripheralDisconnected("p1");
    EXPECT_TRUE(named(store.bluetooth.get(), "Pen").levels.empty());
    clock.advance(2.9);
    EXPECT_EQ(system.profilerRuns, runs);
    clock.advance(0.1);
    EXPECT_EQ(system.profilerRuns, runs + 1);

    store.stopWatching();
    EXPECT_FALSE(store.hasBluetoothClient());
    EXPECT_EQ(store.heldPeripheralCount(), 0u);
}

TEST(BluetoothAccess, DeniedOnlyWhenRefused) {
    EXPECT_TRUE(BluetoothAccess::isDenied(PermissionStatus::denied));
    EXPECT_TRUE(BluetoothAccess::isDenied(PermissionStatus::restricted));
    EXPECT_FALSE(BluetoothAccess::isDenied(PermissionStatus::notDetermined));
    EXPECT_FALSE(BluetoothAccess::isDenied(PermissionStatus::allowed));
}

namespace {

// Arrivals as the platform reports them: the test fires them by hand.
struct Arrivals {
    // Shared pointers give each listener an identity to compare, since two std::function objects
    // cannot be compared with each other.
    std::vector<std::shared_ptr<std::function<void()>>> listeners;
    // Call this before the platform is moved into the store. The captured this means the Arrivals
    // must outlive the subscription, which removes its own listener when it ends.
    void attach(BatteryPlatform& platform) {
        platform.observeArrivals = [this](std::function<void()> changed) {
            auto listener = std::make_shared<std::function<void()>>(std::move(changed));
            listeners.push_back(listener);
            return Subscription([this, listener] { std::erase(listeners, listener); });
        };
    }
    void fire() {
        // Works on a copy because a listener may end its subscription while it runs, and erasing
        // from the list being walked would invalidate the loop.
        auto now = listeners;
        for (auto& listener : now)
            (*listener)();
    }
};

} // namespace

TEST_F(DeviceBatteryStoreTest, ArrivalsReadTheRegistryAtOnceAndTheRestAfterTheDebounce) {
    Arrivals arrivals;
    auto platform = system.platform();
    arrivals.attach(platform);
    system.profilerOutput = profiler("");
    DeviceBatteryStore store(std::move(platform));
    arrivals.fire();
    EXPECT_EQ(system.profilerRuns, 0) << "nothing is followed before anything watches";

    store.startWatching();
    ASSERT_EQ(arrivals.listeners.size(), 1u);
    EXPECT_EQ(system.profilerRuns, 1);
    // A keyboard connects: its registry level shows at once.
    system.registry = {{{"BatteryPercent", 44}, {"DeviceAddress", "CC-CC"}, {"Product", "Keyboard"}}};
    // Arrivals come from 0 to 2 s in half-second steps. The list shows the keyboard while the
    // profiler count is still 1, so its level came from the registry alone.
    for (int i = 0; i < 5; ++i) {
        arrivals.fire();
        clock.advance(0.5);
    }
    EXPECT_EQ(names(store.bluetooth.get()), (std::vector<std::string>{"Keyboard"}));
    EXPECT_EQ(system.profilerRuns, 1);
    clock.advance(2.6); // 3 s after the last arrival
    EXPECT_EQ(system.profilerRuns, 2);
    // It leaves again.
    system.registry.clear();
    arrivals.fire();
    EXPECT_TRUE(store.bluetooth.get().empty());

    store.stopWatching();
    EXPECT_TRUE(arrivals.listeners.empty()) << "the last watcher ends the subscription";
}
