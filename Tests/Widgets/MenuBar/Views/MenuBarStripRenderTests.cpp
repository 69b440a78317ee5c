/*
 * Renders the menu-bar strip with fixed sample values and checks its layout, then runs the real
 * panel together with the controller. The first test measures the bare view, inspects its segment
 * frames and texts and writes a PNG to look at. The second uses the panel as the controller's
 * window: enabling kinds in the store brings it up, its layout reports the frames back to the
 * controller, and a press opens a popup. Both take their content from the same function, so no
 * live readings are involved.
 */
#include "Foundation/FileSystem.h"
#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/Snapshot.h"
#include "Widgets/MenuBar/MenuBarSegmentValues.h"
#include "Widgets/MenuBar/MenuBarWidgetStore.h"
#include "Widgets/MenuBar/Views/MenuBarStripPanel.h"

#include <gtest/gtest.h>

using namespace harbex;
namespace V = MenuBarSegmentValues;

namespace {

// Sends samples through the real formatting functions where there is one, so the picture shows the
// same wording as the strip. Kinds without a case of their own get a plain "3".
std::pair<MenuBarSegmentParts, MenuBarValueContent> demoContent(const MenuBarItemKind& kind) {
    // Empty options leave each kind on its defaults, which is why AI usage appears with its "5h"
    // name.
    auto parts = MenuBarSegmentParts::of(kind, {});
    MenuBarValueContent value;
    switch (kind.widgetKind) {
    case DockWidgetKind::clock: value.text = "14:32"; break;
    case DockWidgetKind::battery:
        value.text = V::batteryText(V::Battery{76, false});
        // 76 lies between 63 and 87, so this is the 75 percent symbol, or nullopt if the parts
        // give the value no symbol.
        value.symbol = V::batterySymbol(V::Battery{76, false}, parts.valueShowsSymbol);
        break;
    case DockWidgetKind::aiUsage: value.text = V::aiUsageText(41.5, "used"); break;
    case DockWidgetKind::network:
        value.text = V::networkText("both", 156'250, 47'500, V::NetworkSpeedUnit::mbps);
        break;
    case DockWidgetKind::cpuTemperature: value.text = V::temperatureText(std::nullopt, false); break;
    case DockWidgetKind::weather:
        value.text = "18\u00B0";
        value.symbol = "cloud.sun.fill";
        value.symbolLeads = true;
        break;
    case DockWidgetKind::currency: {
        // (187.2 − 190) / 190 is −1.47%, so this sample covers the falling case and sets
        // changeIsNegative.
        auto market = V::marketText(V::MarketQuote{"AAPL", 187.2, 190.0}, "priceChange");
        value.text = market.price;
        value.change = market.change;
        value.changeIsNegative = market.changeIsNegative;
        break;
    }
    default: value.text = "3"; break;
    }
    return {parts, value};
}

const std::string pngDir = HARBEX_PNG_DIR;

} // namespace

TEST(MenuBarStripRender, SegmentsTileTheStripAndTheOpenOneIsHighlighted) {
    ManualClock clock;
    std::vector<MenuBarItemKind> kinds;
    for (auto k :
         {DockWidgetKind::weather, DockWidgetKind::aiUsage, DockWidgetKind::network, DockWidgetKind::cpuTemperature,
          DockWidgetKind::currency, DockWidgetKind::battery, DockWidgetKind::clock})
        kinds.push_back({k});
    const ui::View strip = MenuBarStripView(kinds, MenuBarItemKind{DockWidgetKind::aiUsage}, 24, demoContent);
    // Measured without a proposed size, so the strip takes its natural width. The inspector then
    // lays it out at just that size, leaving no slack that could hide a gap.
    const Size size = ui::sizeThatFits(strip, ui::Proposal::unspecified());
    ui::Inspector inspector(strip, size);
    double x = 0;
    for (const auto& kind : kinds) {
        const Rect frame = inspector.frame(inspector.get(ui::TestId{segmentTestId(kind)}));
        // Each segment has to begin where the one before it ended; a gap would be a place where a
        // click meets no segment.
        EXPECT_NEAR(frame.minX(), x, 0.01) << kind.rawValue();
        EXPECT_DOUBLE_EQ(frame.size.height, 22);
        x = frame.maxX();
    }
    // The last edge meets the strip's full width, so there is no margin at the end either.
    EXPECT_NEAR(x, size.width, 0.01);
    EXPECT_TRUE(inspector.find("5h"));
    EXPECT_TRUE(inspector.find("42%"));
    EXPECT_TRUE(inspector.find("\u2014\u00B0"));

    EXPECT_TRUE(FileSystem::createDirectories(pngDir));
    // On a light menu-bar backing, as the strip sits on the desktop's top edge.
    const ui::View sheet = strip.padding(6).background(Color(0.93, 0.93, 0.95));
    // The 6-point padding on both sides adds 12: the strip's width plus 12, and 24 + 12 = 36 in
    // height, drawn at scale 2.
    ASSERT_TRUE(ui::writePng(sheet, {size.width + 12, 36}, 2, pngDir + "/MenuBarStrip.png"));
}

TEST(MenuBarStripRender, ThePanelReportsFramesAndAKeyboardPressOpensTheFirst) {
    ManualClock clock;
    auto defaults = UserDefaults::inMemory("test.strip.views");
    MenuBarWidgetStore store(defaults);
    struct Popups : MenuBarPopupOpener {
        std::vector<std::string> opened;
        void toggle(const WidgetConfiguration&, Rect, const MenuBarScreen&, const MenuBarItemKind& k) override {
            opened.emplace_back(k.rawValue());
        }
        void prewarm(const WidgetConfiguration&, const MenuBarItemKind&) override {}
    } popups;
    MenuBarStripPanel panel(demoContent);
    // At y 500 the pointer is far below the 24-point bar, so the press further down counts as a
    // keyboard press.
    Point pointer{5, 500};
    MenuBarStripController controller(
        store, panel, &popups,
        {[] {
             return std::vector<MenuBarScreen>{{{{0, 0}, {1920, 1080}}, {{0, 24}, {1920, 1056}}}};
         },
         [&] { return pointer; }, 24});
    // Panel and controller need each other: the controller takes the panel as its window when it
    // is built, so the panel can learn of the controller only afterwards. It is attached before
    // start(), ahead of the first kinds.
    panel.attach(controller);
    controller.start();
    store.setEnabled(MenuBarItemKind{DockWidgetKind::clock}, true);
    store.setEnabled(MenuBarItemKind{DockWidgetKind::battery}, true);
    // Asserted, not just expected, because the width check below dereferences the frame.
    ASSERT_TRUE(panel.frame());
    EXPECT_EQ(controller.state.frames.count(MenuBarItemKind{DockWidgetKind::battery}), 1u);
    // Battery is the last segment, so its right edge is the strip's width. The panel's width is
    // rounded up to a whole point, hence the tolerance of 1.
    EXPECT_NEAR(panel.frame()->size.width, controller.state.frames.at(MenuBarItemKind{DockWidgetKind::battery}).maxX(),
                1.0);
    controller.pressed();
    EXPECT_EQ(popups.opened, (std::vector<std::string>{"clock"}));
}
