/*
 * Renders the battery cards, glyphs, rings and popup to PNG sheets and checks the text, colours
 * and geometry behind them. The fixture loads the demo world into a store, waits for a finished
 * pass and registers the widget; cards and popup are then requested through shared registries, and
 * the pager decides which page a card shows. Other tests build popup content, glyphs, rings and
 * power flows straight from values and need no store. One drives a live scene with a hand-moved
 * clock to check how little an animation step repaints. The written sheets are not compared with
 * reference pictures.
 */
#include "Dock/Widgets/BatteryWidgetPager.h"
#include "Foundation/MainQueue.h"
#include "Support/TemporaryFolder.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/Render.h"
#include "UI/Qt/Scene.h"
#include "UI/Qt/Snapshot.h"
#include "Widgets/Batteries/DeviceBatteryStore.h"
#include "Widgets/Batteries/Views/BatteryViews.h"
#include "Widgets/Framework/WidgetPopupContent.h"
#include "Widgets/Framework/WidgetRegistry.h"
#include "Widgets/System/SystemMonitor.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>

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
    // Members are destroyed from the last to the first, so the store goes while the clock and the
    // environment setting are still in place.
    ManualClock clock;
    ScopedEnvironment root{"HARBEX_SYSTEM_ROOT", std::string(HARBEX_TEST_DEMO_WORLD) + "/SystemRoot"};
    std::unique_ptr<DeviceBatteryStore> store;
    BatteryWidgetPager pager{UserDefaults::inMemory("battery-render")};
    SystemMonitor monitor{std::make_shared<ProcSystemReader>(), nullptr};

    void SetUp() override {
        SimulatedWorld::shared().reset();
        // The world must be loaded before the store reads it, and a pass must be finished before a
        // test looks at the list.
        ASSERT_TRUE(SimulatedWorld::shared().load(std::string(HARBEX_TEST_DEMO_WORLD) + "/world.json"));
        BatteryPlatform platform = BatteryPlatform::simulated();
        // Fixed figures that the tests look for: 64 percent on the card, and 48 minutes in the
        // popup's charging line.
        platform.macBattery = [] {
            return std::optional<MacBattery>(MacBattery{.percent = 64,
                                                        .isCharging = true,
                                                        .isPluggedIn = true,
                                                        .minutesRemaining = 48,
                                                        .cycleCount = 212,
                                                        .maximumCapacity = 91,
                                                        .powerInWatts = 45,
                                                        .batteryWatts = 31,
                                                        .systemWatts = 14});
        };
        platform.hostName = [] { return std::optional<std::string>("Studio Laptop"); };
        store = std::make_unique<DeviceBatteryStore>(std::move(platform));
        store->startWatching();
        ASSERT_TRUE(clock.runUntil([&] { return store->lastRead.get().has_value() && !store->isReading(); }));
        registerBatteryWidget(*store, pager, &monitor);
    }
    // Stopping comes first so that the timer adds no more work; then what is already on the shared
    // queue is dropped, and the world is emptied last.
    void TearDown() override {
        store->stopWatching();
        MainQueue::shared().removeAllWork();
        SimulatedWorld::shared().reset();
    }

    // The size-dependent value follows the shorter side: cards of 104 by 104, 220 by 104 and 104
    // by 364 all get 104 * 0.22 = 22.88.
    View card(Size size) const {
        WidgetConfiguration configuration;
        configuration.kind = DockWidgetKind::battery;
        return WidgetRegistry::shared().view(configuration, size, std::nullopt, 1,
                                             std::min(size.width, size.height) * 0.22, {.scheme = ColorScheme::dark});
    }
};

} // namespace

TEST_F(BatteryRenderTest, TheCardInEverySizeAndOnEveryPage) {
    ASSERT_EQ(store->devices().size(), 7u);
    std::vector<View> rows;
    for (int page = 0; page < 3; ++page) {
        pager.ids = BatteryWidget::pageIDs(store->devices(), BatteryWidget::Layout::small);
        // Takes the ids at 0, 2 and 4, so the small layout needs at least five pages here.
        pager.selectedID = pager.ids[page * 2];
        rows.push_back(HStack(Alignment::center, 16, {card({104, 104}), card({220, 104}), card({104, 220})}));
    }
    pager.dotsVisible = true;
    for (int group = 0; group < 2; ++group) {
        // The large cards are paged by group: the selected key is group:0, then group:1, in place
        // of a small-layout page id.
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
    // Covers empty, a minimal fill, both colour limits, plugged in without charging, charging, and
    // 150, which lies above the range. Each is drawn at sizes 30 and 12.
    for (auto [percent, charging, plugged] : std::vector<std::tuple<int, bool, bool>>{{0, false, false},
                                                                                      {1, false, false},
                                                                                      {10, false, false},
                                                                                      {20, false, false},
                                                                                      {64, false, false},
                                                                                      {5, false, true},
                                                                                      {42, true, true},
                                                                                      {150, false, false}}) {
        glyphs.push_back(VStack(Alignment::center, 6,
                                {BatteryGlyph{percent, charging, plugged, 30}.body(),
                                 BatteryGlyph{percent, charging, plugged, 12}.body()}));
    }
    std::vector<View> rings;
    for (auto [fraction, inside] : std::vector<std::pair<double, std::optional<std::string>>>{{0, std::nullopt},
                                                                                              {0.005, std::nullopt},
                                                                                              {0.5, std::nullopt},
                                                                                              {1.4, std::nullopt},
                                                                                              {0.18, "18%"},
                                                                                              {0.91, "91%"}}) {
        // int() cuts off the fraction, so 0.005 gets the colour of level 0 and 1.4 is passed on as
        // 140.
        rings.push_back(
            BatteryMiniRing{fraction, BatteryColor::forLevel(int(fraction * 100), false), 40, inside}.body());
    }
    View sheet =
        VStack(Alignment::leading, 20, {HStack(Alignment::center, 14, glyphs), HStack(Alignment::center, 14, rings)})
            .padding(20)
            .foregroundStyle(Style::primary)
            .colorScheme(ColorScheme::dark)
            .background(backdrop());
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
    // The computer is not counted: seven devices in the store make six connected accessories.
    EXPECT_TRUE(inspector.find("6 connected"));
    EXPECT_TRUE(inspector.find("Doesn’t report its battery level"));
    EXPECT_FALSE(inspector.find("Allow…")) << "access is allowed in the demo world";
}

// "Bluetooth…" opens the desktop's Bluetooth page when there is one; without
// one it is disabled and says why, instead of doing nothing.
TEST(BatteryPopupRender, TheBluetoothButtonOpensThePageOrSaysThereIsNone) {
    int opened = 0;
    BatteryPopupContent withPage{std::nullopt, {}, PermissionStatus::allowed};
    // This handler is the only difference between the two popups, so its presence is what enables
    // the button.
    withPage.onBluetoothSettings = [&opened] { ++opened; };
    Inspector page(withPage.body(), {360, 400});
    ASSERT_TRUE(page.isEnabled(page.get("Bluetooth…")));
    page.tap(page.get("Bluetooth…"));
    EXPECT_EQ(opened, 1);

    BatteryPopupContent withoutPage{std::nullopt, {}, PermissionStatus::allowed};
    Inspector none(withoutPage.body(), {360, 400});
    EXPECT_FALSE(none.isEnabled(none.get("Bluetooth…")));
    none.hover(none.get("Bluetooth…"));
    EXPECT_EQ(none.scene().tooltip(), "This desktop has no settings page for Bluetooth.");
}

TEST(BatteryPopupRender, NoBatteryNoAccessoriesAndTheAccessPrompt) {
    DeviceBattery headset{"AA", "Office Headset", "headphones", {}, false};
    BatteryPopupContent undecided{std::nullopt, {headset}, PermissionStatus::notDetermined};
    BatteryPopupContent denied{std::nullopt, {headset}, PermissionStatus::denied};
    // Its permission is undecided like the first popup's, but it has no accessories and is
    // expected to show no prompt.
    BatteryPopupContent empty{MacBattery{.percent = 87, .isPluggedIn = true, .cycleCount = 12, .condition = "Normal"},
                              {},
                              PermissionStatus::notDetermined,
                              true,
                              true,
                              true};
    EXPECT_TRUE(undecided.showsAccessPrompt());
    EXPECT_FALSE(empty.showsAccessPrompt());
    EXPECT_FALSE((BatteryPopupContent{std::nullopt, {headset}, PermissionStatus::allowed}.showsAccessPrompt()));
    // maximumCapacity is not set, so it gets no row; a missing value is left out and not shown as
    // a placeholder.
    EXPECT_EQ(empty.healthRows(),
              (std::vector<std::pair<std::string, std::string>>{{"Condition", "Normal"}, {"Cycle Count", "12"}}));

    View sheet = VStack(Alignment::leading, 24, {undecided.body(), denied.body(), empty.body()})
                     .padding(16)
                     .colorScheme(ColorScheme::dark)
                     .background(Color(0.14, 0.14, 0.16));
    Size size = sizeThatFits(sheet, Proposal{});
    ASSERT_TRUE(writePng(sheet, size, 2, pngPath("BatteryPopupStates")));
    // One search covers all three popups. The missing-battery text can come from the first two,
    // while None connected and the plugged-in line belong to the third.
    Inspector inspector(sheet, size);
    EXPECT_TRUE(inspector.find("Allow…"));
    EXPECT_TRUE(inspector.find("System Settings…"));
    EXPECT_TRUE(inspector.find("None connected"));
    EXPECT_TRUE(inspector.find("This computer has no battery."));
    EXPECT_TRUE(inspector.find("Plugged in, not charging"));
}

TEST(BatteryGlyphRules, FillWidthColourAndLabel) {
    // At size 30 the full width is 2.05 * 30 - 6 = 55.5. One percent of that would be 0.555, which
    // is raised to the inset of 3; 0 and -3 give no fill, and 150 is cut to the full 55.5.
    EXPECT_DOUBLE_EQ((BatteryGlyph{0, false, false, 30}.fillWidth()), 0);
    EXPECT_DOUBLE_EQ((BatteryGlyph{1, false, false, 30}.fillWidth()), 3) << "the minimum sliver is the inset";
    EXPECT_DOUBLE_EQ((BatteryGlyph{150, false, false, 30}.fillWidth()), 2.05 * 30 - 6);
    EXPECT_DOUBLE_EQ((BatteryGlyph{-3, false, false, 30}.fillWidth()), 0);
    // In proportion to size 30 with its inset of 3, size 8 would get 0.8; the expected 1.5 shows
    // that small glyphs keep a wider inset.
    EXPECT_DOUBLE_EQ((BatteryGlyph{50, false, false, 8}.inset()), 1.5);
    struct Case {
        int percent;
        bool charging, plugged;
        BatteryColor::Tint tint;
    };
    // Red reaches up to 10, orange runs from 11 to 20, and the primary colour starts at 21. The
    // power state comes before the level: at 5 percent, plugged in gives primary, and charging as
    // well gives green.
    for (auto c : std::vector<Case>{{10, false, false, BatteryColor::Tint::red},
                                    {11, false, false, BatteryColor::Tint::orange},
                                    {20, false, false, BatteryColor::Tint::orange},
                                    {21, false, false, BatteryColor::Tint::primary},
                                    {5, false, true, BatteryColor::Tint::primary},
                                    {5, true, true, BatteryColor::Tint::green},
                                    {0, false, false, BatteryColor::Tint::red}}) {
        EXPECT_EQ((BatteryGlyph{c.percent, c.charging, c.plugged, 12}.fillColor().tint), c.tint) << c.percent;
    }
    EXPECT_EQ((BatteryGlyph{42, true, true, 12}.accessibilityLabel()), "Battery 42 percent, charging");
    // The label reads out the percentage as given, unlike the fill, which treats -3 as empty.
    EXPECT_EQ((BatteryGlyph{-3, false, false, 12}.accessibilityLabel()), "Battery -3 percent");
}

TEST(BatteryMiniRingRules, ArcAndLine) {
    EXPECT_EQ((BatteryMiniRing{0, {}, 40, std::nullopt}.arc()), 0);
    EXPECT_EQ((BatteryMiniRing{-1, {}, 40, std::nullopt}.arc()), 0);
    // A small positive fraction is raised to 0.02 so that the ring still shows something, whereas
    // 0 and below give no arc. 1.4 is cut to a full circle.
    EXPECT_DOUBLE_EQ((BatteryMiniRing{0.005, {}, 40, std::nullopt}.arc()), 0.02);
    EXPECT_DOUBLE_EQ((BatteryMiniRing{1.4, {}, 40, std::nullopt}.arc()), 1);
    EXPECT_DOUBLE_EQ((BatteryMiniRing{0.5, {}, 40, std::nullopt}.lineWidth()), 0.17 * 40);
    // Text inside makes the line thinner, 4.8 instead of 6.8 at size 40, which leaves more room in
    // the middle.
    EXPECT_DOUBLE_EQ((BatteryMiniRing{0.5, {}, 40, std::string("5")}.lineWidth()), 0.12 * 40);
}

} // namespace harbex

namespace harbex {
namespace {

MacBattery laptop(std::optional<int> adapter, bool plugged, std::optional<double> battery,
                  std::optional<double> system) {
    MacBattery b;
    b.percent = 64;
    b.isPluggedIn = plugged;
    // An unknown flow counts as not charging, and so does a trickle of up to 0.05 W: 0.04 gives
    // false and 0.06 gives true.
    b.isCharging = battery && *battery > 0.05;
    b.adapterWatts = adapter;
    b.batteryWatts = battery;
    b.systemWatts = system;
    return b;
}

TEST(PowerFlowRules, NodesLinesAndTexts) {
    struct Case {
        MacBattery battery;
        std::string charger, mac, cell;
        bool charging, discharging;
    };
    // Known adapter watts are shown even when unplugged; without them the text is Connected or
    // Unplugged. Unknown flows become a dash. 12.5 reads 13 W while 9.4 keeps its decimal, and
    // 0.04 is shown as 0.0 W without a plus sign and counts as neither charging nor discharging.
    const Case cases[] = {
        {laptop(std::nullopt, false, -9.4, 9.4), "Unplugged", "9.4 W", BatteryRules::watts(-9.4), false, true},
        {laptop(std::nullopt, true, 31, 14), "Connected", "14 W", "+31 W", true, false},
        {laptop(96, false, std::nullopt, std::nullopt), "96 W", "\u2014", "\u2014", false, false},
        {laptop(96, true, 0.04, 12.5), "96 W", "13 W", "0.0 W", false, false},
        {laptop(96, true, 0.06, 12.5), "96 W", "13 W", "+0.1 W", true, false},
        {laptop(std::nullopt, false, -0.06, 5), "Unplugged", "5.0 W", BatteryRules::watts(-0.06), false, true},
    };
    for (const Case& c : cases) {
        PowerFlow flow{c.battery};
        EXPECT_EQ(flow.chargerText(), c.charger);
        EXPECT_EQ(flow.macText(), c.mac);
        EXPECT_EQ(flow.batteryText(), c.cell);
        EXPECT_EQ(flow.charging(), c.charging) << c.cell;
        EXPECT_EQ(flow.discharging(), c.discharging) << c.cell;
    }
}

TEST(PowerFlowRules, DotsCrossTheLineEveryPeriod) {
    // At phase 0.5 a dot is fully opaque and centred; at the ends it is invisible.
    auto middle = FlowLine::dot(0, 0.7, 24, false);
    // The period is 1.4 s, so 0.7 s is halfway. x is the dot's left edge: the centre lies 3
    // further on, at 12 of 24.
    EXPECT_NEAR(middle.phase, 0.5, 1e-9);
    EXPECT_NEAR(middle.opacity, 1, 1e-9);
    EXPECT_NEAR(middle.x + 3, 12, 1e-9);
    // A thousand whole periods bring the phase back to 0, with the dot centred on the start of the
    // line at x = -3. The wider tolerance leaves room for rounding in such a large time.
    auto start = FlowLine::dot(0, 1.4 * 1000, 24, false);
    EXPECT_NEAR(start.opacity, 0, 1e-6);
    EXPECT_NEAR(start.x, -3, 1e-6);
    // The three dots are a third of a period apart; reversed, they run the other way.
    EXPECT_NEAR(FlowLine::dot(1, 0, 24, false).phase, 1.0 / 3, 1e-9);
    EXPECT_NEAR(FlowLine::dot(2, 0, 24, false).phase, 2.0 / 3, 1e-9);
    EXPECT_NEAR(FlowLine::dot(1, 0, 24, true).x, (1 - 1.0 / 3) * 24 - 3, 1e-9);
    // -0.35 / 1.4 is -0.25, which wraps round to 0.75 instead of giving a negative phase.
    EXPECT_NEAR(FlowLine::dot(0, -0.35, 24, false).phase, 0.75, 1e-9) << "dates before the reference still cycle";
}

namespace {

// The laid-out node of the subview named `identity`.
const LayoutNode* laidOut(const LayoutNode& node, const std::string& identity) {
    if (node.node && node.node->identity == identity)
        return &node;
    for (const LayoutNode& child : node.children)
        if (const LayoutNode* found = laidOut(child, identity))
            return found;
    return nullptr;
}

} // namespace

// While the battery charges, both lines' dots move a step at a time: a step lays out and
// paints the two lines and nothing else of the popup.
TEST(PowerFlowRender, AStepOfTheDotsRepaintsTheLinesAlone) {
    ManualClock clock;
    std::vector<double> history;
    for (int i = 0; i < 60; ++i)
        history.push_back(11 + 5 * std::sin(i / 6.0));
    BatteryPopupContent popup{laptop(96, true, 31, 14.2), {}, PermissionStatus::allowed};
    popup.powerHistory = history;
    Scene scene([popup] { return popup.body().padding(16).colorScheme(ColorScheme::dark); }, {560, 480});
    Renderer renderer;
    // The first render paints the whole popup; its returned region is dropped so that later calls
    // report only what a step changed.
    renderer.render(scene.presentation(), scene.size(), 1);
    QRegion lines;
    std::vector<QRect> each;
    for (const char* line : {"line.charger", "line.battery"}) {
        const LayoutNode* found = laidOut(scene.layout(), line);
        ASSERT_NE(found, nullptr) << line;
        // A dot at either end stands half outside the line, and its glow reaches further.
        lines |= QRectF(found->frame.minX() - 12, found->frame.minY() - 12, found->frame.width() + 24,
                        found->frame.height() + 24)
                     .toAlignedRect();
        each.push_back(QRectF(found->frame.minX(), found->frame.minY(), found->frame.width(), found->frame.height())
                           .toAlignedRect());
    }
    // Read after the first render, so only layouts and rebuilds caused by the steps would raise
    // these counts.
    const std::uint64_t layouts = scene.layouts(), rebuilds = scene.rebuilds();
    for (int step = 1; step <= 6; ++step) {
        clock.advance(1 / FlowLine::stepsPerSecond + 0.001); // a step's date lies a hair past its twelfth
        const QRegion changed = renderer.render(scene.presentation(), scene.size(), 1);
        // Keeps the test from passing when nothing moves: if the dots stood still, the check below
        // would hold for an empty region.
        EXPECT_TRUE(changed.intersects(each[0]) && changed.intersects(each[1]))
            << "step " << step << " moves the dots of both lines";
        EXPECT_TRUE(changed.subtracted(lines).isEmpty())
            << "step " << step << " repaints " << changed.boundingRect().width() << " x "
            << changed.boundingRect().height() << " points";
    }
    EXPECT_EQ(scene.layouts(), layouts) << "the popup is not laid out for a step of its dots";
    EXPECT_EQ(scene.rebuilds(), rebuilds);
    MainQueue::shared().removeAllWork();
}

TEST(PowerFlowRules, ChartScaleAndPeak) {
    // The scale does not fall below 1, so an empty history and one that peaks at 0.9 both get a
    // top of 1.
    EXPECT_EQ(PowerChart{}.top(), 1);
    EXPECT_EQ((PowerChart{{0.4, 0.9}}).top(), 1);
    // Above 1 the top is the highest value itself, and only the label rounds, from 23.2 to 23.
    EXPECT_EQ((PowerChart{{12, 23.2, 9}}).top(), 23.2);
    EXPECT_EQ((PowerChart{{12, 23.2, 9}}).peakText(), "Peak 23 W");
    EXPECT_EQ(PowerChart{}.peakText(), "Peak " + BatteryRules::watts(1));
}

TEST(PowerFlowRender, ThePopupsPowerRowInEveryState) {
    std::vector<double> history;
    // The added 12 applies to samples 39 to 46. The highest is sample 46, 11 + 5 * sin(46 / 6) +
    // 12, about 27.9, which gives the Peak 28 W looked for below; without the bump the curve stays
    // at 16 or less.
    for (int i = 0; i < 60; ++i)
        history.push_back(11 + 5 * std::sin(i / 6.0) + (i > 38 && i < 47 ? 12 : 0));
    std::vector<View> flows;
    for (const auto& battery :
         {laptop(96, true, 31, 14.2), laptop(std::nullopt, false, -9.4, 9.4), laptop(std::nullopt, true, 0.02, 7.5),
          laptop(std::nullopt, false, std::nullopt, std::nullopt)})
        flows.push_back(PowerFlow{battery}.body().frame(262, 104));
    MacBattery charging = laptop(96, true, 31, 14.2);
    charging.minutesRemaining = 48;
    charging.cycleCount = 212;
    charging.maximumCapacity = 91;
    charging.condition = "Normal";
    BatteryPopupContent popup{charging, {}, PermissionStatus::allowed, true, true, true};
    popup.powerHistory = history;
    View sheet = VStack(Alignment::leading, 16,
                        {
                            HStack(Alignment::top, 12, std::move(flows)),
                            popup.body(),
                        })
                     .padding(16)
                     .colorScheme(ColorScheme::dark)
                     .background(Color(0.14, 0.14, 0.16));
    Size size = sizeThatFits(sheet, Proposal{});
    ASSERT_TRUE(writePng(sheet, size, 2, pngPath("BatteryPowerFlow")));
    Inspector inspector(sheet, size);
    EXPECT_TRUE(inspector.find("Power draw"));
    EXPECT_TRUE(inspector.find("Peak 28 W"));
    EXPECT_TRUE(inspector.find("+31 W"));
    EXPECT_TRUE(inspector.find("Unplugged"));
}

TEST(BatteryPageTransition, PagesComeFromTheSideTheStepHeadsTo) {
    // The first argument selects the axis, true for up and down and false for sideways. A step of
    // 1 enters from the bottom or trailing edge, and -1 from the opposite one.
    EXPECT_EQ(pageTransition(true, 1).moveFrom, Edge::bottom);
    EXPECT_EQ(pageTransition(true, -1).moveFrom, Edge::top);
    EXPECT_EQ(pageTransition(false, 1).moveFrom, Edge::trailing);
    EXPECT_EQ(pageTransition(false, -1).moveFrom, Edge::leading);
    EXPECT_EQ(pageTransition(false, 1).opacity, 0) << "combined with a fade";
}

} // namespace
} // namespace harbex
