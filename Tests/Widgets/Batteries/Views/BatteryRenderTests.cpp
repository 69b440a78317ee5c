#include "Foundation/MainQueue.h"
#include "Support/TemporaryFolder.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/Snapshot.h"
#include "Widgets/Batteries/BatteryWidgetPager.h"
#include "Widgets/Batteries/DeviceBatteryStore.h"
#include "Widgets/Batteries/Views/BatteryViews.h"
#include "Widgets/Framework/WidgetPopupContent.h"
#include "Widgets/Framework/WidgetRegistry.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace harbex {
namespace {

using namespace ui;
using harbex::testing::ScopedEnvironment;

std::string pngPath(const std::string& name) {
    std::filesystem::create_directories(HARBEX_PNG_DIR);
    return std::string(HARBEX_PNG_DIR) + "/" + name + ".png";
}

View backdrop() {
    return Rectangle().fill(LinearGradient{{{Color(0.16, 0.2, 0.32), 0}, {Color(0.3, 0.16, 0.26), 1}}, {0, 0}, {1, 1}});
}

// The demo world's accessories, read through the real sources, with a charging computer battery.
class BatteryRenderTest : public ::testing::Test {
protected:
    ManualClock clock;
    ScopedEnvironment root{"HARBEX_SYSTEM_ROOT", std::string(HARBEX_TEST_DEMO_WORLD) + "/SystemRoot"};
    std::unique_ptr<DeviceBatteryStore> store;
    BatteryWidgetPager pager{UserDefaults::inMemory("battery-render")};

    void SetUp() override {
        SimulatedWorld::shared().reset();
        ASSERT_TRUE(SimulatedWorld::shared().load(std::string(HARBEX_TEST_DEMO_WORLD) + "/world.json"));
        BatteryPlatform platform = BatteryPlatform::live();
        platform.macBattery = [] {
            return std::optional<MacBattery>(MacBattery{.percent = 64, .isCharging = true, .isPluggedIn = true,
                                                        .minutesRemaining = 48, .cycleCount = 212, .maximumCapacity = 91,
                                                        .powerInWatts = 45, .batteryWatts = 31, .systemWatts = 14});
        };
        platform.hostName = [] { return std::optional<std::string>("Studio Laptop"); };
        store = std::make_unique<DeviceBatteryStore>(std::move(platform));
        store->startWatching();
        ASSERT_TRUE(clock.runUntil([&] { return store->lastRead.get().has_value() && !store->isReading(); }));
        registerBatteryWidget(*store, pager);
    }
    void TearDown() override {
        store->stopWatching();
        MainQueue::shared().removeAllWork();
        SimulatedWorld::shared().reset();
    }

    View card(Size size) const {
        WidgetConfiguration configuration;
        configuration.kind = DockWidgetKind::battery;
        return WidgetRegistry::shared().view(configuration, size, std::nullopt, 1, std::min(size.width, size.height) * 0.22,
                                             {.scheme = ColorScheme::dark});
    }
};

} // namespace

TEST_F(BatteryRenderTest, TheCardInEverySizeAndOnEveryPage) {
    ASSERT_EQ(store->devices().size(), 7u);
    std::vector<View> rows;
    for (int page = 0; page < 3; ++page) {
        pager.ids = BatteryWidget::pageIDs(store->devices(), BatteryWidget::Layout::small);
        pager.selectedID = pager.ids[page * 2];
        rows.push_back(HStack(Alignment::center, 16, {card({104, 104}), card({220, 104}), card({104, 220})}));
    }
    pager.dotsVisible = true;
    for (int group = 0; group < 2; ++group) {
        pager.selectedID = "group:" + std::to_string(group);
        rows.push_back(HStack(Alignment::center, 16, {card({364, 104}), card({104, 364})}));
    }
    View sheet = VStack(Alignment::leading, 16, rows).padding(20).background(backdrop());
    Size size = sizeThatFits(sheet, Proposal{});
    ASSERT_TRUE(writePng(sheet, size, 2, pngPath("BatteryCards")));
    Inspector inspector(sheet, size);
    EXPECT_TRUE(inspector.find("64%"));
    EXPECT_TRUE(inspector.find("Magic Mouse") || inspector.find("Magic"));
}

TEST_F(BatteryRenderTest, GlyphsAndMiniRings) {
    std::vector<View> glyphs;
    for (auto [percent, charging, plugged] : std::vector<std::tuple<int, bool, bool>>{
             {0, false, false}, {1, false, false}, {10, false, false}, {20, false, false}, {64, false, false},
             {5, false, true}, {42, true, true}, {150, false, false}}) {
        glyphs.push_back(VStack(Alignment::center, 6, {BatteryGlyph{percent, charging, plugged, 30}.body(),
                                                         BatteryGlyph{percent, charging, plugged, 12}.body()}));
    }
    std::vector<View> rings;
    for (auto [fraction, inside] : std::vector<std::pair<double, std::optional<std::string>>>{
             {0, std::nullopt}, {0.005, std::nullopt}, {0.5, std::nullopt}, {1.4, std::nullopt}, {0.18, "18%"}, {0.91, "91%"}}) {
        rings.push_back(BatteryMiniRing{fraction, BatteryColor::forLevel(int(fraction * 100), false), 40, inside}.body());
    }
    View sheet = VStack(Alignment::leading, 20, {HStack(Alignment::center, 14, glyphs), HStack(Alignment::center, 14, rings)})
                     .padding(20).foregroundStyle(Style::primary).colorScheme(ColorScheme::dark).background(backdrop());
    Size size = sizeThatFits(sheet, Proposal{});
    ASSERT_TRUE(writePng(sheet, size, 2, pngPath("BatteryGlyphs")));
}

TEST_F(BatteryRenderTest, ThePopupListsTheComputerAndEveryAccessory) {
    WidgetConfiguration configuration;
    configuration.kind = DockWidgetKind::battery;
    View content = WidgetPopupContent::shared().content({configuration, nullptr, std::nullopt});
    View sheet = content.padding(16).colorScheme(ColorScheme::dark).background(Color(0.14, 0.14, 0.16));
    Size size = sizeThatFits(sheet, Proposal{});
    ASSERT_TRUE(writePng(sheet, size, 2, pngPath("BatteryPopup")));
    Inspector inspector(sheet, size);
    EXPECT_TRUE(inspector.find("Charging · 48m until full"));
    EXPECT_TRUE(inspector.find("Ana’s AirPods Pro"));
    EXPECT_TRUE(inspector.find("6 connected"));
    EXPECT_TRUE(inspector.find("Doesn’t report its battery level"));
    EXPECT_FALSE(inspector.find("Allow…")) << "access is allowed in the demo world";
}

TEST(BatteryPopupRender, NoBatteryNoAccessoriesAndTheAccessPrompt) {
    DeviceBattery headset{"AA", "Office Headset", "headphones", {}, false};
    BatteryPopupContent undecided{std::nullopt, {headset}, PermissionStatus::notDetermined};
    BatteryPopupContent denied{std::nullopt, {headset}, PermissionStatus::denied};
    BatteryPopupContent empty{MacBattery{.percent = 87, .isPluggedIn = true, .cycleCount = 12, .condition = "Normal"},
                              {}, PermissionStatus::notDetermined, true, true, true};
    EXPECT_TRUE(undecided.showsAccessPrompt());
    EXPECT_FALSE(empty.showsAccessPrompt());
    EXPECT_FALSE((BatteryPopupContent{std::nullopt, {headset}, PermissionStatus::allowed}.showsAccessPrompt()));
    EXPECT_EQ(empty.healthRows(), (std::vector<std::pair<std::string, std::string>>{{"Condition", "Normal"}, {"Cycle Count", "12"}}));

    View sheet = VStack(Alignment::leading, 24, {undecided.body(), denied.body(), empty.body()})
                     .padding(16).colorScheme(ColorScheme::dark).background(Color(0.14, 0.14, 0.16));
    Size size = sizeThatFits(sheet, Proposal{});
    ASSERT_TRUE(writePng(sheet, size, 2, pngPath("BatteryPopupStates")));
    Inspector inspector(sheet, size);
    EXPECT_TRUE(inspector.find("Allow…"));
    EXPECT_TRUE(inspector.find("System Settings…"));
    EXPECT_TRUE(inspector.find("None connected"));
    EXPECT_TRUE(inspector.find("This Mac has no battery."));
    EXPECT_TRUE(inspector.find("Plugged in, not charging"));
}

TEST(BatteryGlyphRules, FillWidthColourAndLabel) {
    EXPECT_DOUBLE_EQ((BatteryGlyph{0, false, false, 30}.fillWidth()), 0);
    EXPECT_DOUBLE_EQ((BatteryGlyph{1, false, false, 30}.fillWidth()), 3) << "the minimum sliver is the inset";
    EXPECT_DOUBLE_EQ((BatteryGlyph{150, false, false, 30}.fillWidth()), 2.05 * 30 - 6);
    EXPECT_DOUBLE_EQ((BatteryGlyph{-3, false, false, 30}.fillWidth()), 0);
    EXPECT_DOUBLE_EQ((BatteryGlyph{50, false, false, 8}.inset()), 1.5);
    struct Case { int percent; bool charging, plugged; BatteryColor::Tint tint; };
    for (auto c : std::vector<Case>{{10, false, false, BatteryColor::Tint::red}, {11, false, false, BatteryColor::Tint::orange},
                                    {20, false, false, BatteryColor::Tint::orange}, {21, false, false, BatteryColor::Tint::primary},
                                    {5, false, true, BatteryColor::Tint::primary}, {5, true, true, BatteryColor::Tint::green},
                                    {0, false, false, BatteryColor::Tint::red}}) {
        EXPECT_EQ((BatteryGlyph{c.percent, c.charging, c.plugged, 12}.fillColor().tint), c.tint) << c.percent;
    }
    EXPECT_EQ((BatteryGlyph{42, true, true, 12}.accessibilityLabel()), "Battery 42 percent, charging");
    EXPECT_EQ((BatteryGlyph{-3, false, false, 12}.accessibilityLabel()), "Battery -3 percent");
}

TEST(BatteryMiniRingRules, ArcAndLine) {
    EXPECT_EQ((BatteryMiniRing{0, {}, 40, std::nullopt}.arc()), 0);
    EXPECT_EQ((BatteryMiniRing{-1, {}, 40, std::nullopt}.arc()), 0);
    EXPECT_DOUBLE_EQ((BatteryMiniRing{0.005, {}, 40, std::nullopt}.arc()), 0.02);
    EXPECT_DOUBLE_EQ((BatteryMiniRing{1.4, {}, 40, std::nullopt}.arc()), 1);
    EXPECT_DOUBLE_EQ((BatteryMiniRing{0.5, {}, 40, std::nullopt}.lineWidth()), 0.17 * 40);
    EXPECT_DOUBLE_EQ((BatteryMiniRing{0.5, {}, 40, std::string("5")}.lineWidth()), 0.12 * 40);
}

} // namespace harbex
