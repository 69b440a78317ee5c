/*
 * Checks how raw battery data about Bluetooth accessories becomes device lists and readings. The
 * parsers take text, bytes, property dictionaries or plain values, so the cases need no hardware,
 * and only the last cache test goes through a file found by way of an environment variable. Where
 * a source knows an address, it becomes upper-case hex without separators, so one accessory gets
 * the same key from each of them. The sources differ in how they treat zero: the cache and the
 * menu take it as no reading, while the registry and GATT take it as a real level.
 */
#include "Support/TemporaryFolder.h"
#include "Widgets/Batteries/AccessoryBatterySources.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

using namespace harbex;
using harbex::testing::ScopedEnvironment;
using harbex::testing::TemporaryFolder;
namespace Sources = harbex::AccessoryBatterySources;
using Level = DeviceBattery::Level;

namespace {

// Binary mode keeps the bytes as they are on disk, which the binary property list needs. A file
// that cannot be opened gives an empty string and no error here.
std::string fixtureText(const std::string& name) {
    std::ifstream file(std::string(BATTERY_FIXTURES) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Goes through the text reader and converts each char to an unsigned byte, so values above 127
// keep their bit pattern.
std::vector<std::uint8_t> fixtureBytes(const std::string& name) {
    auto text = fixtureText(name);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

} // namespace

TEST(DeviceBattery, AddressesFromEverySourceMeetInOneForm) {
    struct Case {
        const char* address;
        const char* normalized;
    };
    // Only hex digits survive, in upper case. That is why plain words can leave something behind:
    // "no digits here!" keeps its d, e and e and becomes "DEE", while "xyz:-" has none and becomes
    // empty.
    for (auto [address, normalized] :
         {Case{"a4:c3:37:5e:10:01", "A4C3375E1001"}, Case{"A4-C3-37-5E-10-01", "A4C3375E1001"},
          Case{"a4c3375e1001", "A4C3375E1001"}, Case{"no digits here!", "DEE"}, Case{"xyz:-", ""}}) {
        EXPECT_EQ(normalizedAddress(address), normalized) << address;
    }
}

TEST(DeviceBattery, SymbolTakesTheFirstMatchingRuleOfKindAndName) {
    struct Case {
        std::optional<std::string> kind;
        const char* name;
        const char* symbol;
    };
    // Order matters where rules overlap. "AirPods Max" and "AirPods Pro" also contain "AirPods",
    // so the longer names must be tried first, and the name beats the kind "Headphones". The kind
    // decides when the name says nothing, as with "Bob's thing". Matching ignores case, and the
    // last two rows show the fallback symbol, also for an empty name.
    for (const auto& c : std::vector<Case>{{std::nullopt, "Ana’s AirPods Max", "airpodsmax"},
                                           {"Headphones", "AirPods Pro", "airpodspro"},
                                           {std::nullopt, "AIRPODS", "airpods"},
                                           {"Mouse", "Bob's thing", "magicmouse"},
                                           {std::nullopt, "Magic Trackpad", "rectangle.and.hand.point.up.left"},
                                           {std::nullopt, "Magic Keyboard with Numeric Keypad", "keyboard"},
                                           {"Headset", "Office", "headphones"},
                                           {std::nullopt, "Travel Speaker", "hifispeaker"},
                                           {"Gamepad", "Pad", "gamecontroller"},
                                           {std::nullopt, "Wireless Controller", "gamecontroller"},
                                           {std::nullopt, "Ana's iPhone", "iphone"},
                                           {std::nullopt, "iPad Air", "ipad"},
                                           {std::nullopt, "Watch", "applewatch"},
                                           {std::nullopt, "Pen", "dot.radiowaves.left.and.right"},
                                           {std::nullopt, "", "dot.radiowaves.left.and.right"}}) {
        EXPECT_EQ(deviceSymbol(c.kind, c.name), c.symbol) << c.name;
    }
}

TEST(DeviceBattery, PercentIsTheLowestLevel) {
    DeviceBattery device{"x", "Buds", "airpods", {{"L", 80}, {"R", 35}, {"Case", 60}}, false};
    EXPECT_EQ(device.percent(), 35);
    // Without levels there is no minimum to take, so the result is empty and not 0, which would
    // read as a flat battery.
    device.levels.clear();
    EXPECT_EQ(device.percent(), std::nullopt);
}

TEST(ProfilerSource, ConnectedDevicesKeepTheirOrderLevelsAndKinds) {
    auto devices = Sources::profilerDevices(fixtureText("profiler-bluetooth.json"));
    // An empty optional means the output was unusable. It has to be ruled out before the
    // dereferences below.
    ASSERT_TRUE(devices);
    ASSERT_EQ(devices->size(),
              3u); // a pair whose value is not an object gives nothing; not-connected devices are not listed
    const auto& buds = (*devices)[0];
    EXPECT_EQ(buds.id, "A4C3375E1001");
    EXPECT_EQ(buds.name, "Ana’s AirPods Pro");
    EXPECT_EQ(buds.symbol, "airpodspro");
    // The unlabelled level comes first, then the sides, then the case. A side without a value is
    // left out and gets no zero entry.
    EXPECT_EQ(buds.levels, (std::vector<Level>{{std::nullopt, 77}, {"L", 90}, {"Case", 60}}));
    EXPECT_FALSE(buds.isCharging);

    const auto& mouse = (*devices)[1];
    EXPECT_EQ(mouse.id, "3CA6F6102201");
    EXPECT_TRUE(mouse.levels.empty()) << "listed even without a level";

    const auto& pad = (*devices)[2];
    EXPECT_EQ(pad.id, "Game Pad") << "without an address the name is the id";
    EXPECT_TRUE(pad.levels.empty()) << "a number under a level key is not a level";
    EXPECT_EQ(pad.symbol, "gamecontroller");
}

TEST(ProfilerSource, OutputShapesThatAreNotUsable) {
    // Each of these gives no result at all, which is different from a valid answer with no
    // devices. The key must hold a non-empty array, and a stray number beside an object, as in
    // [{}, 3], spoils it.
    for (const std::string& output :
         {std::string(), std::string("not json"), std::string("[1,2]"), std::string(R"({"SPBluetoothDataType": []})"),
          std::string(R"({"SPBluetoothDataType": [{}, 3]})"), std::string(R"({"SPBluetoothDataType": {}})"),
          fixtureText("profiler-other-type.json")}) {
        EXPECT_FALSE(Sources::profilerDevices(output)) << output;
    }
}

TEST(ProfilerSource, UsableOutputWithoutConnectedDevicesGivesAnEmptyList) {
    auto devices = Sources::profilerDevices(fixtureText("profiler-no-connected.json"));
    ASSERT_TRUE(devices);
    EXPECT_TRUE(devices->empty());
    // Here the outer layout is right, so the result is a list. The inner list mixes an object with
    // the number 1, and then not even "A" is listed.
    auto notObjects = Sources::profilerDevices(R"({"SPBluetoothDataType": [{"device_connected": [{"A": {}}, 1]}]})");
    ASSERT_TRUE(notObjects);
    EXPECT_TRUE(notObjects->empty());
}

TEST(ProfilerSource, PercentKeepsOnlyDigits) {
    // The digits are collected and read as one number, whatever stands around them. There is no
    // range check at this step, so "120" stays 120, and text without a digit gives no value.
    EXPECT_EQ(Sources::percent("80%"), 80);
    EXPECT_EQ(Sources::percent(" 7 % "), 7);
    EXPECT_EQ(Sources::percent("120"), 120);
    EXPECT_EQ(Sources::percent("%"), std::nullopt);
}

TEST(CacheSource, LabelledLevelsWinOverTheSingleOneAndZeroIsNoReading) {
    // Both fixtures must give the same table, so the expectations below hold whichever one is
    // read.
    for (const char* fixture : {"bluetooth-cache.plist", "bluetooth-cache-binary.plist"}) {
        BatteryTable table = Sources::cacheReadings(fixtureBytes(fixture));
        // The size is checked before the lookups because operator[] adds an empty reading for a
        // missing key, which would change the count.
        ASSERT_EQ(table.size(), 3u) << fixture;
        EXPECT_EQ(table["A4C3375E1001"], (BatteryReading{"Ana’s AirPods Pro", {{"L", 88}, {"R", 84}}, false}))
            << "a zero case is no level; BatteryPercent is ignored once a side counted";
        EXPECT_EQ(table["3CA6F6102201"], (BatteryReading{"Magic Mouse", {{std::nullopt, 64}}, false}));
        EXPECT_EQ(table["001122334488"], (BatteryReading{"", {{std::nullopt, 100}}, false}))
            << "a Name that is no text";
        EXPECT_FALSE(table.contains("001122334466")) << "BatteryPercent 0";
        EXPECT_FALSE(table.contains("001122334477")) << "a text and an out-of-range value";
    }
}

TEST(CacheSource, UnexpectedLayoutsGiveAnEmptyTable) {
    // Above, a bad value costs only its own entry. Here the whole table comes back empty, as it
    // does for no bytes and for text that is no property list.
    EXPECT_TRUE(Sources::cacheReadings(fixtureBytes("bluetooth-cache-bad-entry.plist")).empty());
    EXPECT_TRUE(Sources::cacheReadings({}).empty());
    std::string notPlist = "hello";
    EXPECT_TRUE(Sources::cacheReadings(std::vector<std::uint8_t>(notPlist.begin(), notPlist.end())).empty());
}

TEST(CacheSource, ReadsTheFileUnderTheSystemRoot) {
    // The folder is declared before the environment variable that points to it, so it is destroyed
    // after it and the variable does not outlive its target.
    TemporaryFolder root;
    ScopedEnvironment systemRoot("HARBEX_SYSTEM_ROOT", root.path);
    EXPECT_TRUE(Sources::readCache().empty()) << "no file";
    root.folder("Library/Preferences");
    std::filesystem::copy_file(std::string(BATTERY_FIXTURES) + "/bluetooth-cache.plist",
                               root / "Library/Preferences/com.apple.Bluetooth.plist");
    // The second read finds the three entries although the first found no file, so an empty result
    // is not kept for later calls.
    EXPECT_EQ(Sources::readCache().size(), 3u);
}

TEST(RegistrySource, ServicePropertiesToReadings) {
    struct Case {
        const char* what;
        PlistValue::Dictionary properties;
        std::optional<std::pair<std::string, BatteryReading>> expected;
    };
    // Each row gives the whole outcome: the normalized address as key together with the reading,
    // or nothing. Only numbers from 0 to 100 count, and text is not converted. The address may
    // come from any of three keys, but one with no hex digit left, such as "::", is as good as
    // none. The two flag rows differ by the value 2 alone, and that turns charging on.
    const std::vector<Case> cases{
        {"zero is a level",
         {{"BatteryPercent", 0}, {"Product", " Magic Mouse \n"}, {"DeviceAddress", "3c-a6-f6-10-22-01"}},
         std::pair{std::string("3CA6F6102201"), BatteryReading{"Magic Mouse", {{std::nullopt, 0}}, false}}},
        {"101", {{"BatteryPercent", 101}, {"DeviceAddress", "aa"}}, std::nullopt},
        {"negative", {{"BatteryPercent", -1}, {"DeviceAddress", "aa"}}, std::nullopt},
        {"percent as text", {{"BatteryPercent", "50"}, {"DeviceAddress", "aa"}}, std::nullopt},
        {"no product, second address key",
         {{"BatteryPercent", 40}, {"BluetoothAddress", "00:11:22:33:44:55"}},
         std::pair{std::string("001122334455"), BatteryReading{"Bluetooth Device", {{std::nullopt, 40}}, false}}},
        {"BD_ADDR and flags 3 charge",
         {{"BatteryPercent", 40}, {"BD_ADDR", "0a"}, {"BatteryStatusFlags", 3}, {"Product", "Pad"}},
         std::pair{std::string("0A"), BatteryReading{"Pad", {{std::nullopt, 40}}, true}}},
        {"flags 1 does not",
         {{"BatteryPercent", 40}, {"BD_ADDR", "0a"}, {"BatteryStatusFlags", 1}, {"Product", "Pad"}},
         std::pair{std::string("0A"), BatteryReading{"Pad", {{std::nullopt, 40}}, false}}},
        {"an address without digits", {{"BatteryPercent", 40}, {"DeviceAddress", "::"}}, std::nullopt},
        {"no address", {{"BatteryPercent", 40}, {"Product", "Pad"}}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Sources::registryLevel(c.properties), c.expected) << c.what;
}

TEST(MenuSource, SelectorsToReadings) {
    using Device = Sources::MenuDevice;
    struct Case {
        const char* what;
        Device device;
        std::optional<std::pair<std::string, BatteryReading>> expected;
    };
    // Labelled levels go first: with left 80, right 0, case 55 and a plain 20, the result is L 80
    // and Case 55, and the 20 is ignored. Without them the combined value beats the plain one, and
    // a single value of 0 falls through to the plain 30. A name used as key is not normalized, or
    // "Pad" would become "AD".
    const std::vector<Case> cases{
        {"a zero side is no level",
         Device{"Buds",
                "a4:c3:37:5e:10:01",
                true,
                {{"batteryPercentLeft", 80},
                 {"batteryPercentRight", 0},
                 {"batteryPercentCase", 55},
                 {"batteryPercent", 20}}},
         std::pair{std::string("A4C3375E1001"), BatteryReading{"Buds", {{"L", 80}, {"Case", 55}}, false}}},
        {"combined only", Device{"Buds", "aa", true, {{"batteryPercentCombined", 40}, {"batteryPercent", 30}}},
         std::pair{std::string("AA"), BatteryReading{"Buds", {{std::nullopt, 40}}, false}}},
        {"single first", Device{"Pad", "bb", true, {{"batteryPercentSingle", 0}, {"batteryPercent", 30}}},
         std::pair{std::string("BB"), BatteryReading{"Pad", {{std::nullopt, 30}}, false}}},
        {"no address: keyed by name", Device{"Pad", std::nullopt, true, {{"batteryPercent", 30}}},
         std::pair{std::string("Pad"), BatteryReading{"Pad", {{std::nullopt, 30}}, false}}},
        {"neither name nor address", Device{std::nullopt, std::nullopt, true, {{"batteryPercent", 30}}}, std::nullopt},
        {"no name", Device{std::nullopt, "cc", true, {{"batteryPercent", 30}}},
         std::pair{std::string("CC"), BatteryReading{"Bluetooth Device", {{std::nullopt, 30}}, false}}},
        {"not connected", Device{"Pad", "bb", false, {{"batteryPercent", 30}}}, std::nullopt},
        {"wrong type", Device{"Pad", "bb", true, {{"batteryPercent", "30"}}}, std::nullopt},
        {"answers nothing", Device{"Pad", "bb", true, {}}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Sources::menuLevel(c.device), c.expected) << c.what;
}

TEST(GattSource, RangeAndName) {
    // The accepted range includes both ends, 0 and 100. An empty name gives no reading even with a
    // valid percentage, and no substitute name is put in as the registry and the menu do.
    EXPECT_EQ(Sources::gattReading("Pen", 0), (BatteryReading{"Pen", {{std::nullopt, 0}}, false}));
    EXPECT_EQ(Sources::gattReading("Pen", 100)->levels.front().percent, 100);
    EXPECT_FALSE(Sources::gattReading("Pen", 200));
    EXPECT_FALSE(Sources::gattReading("", 50));
}
