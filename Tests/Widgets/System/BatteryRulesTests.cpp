/*
 * Checks how battery data becomes a MacBattery record and the texts shown for it. macBattery()
 * builds the record from a power source description and the battery's health; readPower() then
 * adds volts, amps and watts from a second dictionary and can correct the charging state, so it
 * has to run second. The remaining tests cover where the data comes from: a profiler tool run as a
 * child process, its JSON output, and a Linux sysfs tree. Scripts and files in temporary folders
 * stand in for the tool and the hardware, so the results do not depend on the machine's own
 * battery.
 */
#include "Support/TemporaryFolder.h"
#include "Widgets/System/MacBattery.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unicode/locid.h>

using namespace harbex;

namespace {

// The expected texts use the US decimal point, as in "4.2 W", so ICU's default locale is fixed to
// US. That default belongs to the whole process, which is why the old one is kept and put back.
class BatteryRulesTests : public ::testing::Test {
protected:
    void SetUp() override {
        UErrorCode status = U_ZERO_ERROR;
        previous = icu::Locale::getDefault();
        icu::Locale::setDefault(icu::Locale::getUS(), status);
    }
    void TearDown() override {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(previous, status);
    }
    icu::Locale previous;
};

// Leaves out the charging flags and the times, so a case that does not add them tests their
// defaults.
PowerDictionary onBattery(std::int64_t current, std::int64_t maximum = 100) {
    return {{"Type", std::string("InternalBattery")},
            {"Current Capacity", current},
            {"Max Capacity", maximum},
            {"Power Source State", std::string("Battery Power")}};
}

TEST_F(BatteryRulesTests, PowerSourceDescriptionsToRecords) {
    struct Case {
        const char* name;
        PowerDictionary description;
        int percent;
        bool charging, pluggedIn, full;
        std::optional<int> minutes;
        std::string status;
    };
    // Takes the dictionary by value and changes that copy; a key that is already there is
    // replaced, which is how a case switches to AC power.
    auto with = [](PowerDictionary d, std::initializer_list<std::pair<const std::string, PowerValue>> more) {
        for (const auto& [key, value] : more)
            d[key] = value;
        return d;
    };
    // Percent is 100 × current / maximum, so 4800 of 5000 gives 96, while a maximum of 0 leaves 50
    // as it is. Full needs wall power: 100 on AC is full even without the charged flag, but the
    // flag on battery power is not. A time of -1 gives no minutes, and the direction picks which
    // time is used: to empty on battery, to full while charging, where 95 minutes read as 1h 35m.
    const Case cases[] = {
        {"max capacity 0 keeps the current value", onBattery(50, 0), 50, false, false, false, {}, "On battery"},
        {"a capacity in mAh", onBattery(4800, 5000), 96, false, false, false, {}, "On battery"},
        {"on wall power, not charged, full",
         with(onBattery(100), {{"Power Source State", std::string("AC Power")}}),
         100,
         false,
         true,
         true,
         {},
         "Fully Charged"},
        {"charged flag on battery power",
         with(onBattery(100), {{"Is Charged", true}, {"Time to Empty", std::int64_t{300}}}),
         100,
         false,
         false,
         false,
         {},
         "On battery"},
        {"time to empty still calculating",
         with(onBattery(70), {{"Time to Empty", std::int64_t{-1}}}),
         70,
         false,
         false,
         false,
         {},
         "On battery"},
        {"on battery with 45 minutes", with(onBattery(30), {{"Time to Empty", std::int64_t{45}}}), 30, false, false,
         false, 45, "On battery \u00B7 45m left"},
        {"charging with 95 minutes",
         with(onBattery(60), {{"Power Source State", std::string("AC Power")},
                              {"Is Charging", true},
                              {"Time to Full Charge", std::int64_t{95}}}),
         60, true, true, false, 95, "Charging \u00B7 1h 35m until full"},
        {"plugged in, not charging",
         with(onBattery(60), {{"Power Source State", std::string("AC Power")}}),
         60,
         false,
         true,
         false,
         {},
         "Plugged in, not charging"},
        {"a mistyped key keeps its default",
         with(onBattery(60), {{"Is Charging", std::string("yes")}}),
         60,
         false,
         false,
         false,
         {},
         "On battery"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto battery = BatteryRules::macBattery(c.description, BatteryHealth{});
        ASSERT_TRUE(battery);
        EXPECT_EQ(battery->percent, c.percent);
        EXPECT_EQ(battery->isCharging, c.charging);
        EXPECT_EQ(battery->isPluggedIn, c.pluggedIn);
        EXPECT_EQ(battery->isFullyCharged, c.full);
        EXPECT_EQ(battery->minutesRemaining, c.minutes);
        EXPECT_EQ(battery->statusText(), c.status);
    }
    // Without a description there is no record at all, not a record of zeros.
    EXPECT_FALSE(BatteryRules::macBattery(std::nullopt, BatteryHealth{}));
}

TEST_F(BatteryRulesTests, TheSmartBatteryEntryFillsThePowerFields) {
    // Starts out charging with 20 minutes to go, so that the FullyCharged flag read below has
    // something to undo: it must clear both the charging state and the time.
    auto plugged = *BatteryRules::macBattery(PowerDictionary{{"Current Capacity", std::int64_t{80}},
                                                             {"Is Charging", true},
                                                             {"Power Source State", std::string("AC Power")},
                                                             {"Time to Full Charge", std::int64_t{20}}},
                                             BatteryHealth{});
    // Values are in thousandths of a unit: 20000 gives 20 V, 3250 gives 3.25 A and 15500 gives
    // 15.5 W. Battery power is the product of voltage and current, 12.6 V × -1 A = -12.6 W, where
    // the minus sign means that the battery is being drained.
    const PowerDictionary registry{
        {"FullyCharged", true},
        {"AdapterDetails",
         std::map<std::string, std::int64_t>{{"Watts", 0}, {"AdapterVoltage", 20000}, {"Current", 3250}}},
        {"PowerTelemetryData", std::map<std::string, std::int64_t>{{"SystemPowerIn", 15500}, {"SystemLoad", 9000}}},
        {"Voltage", std::int64_t{12600}},
        {"Amperage", std::int64_t{-1000}}};
    BatteryRules::readPower(plugged, registry);
    EXPECT_TRUE(plugged.isFullyCharged);
    EXPECT_FALSE(plugged.isCharging);
    EXPECT_FALSE(plugged.minutesRemaining);
    EXPECT_FALSE(plugged.adapterWatts); // 0 W is no rating
    EXPECT_EQ(plugged.adapterVolts, 20.0);
    EXPECT_EQ(plugged.adapterAmps, 3.25);
    EXPECT_EQ(plugged.powerInWatts, 15.5);
    EXPECT_EQ(plugged.systemWatts, 9.0);
    EXPECT_DOUBLE_EQ(*plugged.batteryWatts, -12.6);
    EXPECT_EQ(BatteryRules::watts(*plugged.batteryWatts), "-13 W");

    auto unplugged = *BatteryRules::macBattery(onBattery(50), BatteryHealth{});
    // The same dictionary on an unplugged record: the full flag, the adapter and the incoming
    // power are ignored, while the system load is still taken.
    BatteryRules::readPower(unplugged, registry);
    EXPECT_FALSE(unplugged.isFullyCharged);
    EXPECT_FALSE(unplugged.adapterVolts);
    EXPECT_FALSE(unplugged.powerInWatts);
    EXPECT_EQ(unplugged.systemWatts, 9.0);
}

TEST_F(BatteryRulesTests, Texts) {
    // Minutes are padded to two digits once there is an hour in front, so 65 gives "1h 05m" but 45
    // stays "45m".
    EXPECT_EQ(MacBattery::duration(0), "0m");
    EXPECT_EQ(MacBattery::duration(45), "45m");
    EXPECT_EQ(MacBattery::duration(60), "1h 00m");
    EXPECT_EQ(MacBattery::duration(65), "1h 05m");
    EXPECT_EQ(MacBattery::duration(750), "12h 30m");
    // Small values keep one decimal and larger ones are rounded to whole watts; the sign is kept,
    // and a value that is not a number becomes a dash.
    EXPECT_EQ(BatteryRules::watts(4.24), "4.2 W");
    EXPECT_EQ(BatteryRules::watts(18.3), "18 W");
    EXPECT_EQ(BatteryRules::watts(-3.5), "-3.5 W");
    EXPECT_EQ(BatteryRules::watts(0), "0.0 W");
    EXPECT_EQ(BatteryRules::watts(std::nan("")), "\u2014");
    EXPECT_EQ(BatteryRules::percent("87%"), 87);
    EXPECT_EQ(BatteryRules::percent("100 %"), 100);
    EXPECT_EQ(BatteryRules::percent("n/a"), std::nullopt);
    // Too large for an int, so the result is no value and not a wrapped number.
    EXPECT_EQ(BatteryRules::percent("99999999999999"), std::nullopt);
}

TEST_F(BatteryRulesTests, HealthFromTheProfilersOutput) {
    // The first array element has no health entry and must be passed over to reach the second.
    // "Good" is reported as "Normal", whereas "Service Recommended" below is kept as it stands.
    auto health = BatteryRules::healthFromProfilerOutput(std::string(R"({"SPPowerDataType":[{"x":1},
        {"sppower_battery_health_info":{"sppower_battery_health_maximum_capacity":"87%",
         "sppower_battery_health":"Good","sppower_battery_cycle_count":312}}]})"));
    EXPECT_EQ(health, (BatteryHealth{312, 87, "Normal"}));
    auto other = BatteryRules::healthFromProfilerOutput(std::string(
        R"({"SPPowerDataType":[{"sppower_battery_health_info":{"sppower_battery_health":"Service Recommended"}}]})"));
    EXPECT_EQ(other.condition, "Service Recommended");
    // Valid JSON of the wrong shape is treated like no output: both give the default health.
    EXPECT_EQ(BatteryRules::healthFromProfilerOutput(std::string("[1]")), BatteryHealth{});
    EXPECT_EQ(BatteryRules::healthFromProfilerOutput(std::nullopt), BatteryHealth{});
}

TEST(SystemProfilerTests, AToolThatHangsIsEndedByTheTimeOut) {
    harbex::testing::TemporaryFolder folder;
    const std::string pidFile = folder / "pid";
    // The script notes its process id and then uses exec, so sleep takes over that same process.
    // The id in the file is therefore that of the process which has to be ended.
    const std::string tool = folder.file("profiler", "#!/bin/sh\necho $$ > '" + pidFile + "'\nexec sleep 60\n");
    ::chmod(tool.c_str(), 0755);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(runSystemProfiler(tool, "SPPowerDataType", "mini", 0.3));
    // Far above the 0.3 s limit to allow for a slow machine, yet well below the 60 s that the tool
    // would sleep.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    std::ifstream in(pidFile);
    pid_t pid = 0;
    in >> pid;
    // Must come before the kill below, because a pid of 0 would address the test's own process
    // group. Signal 0 sends nothing and only asks whether the process exists. A child that was
    // ended but not waited for still counts as existing, so the check also needs it to be reaped.
    ASSERT_GT(pid, 0);
    EXPECT_NE(::kill(pid, 0), 0); // the child is gone
}

TEST(SystemProfilerTests, AToolThatAnswersGivesItsOutput) {
    harbex::testing::TemporaryFolder folder;
    // Echoes its first four arguments, so the output shows the exact command line and that the
    // final newline is kept.
    const std::string tool = folder.file("profiler", "#!/bin/sh\necho \"$1 $2 $3 $4\"\n");
    ::chmod(tool.c_str(), 0755);
    EXPECT_EQ(runSystemProfiler(tool, "SPPowerDataType", "mini"), "-json -detailLevel mini SPPowerDataType\n");
}

TEST(SysfsPowerSourceTests, ALaptopBatteryDischargingAndAPeripheralIgnored) {
    harbex::testing::TemporaryFolder root;
    root.file("sys/class/power_supply/AC/type", "Mains\n");
    root.file("sys/class/power_supply/AC/online", "0\n");
    // A peripheral also reports the type Battery and is set apart by its Device scope. Its 10
    // percent would show up in place of 64 if it were picked.
    root.file("sys/class/power_supply/hidpp_battery_0/type", "Battery\n");
    root.file("sys/class/power_supply/hidpp_battery_0/scope", "Device\n");
    root.file("sys/class/power_supply/hidpp_battery_0/capacity", "10\n");
    const std::string bat = "sys/class/power_supply/BAT0/";
    root.file(bat + "type", "Battery\n");
    root.file(bat + "status", "Discharging\n");
    root.file(bat + "capacity", "64\n");
    // sysfs counts in millionths: 12.6 V × 1 A = 12.6 W. The current is positive here, so the
    // minus sign of the battery's watts comes from the Discharging status, and the system's load
    // is the same amount as a positive number. The 2700 seconds become 45 minutes, and 45 of 50
    // million gives a maximum capacity of 90 percent.
    root.file(bat + "voltage_now", "12600000\n");
    root.file(bat + "current_now", "1000000\n");
    root.file(bat + "time_to_empty_now", "2700\n");
    root.file(bat + "cycle_count", "312\n");
    root.file(bat + "energy_full", "45000000\n");
    root.file(bat + "energy_full_design", "50000000\n");
    SysfsPowerSourceReader reader(root.path);
    auto sources = reader.read();
    auto battery = BatteryRules::macBattery(sources.internalBattery, sources.health);
    ASSERT_TRUE(battery);
    BatteryRules::readPower(*battery, sources.smartBattery);
    EXPECT_EQ(battery->percent, 64);
    EXPECT_FALSE(battery->isPluggedIn);
    EXPECT_EQ(battery->minutesRemaining, 45);
    EXPECT_EQ(battery->cycleCount, 312);
    EXPECT_EQ(battery->maximumCapacity, 90);
    EXPECT_DOUBLE_EQ(*battery->batteryWatts, -12.6);
    EXPECT_DOUBLE_EQ(*battery->systemWatts, 12.6);
}

// A mains supply and a mouse battery do not add up to an internal battery, so the description
// stays empty and no record is made.
TEST(SysfsPowerSourceTests, NoInternalBatteryGivesNone) {
    harbex::testing::TemporaryFolder root;
    root.file("sys/class/power_supply/AC/type", "Mains\n");
    root.file("sys/class/power_supply/mouse/type", "Battery\n");
    root.file("sys/class/power_supply/mouse/scope", "Device\n");
    auto sources = SysfsPowerSourceReader(root.path).read();
    EXPECT_FALSE(BatteryRules::macBattery(sources.internalBattery, sources.health));
}

} // namespace
