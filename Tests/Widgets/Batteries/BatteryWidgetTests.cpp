/*
 * Checks the rules that turn device batteries into what the battery widget shows: pages, layouts,
 * headers, items and colours. The functions under test are called with plain values, so no view is
 * created and nothing is drawn. Many return a list of texts from the longest wording to the
 * shortest, and the order is part of what is checked. Accessories pass no MacBattery, while the
 * computer passes one with its power details, which then decide most of its texts.
 */
#include "Widgets/Batteries/BatteryWidget.h"

#include <gtest/gtest.h>

using namespace harbex;
using Strings = std::vector<std::string>;

namespace {

// The name is read for the id and then moved. This is sound because a braced list is evaluated
// from left to right, so "ID" + name is finished before the move; swapping the two fields would
// break it. accessory("A") gets the id "IDA".
DeviceBattery accessory(std::string name, std::vector<DeviceBattery::Level> levels = {}, bool charging = false) {
    return {"ID" + name, std::move(name), "dot.radiowaves.left.and.right", std::move(levels), charging};
}

// The name given here turns up in no expected text, because the widget calls this device "This
// Computer" or "Computer".
DeviceBattery mac(int percent, bool charging) {
    return {"mac", "Studio Laptop", "laptopcomputer", {{std::nullopt, percent}}, charging};
}

// Reduces the groups to their lengths, so a failure prints a short list of numbers and not whole
// devices.
std::vector<std::size_t> sizes(const std::vector<std::vector<DeviceBattery>>& groups) {
    std::vector<std::size_t> result;
    for (const auto& group : groups)
        result.push_back(group.size());
    return result;
}

} // namespace

TEST(BatteryWidgetRules, GroupsSpreadDevicesEvenlyOverPagesOfUpToFour) {
    struct Case {
        std::size_t devices;
        std::vector<std::size_t> groups;
    };
    // The numbers fit two steps: the page count is devices / 4 rounded up, then the page size is
    // devices / pages rounded up. Five devices need 2 pages of up to 3, giving 3 and 2 and not 4
    // and 1. Ten need 3 pages of up to 4, giving 4, 4 and 2. No devices give no page.
    for (const auto& c :
         std::vector<Case>{{0, {}}, {1, {1}}, {4, {4}}, {5, {3, 2}}, {7, {4, 3}}, {9, {3, 3, 3}}, {10, {4, 4, 2}}}) {
        std::vector<DeviceBattery> devices;
        for (std::size_t i = 0; i < c.devices; ++i)
            devices.push_back(accessory("D" + std::to_string(i)));
        auto grouped = BatteryWidget::groups(devices);
        EXPECT_EQ(sizes(grouped), c.groups) << c.devices;
        // back() on an empty vector is undefined, so the row without devices has to skip this. The
        // check itself shows that the last device still ends the last page.
        if (!grouped.empty()) {
            EXPECT_EQ(grouped.back().back().name, devices.back().name);
        }
    }
}

TEST(BatteryWidgetRules, PageIdentifiersFollowTheLayout) {
    std::vector<DeviceBattery> devices{mac(50, false), accessory("A"), accessory("B"), accessory("C"), accessory("D")};
    // The medium layout has a page for each device and uses the device ids. The large one has a
    // page for each group, so five devices give two pages numbered from 0.
    EXPECT_EQ(BatteryWidget::pageIDs(devices, BatteryWidget::Layout::medium),
              (Strings{"mac", "IDA", "IDB", "IDC", "IDD"}));
    EXPECT_EQ(BatteryWidget::pageIDs(devices, BatteryWidget::Layout::large), (Strings{"group:0", "group:1"}));
    // The results fit the ratio of the longer side to the shorter. 77 / 52 is about 1.48 and still
    // small, 78 / 52 is exactly 1.5 and medium, and 156 / 52 is 3 and large, although there the
    // second side is the longer one.
    EXPECT_EQ(BatteryWidget::layout(52, 52), BatteryWidget::Layout::small);
    EXPECT_EQ(BatteryWidget::layout(77, 52), BatteryWidget::Layout::small);
    EXPECT_EQ(BatteryWidget::layout(78, 52), BatteryWidget::Layout::medium);
    EXPECT_EQ(BatteryWidget::layout(52, 156), BatteryWidget::Layout::large);
    EXPECT_EQ(BatteryWidget::layout(3, 0.5), BatteryWidget::Layout::large) << "a side below 1 counts as 1";
}

TEST(BatteryWidgetRules, NameCandidates) {
    struct Case {
        std::string name;
        Strings expected;
    };
    // The full name comes first, then the name without its owner, with either kind of apostrophe,
    // then shorter forms that lose words from the end. A part starting at "with" goes in one step.
    // A double space leaves no blank candidate, and "Ana’s" stays whole because nothing follows
    // the owner. Even an empty name gives one candidate.
    for (const auto& c : std::vector<Case>{
             {"Ana’s AirPods Pro", {"Ana’s AirPods Pro", "AirPods Pro", "AirPods"}},
             {"Bob's Magic Mouse 2", {"Bob's Magic Mouse 2", "Magic Mouse 2", "Magic Mouse", "Magic"}},
             {"Magic Keyboard with Touch ID", {"Magic Keyboard with Touch ID", "Magic Keyboard", "Magic"}},
             {"Magic  Trackpad", {"Magic  Trackpad", "Magic"}},
             {"Headset", {"Headset"}},
             {"Ana’s", {"Ana’s"}},
             {"", {""}},
         }) {
        EXPECT_EQ(BatteryWidget::names(accessory(c.name)), c.expected) << c.name;
    }
    EXPECT_EQ(BatteryWidget::names(mac(50, false)), (Strings{"This Computer", "Computer"}));
}

TEST(BatteryWidgetRules, LeftRightAndCaseItems) {
    // The case level does not become an item of its own; only the two sides do.
    auto buds = accessory("Buds", {{"L", 80}, {"R", 15}, {"Case", 60}});
    auto items = BatteryWidget::items(buds, std::nullopt, false);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].id, "left");
    EXPECT_EQ(items[0].labels, (Strings{"Left", "L"}));
    EXPECT_EQ(items[0].values, Strings{"80%"});
    EXPECT_DOUBLE_EQ(items[0].fraction, 0.8);
    EXPECT_EQ(items[1].color, (BatteryColor{BatteryColor::Tint::orange, 1}));

    // A missing side still gets its item, with a dash and dimmed colours, so the pair stays
    // complete.
    auto leftOnly = BatteryWidget::items(accessory("Buds", {{"L", 5}}), std::nullopt, false);
    EXPECT_EQ(leftOnly[0].color, (BatteryColor{BatteryColor::Tint::red, 1}));
    EXPECT_EQ(leftOnly[1].values, Strings{"—"});
    EXPECT_EQ(leftOnly[1].detail, Strings{"No level"});
    EXPECT_EQ(leftOnly[1].color, BatteryColor::primary(0.22));
    EXPECT_EQ(leftOnly[1].valueColor, BatteryColor::primary(0.6));

    // With a case level alone there are no sides to show. It becomes the main value, and the
    // detail text is what says that it belongs to the case.
    auto caseOnly = accessory("Buds", {{"Case", 40}});
    auto single = BatteryWidget::items(caseOnly, std::nullopt, false);
    EXPECT_EQ(single[0].id, "battery");
    EXPECT_EQ(single[0].values, Strings{"40%"});
    EXPECT_EQ(single[1].values, Strings{"Connected"});
    EXPECT_EQ(BatteryWidget::detailNames(caseOnly, std::nullopt), (Strings{"Case 40%", "40%"}));

    // A level of 5 would be red, as for the left side above, but the charging state is looked at
    // before the level.
    auto charging = BatteryWidget::items(accessory("Pad", {{std::nullopt, 5}}, true), std::nullopt, false);
    EXPECT_EQ(charging[0].color, BatteryColor::green()) << "charging overrides the low colours";
    EXPECT_EQ(charging[0].detail, Strings{"Charging"});
    EXPECT_EQ(charging[1].values, Strings{"Charging"});
    EXPECT_EQ(charging[1].valueColor, BatteryColor::green());
}

TEST(BatteryWidgetRules, HeadersOfAccessories) {
    auto buds = accessory("Ana’s AirPods Pro", {{"L", 80}, {"Case", 80}});
    // The names with the case level all come before the names without it, so the name is shortened
    // first and the level dropped last. The left side is also at 80 but is not mentioned.
    EXPECT_EQ(BatteryWidget::headerNames(buds, std::nullopt),
              (Strings{"Ana’s AirPods Pro · Case 80%", "AirPods Pro · Case 80%", "AirPods · Case 80%",
                       "Ana’s AirPods Pro", "AirPods Pro", "AirPods"}));
    EXPECT_EQ(BatteryWidget::headerNames(accessory("Pen"), std::nullopt), Strings{"Pen"});
    EXPECT_EQ(BatteryWidget::detailNames(accessory("Pen"), std::nullopt), Strings{"No level"});
    // A level without a label adds nothing to the detail text, which just says the device is
    // connected. "No level" is for a device with no levels at all.
    EXPECT_EQ(BatteryWidget::detailNames(accessory("Pen", {{std::nullopt, 3}}), std::nullopt), Strings{"Connected"});
}

TEST(BatteryWidgetRules, TheMacsHeaderFollowsItsPowerFlow) {
    struct Case {
        const char* what;
        MacBattery battery;
        Strings expected;
    };
    // While charging, the power into the battery is shown, 31 W and not the charger's 45 W. At
    // 0.04 W that is too little to report, so the charger's 12.6 W is shown, rounded to 13. On
    // battery the system reading wins over the battery's, and without it the battery's -7.24 W
    // appears without its sign.
    const std::vector<Case> cases{
        {"charging",
         {.percent = 50, .isCharging = true, .isPluggedIn = true, .powerInWatts = 45, .batteryWatts = 31},
         {"This Computer · Charging at 31 W", "This Computer · 31 W", "This Computer", "Computer"}},
        {"a trickle is not charging at",
         {.percent = 99, .isCharging = true, .isPluggedIn = true, .powerInWatts = 12.6, .batteryWatts = 0.04},
         {"This Computer · 13 W from the charger", "This Computer · 13 W", "This Computer", "Computer"}},
        {"on battery with a system reading",
         {.percent = 50, .batteryWatts = -7.25, .systemWatts = 6.04},
         {"This Computer · Using 6.0 W", "This Computer · 6.0 W", "This Computer", "Computer"}},
        {"on battery, battery power only",
         {.percent = 50, .batteryWatts = -7.24},
         {"This Computer · Using 7.2 W", "This Computer · 7.2 W", "This Computer", "Computer"}},
        {"nothing known", {.percent = 50}, {"This Computer", "Computer"}},
    };
    // The device is built from the same battery values, so its percentage and charging state
    // cannot contradict the details passed beside it.
    for (const auto& c : cases)
        EXPECT_EQ(BatteryWidget::headerNames(mac(c.battery.percent, c.battery.isCharging), c.battery), c.expected)
            << c.what;
}

TEST(BatteryWidgetRules, TheMacsItems) {
    // Fields left out keep the defaults of MacBattery. Those that are named must follow their
    // order of declaration.
    MacBattery full{
        .percent = 100, .isPluggedIn = true, .isFullyCharged = true, .cycleCount = 212, .maximumCapacity = 91};
    auto items = BatteryWidget::items(mac(100, false), full, false);
    ASSERT_EQ(items.size(), 2u) << "health only in the large layout";
    EXPECT_EQ(items[0].detail, Strings{"Charged"});
    EXPECT_EQ(items[1].labels, Strings{"On power"});
    EXPECT_EQ(items[1].values, Strings{"Charged"});
    auto large = BatteryWidget::items(mac(100, false), full, true);
    ASSERT_EQ(large.size(), 3u);
    EXPECT_EQ(large[2].values, (Strings{"91% · 212 cycles", "91%"}));

    // Plugged in, but neither charging nor full: the second item then shows the charger's power.
    // The large layout is asked for here, so the missing health item is due to the unknown
    // capacity alone.
    MacBattery held{.percent = 80, .isPluggedIn = true, .powerInWatts = 18.3};
    items = BatteryWidget::items(mac(80, false), held, true);
    ASSERT_EQ(items.size(), 2u) << "no health without a capacity";
    EXPECT_EQ(items[0].detail, Strings{"Not charging"});
    EXPECT_EQ(items[1].values, Strings{"18 W"});

    MacBattery charging{.percent = 40, .isCharging = true, .isPluggedIn = true, .minutesRemaining = 65};
    items = BatteryWidget::items(mac(40, true), charging, false);
    // 65 minutes are 1 hour and 5 minutes, with the minutes padded to two digits. While charging
    // the time counts towards full; on battery the same field means the time left.
    EXPECT_EQ(items[1].values, (Strings{"1h 05m to full", "1h 05m"}));
    EXPECT_EQ(items[1].valueColor, BatteryColor::green());
    EXPECT_EQ(BatteryWidget::detailNames(mac(40, true), charging), (Strings{"1h 05m to full", "1h 05m"}));

    MacBattery draining{.percent = 40};
    items = BatteryWidget::items(mac(40, false), draining, false);
    EXPECT_EQ(items[0].detail, Strings{"In use"});
    EXPECT_EQ(items[1].labels, Strings{"On battery"});
    EXPECT_EQ(items[1].values, Strings{"—"});
    EXPECT_EQ(BatteryWidget::detailNames(mac(40, false), draining), Strings{"On battery"});
    // Changing this one field replaces the dash with a time, so the dash stood for an unknown
    // duration.
    draining.minutesRemaining = 45;
    EXPECT_EQ(BatteryWidget::items(mac(40, false), draining, false)[1].values, (Strings{"45m left", "45m"}));
}

TEST(BatteryWidgetRules, TextsOfTheMacBattery) {
    EXPECT_EQ(MacBattery::duration(0), "0m");
    // The minutes have two digits only after an hour part: 60 gives "1h 00m", but 0 gives "0m".
    // 750 is 12 * 60 + 30.
    EXPECT_EQ(MacBattery::duration(60), "1h 00m");
    EXPECT_EQ(MacBattery::duration(750), "12h 30m");
    EXPECT_EQ(BatteryRules::watts(4.24), "4.2 W");
    EXPECT_EQ(BatteryRules::watts(18.3), "18 W");
    // The sign is kept here, so the header texts above have to drop it themselves. Small values
    // get one decimal, and 18.3 is shown as a whole number.
    EXPECT_EQ(BatteryRules::watts(-3.5), "-3.5 W");
    EXPECT_EQ(BatteryRules::watts(0), "0.0 W");
}

TEST(BatteryWidgetRules, StatusTextOfTheMacBattery) {
    struct Case {
        MacBattery battery;
        const char* text;
    };
    // The order of the checks shows in two rows. A full battery is reported as full even while the
    // charging flag is set, and a plugged-in battery that is not charging ignores its remaining
    // minutes.
    for (const auto& c : std::vector<Case>{
             {{.percent = 100, .isCharging = true, .isPluggedIn = true, .isFullyCharged = true}, "Fully Charged"},
             {{.percent = 40, .isCharging = true, .isPluggedIn = true, .minutesRemaining = 65},
              "Charging · 1h 05m until full"},
             {{.percent = 40, .isCharging = true, .isPluggedIn = true}, "Charging"},
             {{.percent = 87, .isPluggedIn = true, .minutesRemaining = 5}, "Plugged in, not charging"},
             {{.percent = 40, .minutesRemaining = 45}, "On battery · 45m left"},
             {{.percent = 40}, "On battery"}}) {
        EXPECT_EQ(c.battery.statusText(), c.text);
    }
}
