#include "Foundation/LiveSetting.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace harbex {
namespace {

constexpr Setting<double> iconSize{"iconSize", 76.0, {24, 128}};
constexpr Setting<bool> autoHide{"autoHide", false};

// A live setting follows its own key only: writes of other keys, and a write of
// the value it holds, publish nothing; a real change publishes the declaration's reading.
TEST(LiveSetting, PublishesOnlyRealChangesOfItsOwnKey) {
    auto defaults = UserDefaults::inMemory("test.live");
    defaults->registerDefaults({iconSize.registration()});
    iconSize.declareRange(*defaults);
    LiveSetting<double> size(defaults, iconSize);
    LiveSetting<bool> hide(defaults, autoHide);
    std::vector<double> sizes;
    int hides = 0;
    auto sizeObserver = size.published().observeDidChange([&](const double& value) { sizes.push_back(value); });
    auto hideObserver = hide.published().observeDidChange([&](const bool&) { ++hides; });
    EXPECT_EQ(size.get(), 76.0);

    iconSize.set(*defaults, 76.0); // the value it holds
    defaults->set("settingsTab", "dock");
    size.set(200); // clamped into the declared range
    iconSize.set(*defaults, 64.0);
    EXPECT_EQ(sizes, (std::vector<double>{128.0, 64.0}));
    EXPECT_EQ(hides, 0);

    defaults->set("autoHide", true);
    EXPECT_TRUE(hide.get());
    EXPECT_EQ(hides, 1);
    EXPECT_EQ(sizes.size(), 2u);
}

// Read as getOrDeclared, a key nobody registered shows its declared default
// until a value comes; read as get, it shows what the domain gives.
TEST(LiveSetting, ReadsAsDeclaredWhereNobodyRegisteredTheKey) {
    auto defaults = UserDefaults::inMemory("test.live");
    static constexpr Setting<bool> shown{"shown", true};
    LiveSetting<bool> declared(defaults, shown, SettingReading::orDeclared);
    LiveSetting<bool> registered(defaults, shown);
    EXPECT_TRUE(declared.get());
    EXPECT_FALSE(registered.get());
    shown.set(*defaults, false);
    EXPECT_FALSE(declared.get());
    shown.remove(*defaults);
    EXPECT_TRUE(declared.get()) << "the declared default again";
}

} // namespace
} // namespace harbex
