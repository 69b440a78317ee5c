/*
 * Draws dock menus off screen and checks their layout and the colours of the profile dots. Each
 * case builds a DockMenu, picks one level of it by path, wraps that level in a DockMenuModel and
 * turns it into a view with DockMenuContent::panel. The view is measured, inspected row by row at
 * the rounded-up size, and written as a PNG under HARBEX_PNG_DIR. A second test renders the
 * profile submenu to an image and samples pixels inside the dots. Both tests draw on runningNotes,
 * so changing those facts affects several cases at once.
 */
#include "Dock/Menus/DockMenus.h"
#include "Dock/Menus/Views/DockMenuContent.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/Render.h"
#include "UI/Qt/Snapshot.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>

using namespace harbex;

namespace {

// The request callback does nothing, since these tests draw menus and choose nothing from them.
// The second callback captures the flag by value, so it stays valid after this function returns.
DockMenuContext context(bool locked = false) {
    return DockMenuContext{[](const DockMenuRequest&) {}, [locked] { return locked; }};
}

AppMenuFacts runningNotes() {
    AppMenuFacts facts;
    facts.id = "/Applications/Notes.app";
    facts.name = "Notes";
    facts.localizedName = "Notes";
    facts.isPinned = true;
    facts.isRunning = true;
    // The windows differ in their flags, and the last has an empty title, so the app menu is also
    // built from an untitled window.
    facts.windows = {{"Groceries", true, false}, {"Recipes", false, false}, {"", false, true}};
    DockMenuItem indicator;
    indicator.title = "Indicator";
    indicator.submenu.push_back(DockMenuItem{.title = "Show Running Indicator"});
    facts.indicatorItem = indicator;
    // The dot test repeats these two colours as literals in the same order, so change both places
    // together.
    facts.profiles = {{"a", "Work", "circle.fill", true, true, Color::rgb255(0x0A, 0x84, 0xFF)},
                      {"b", "Home", "circle.fill", false, false, Color::rgb255(0xFF, 0x9F, 0x0A)}};
    return facts;
}

// The name serves as both the test's suffix and part of the PNG's file name. It must be unique and
// hold only letters, digits and underscores, or GoogleTest rejects it.
struct RenderCase {
    const char* name;
    std::function<DockMenu()> build;
    const char* level;            // a submenu path, or "" for the top
    // Used unchecked as an index into model.rows(), where separators take up positions too, so it
    // must be below the row count of the chosen level.
    std::optional<int> highlight; // a row index of the level
    ui::ColorScheme scheme = ui::ColorScheme::light;
};

} // namespace

class DockMenuRenderTests : public ::testing::TestWithParam<RenderCase> {};

// Each menu drawn off screen as its window shows it, for a person to look at.
TEST_P(DockMenuRenderTests, drawsTheLevel) {
    const auto& c = GetParam();
    auto menu = std::make_shared<const DockMenu>(c.build());
    std::shared_ptr<const DockMenu> level = menu;
    // An empty path starts with its terminating zero, so the test is false and the whole menu is
    // drawn. "Options/Keep in Profile" instead goes two levels down.
    if (*c.level) {
        const DockMenuItem* parent = DockMenus::find(*menu, c.level);
        ASSERT_TRUE(parent);
        // Shares ownership with menu while pointing at the submenu inside it, so the whole tree
        // stays alive as long as the level is in use.
        level = std::shared_ptr<const DockMenu>(menu, &parent->submenu);
    }
    DockMenuModel model(level, false);
    if (c.highlight)
        model.setHighlighted(model.rows()[static_cast<std::size_t>(*c.highlight)].id);
    const ui::View view = DockMenuContent::panel(model, c.scheme, DockMenuContent::eventsOn(model));
    const Size fitted = ui::sizeThatFits(view, ui::Proposal{});
    // Rounded up so that a fractional size still fits: 200.3 would become 201, where rounding to
    // nearest would cut off the edge.
    const Size size{std::ceil(fitted.width), std::ceil(fitted.height)};
    EXPECT_GE(size.width, DockMenuContent::rowMinimumWidth + 2 * DockMenuContent::inset);

    // Every row has the same width, at least the minimum, and at least 26 points high.
    ui::Inspector inspector(view, size);
    // Empty until the first real row has been measured. After that each row is compared with the
    // one before it, which makes all of them equal.
    std::optional<double> width;
    for (const auto& row : model.rows()) {
        if (row.isSeparator())
            continue;
        const Rect frame = inspector.frame(inspector.get(ui::TestId{DockMenuContent::rowTestId(row.id)}));
        // The 0.01 absorbs rounding in the layout arithmetic, not a real difference in height.
        EXPECT_GE(frame.height(), DockMenuContent::rowMinimumHeight - 0.01) << row.item->title;
        if (width) {
            EXPECT_DOUBLE_EQ(frame.width(), *width) << row.item->title;
        }
        width = frame.width();
    }

    const std::string folder = HARBEX_PNG_DIR;
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(ui::writePng(view, size, 2, folder + "/DockMenu-" + c.name + ".png"));
}

INSTANTIATE_TEST_SUITE_P(
    Menus, DockMenuRenderTests,
    ::testing::Values(
        RenderCase{"app", [] { return DockMenus::appMenu(runningNotes(), context()); }, "", 4},
        RenderCase{"appOptions", [] { return DockMenus::appMenu(runningNotes(), context()); }, "Options", std::nullopt},
        RenderCase{"appOptionsLocked", [] { return DockMenus::appMenu(runningNotes(), context(true)); }, "Options", 1},
        RenderCase{"keepInProfile", [] { return DockMenus::appMenu(runningNotes(), context()); },
                   "Options/Keep in Profile", std::nullopt},
        RenderCase{"folder",
                   [] {
                       return DockMenus::folderMenu(FolderMenuFacts{.id = "folder:1", .path = "/Users/me/Downloads"},
                                                    context());
                   },
                   "", std::nullopt},
        RenderCase{"folderSort",
                   [] {
                       return DockMenus::folderMenu(FolderMenuFacts{.id = "folder:1", .path = "/Users/me/Downloads"},
                                                    context());
                   },
                   "Sort By", 2},
        RenderCase{"widget",
                   [] { return DockMenus::widgetMenu(WidgetMenuFacts{.id = "w", .kind = "clock"}, context()); }, "",
                   std::nullopt},
        RenderCase{"separator", [] { return DockMenus::separatorMenu("separator:1", context()); }, "", std::nullopt},
        RenderCase{"launcher", [] { return DockMenus::launcherMenu(true, runningNotes().profiles, context()); }, "",
                   std::nullopt},
        RenderCase{"bar", [] { return DockMenus::barMenu(BarMenuFacts{.plainPosition = "bottom"}, context()); }, "", 0},
        RenderCase{"barPositionsDark",
                   [] { return DockMenus::barMenu(BarMenuFacts{.plainPosition = "bottom"}, context()); },
                   "Position on Screen", 0, ui::ColorScheme::dark}),
    [](const ::testing::TestParamInfo<RenderCase>& info) { return std::string(info.param.name); });

// A profile's dot keeps its own colour in a row drawn in the row's ink: the middle of
// each dot is the profile's colour, never the text's black.
TEST(DockMenuProfileDots, AreDrawnInTheProfilesColour) {
    auto menu = std::make_shared<const DockMenu>(DockMenus::appMenu(runningNotes(), context()));
    const DockMenuItem* parent = DockMenus::find(*menu, "Options/Keep in Profile");
    ASSERT_TRUE(parent);
    DockMenuModel model(std::shared_ptr<const DockMenu>(menu, &parent->submenu), false);
    const ui::View view = DockMenuContent::panel(model, ui::ColorScheme::light, DockMenuContent::eventsOn(model));
    const Size fitted = ui::sizeThatFits(view, ui::Proposal{});
    const Size size{std::ceil(fitted.width), std::ceil(fitted.height)};
    ui::Inspector inspector(view, size);
    std::vector<Rect> dots;
    ui::visit(inspector.scene().layout(), [&](const ui::LayoutNode& node) {
        if (node.node && node.node->testIdentity == "dockMenu.profileDot")
            dots.push_back(node.frame);
        return true;
    });
    // Must stop the test on a mismatch, because the loop below indexes expected by dot and a third
    // dot would read past its end.
    ASSERT_EQ(dots.size(), 2u);
    // At scale 1 a layout point is one pixel, which lets the dots' frames serve directly as pixel
    // coordinates below.
    const QImage image = ui::renderToImage(view, size, 1);
    const std::vector<QColor> expected{QColor(0x0A, 0x84, 0xFF), QColor(0xFF, 0x9F, 0x0A)};
    for (std::size_t i = 0; i < dots.size(); ++i) {
        const Rect frame = dots[i];
        // Below the middle, where the gradient has come close to the profile's own colour.
        const QColor seen = image.pixelColor(int(frame.midX()), int(frame.midY() + frame.height() / 4));
        // The tolerance leaves room for the gradient but still tells the colours apart. The first
        // dot's blue is 255, so a sample needs at least 215 and black fails; the two reds, 10 and
        // 255, cannot be confused either.
        EXPECT_NEAR(seen.red(), expected[i].red(), 40) << i;
        EXPECT_NEAR(seen.green(), expected[i].green(), 40) << i;
        EXPECT_NEAR(seen.blue(), expected[i].blue(), 40) << i;
    }
}
