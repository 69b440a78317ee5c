#include "App/Dock/DesktopAppearance.h"
#include "App/Dock/Support/BareDockShell.h"
#include "DemoAppsWorld.h"
#include "Dock/Views/DockRootView.h"
#include "Dock/Views/Panel/DockPanelHost.h"
#include "Look/DockAppearance.h"
#include "Look/SystemAppearance.h"
#include "Support/TemporaryFolder.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Scene.h"
#include "UI/Qt/Snapshot.h"

#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QEvent>
#include <QPalette>

#include <gtest/gtest.h>

namespace harbex::testing {

namespace {

QPalette paletteWithWindow(const QColor& window) {
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, window);
    return palette;
}

} // namespace

TEST(DesktopAppearanceTests, APaletteIsDarkWhenItsWindowIsDarkerThanMiddleGrey) {
    const struct {
        QColor window;
        bool dark;
    } cases[] = {
        {QColor(0xEC, 0xEC, 0xEC), false}, // a light desktop's window
        {QColor(0x32, 0x32, 0x32), true},  // a dark one's
        {QColor(0x80, 0x80, 0x80), false}, // just above half
        {QColor(0x7F, 0x7F, 0x7F), true},  // just below
        {QColor(0x20, 0x30, 0x60), true},  // a dark blue theme
        {QColor(0xFF, 0xF0, 0xC0), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopAppearance::isDark(paletteWithWindow(c.window)), c.dark) << c.window.name().toStdString();
}

TEST(DesktopAppearanceTests, OnlyDarkOrLightOverrideTheDesktop) {
    const struct {
        const char* value;
        std::optional<bool> dark;
    } cases[] = {{"dark", true}, {"light", false}, {"", std::nullopt}, {"Dark", std::nullopt}, {"auto", std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(DesktopAppearance::override(c.value), c.dark) << c.value;

    // The override wins over the palette both ways.
    const QPalette before = QApplication::palette();
    QApplication::setPalette(paletteWithWindow(QColor(0x20, 0x20, 0x20)));
    {
        ScopedEnvironment light{"HARBEX_APPEARANCE", std::string("light")};
        EXPECT_FALSE(DesktopAppearance::desktopIsDark());
    }
    {
        ScopedEnvironment unset{"HARBEX_APPEARANCE", std::nullopt};
        EXPECT_TRUE(DesktopAppearance::desktopIsDark());
    }
    QApplication::setPalette(paletteWithWindow(QColor(0xF0, 0xF0, 0xF0)));
    {
        ScopedEnvironment dark{"HARBEX_APPEARANCE", std::string("dark")};
        EXPECT_TRUE(DesktopAppearance::desktopIsDark());
    }
    QApplication::setPalette(before);
}

// The dock's glass and the tints that follow the system read the desktop's
// look when the dock starts, and follow it 0.1 s after the desktop changes.
class DesktopAppearanceDockTests : public DemoAppsWorld {
protected:
    void SetUp() override {
        DemoAppsWorld::SetUp();
        palette = QApplication::palette();
        QApplication::setPalette(paletteWithWindow(QColor(0xEC, 0xEC, 0xEC)));
    }
    void TearDown() override {
        host.reset();
        QApplication::setPalette(palette);
        SystemAppearance::current().isDark = false;
        DockModelWorld::TearDown();
    }
    QPalette palette;
    ScopedEnvironment noOverride{"HARBEX_APPEARANCE", std::nullopt};
    BareDockShell shell;
    std::unique_ptr<AppDock> host;
};

TEST_F(DesktopAppearanceDockTests, TheGlassFollowsTheDesktopBetweenLightAndDark) {
    // A frosted bar with the tint that follows the appearance.
    UserDefaults::standard()->set("dockMaterial", std::string("frosted"));
    UserDefaults::standard()->set("frostTint", std::string("auto"));
    QApplication::setPalette(paletteWithWindow(QColor(0x2A, 0x2A, 0x2A)));
    host = std::make_unique<AppDock>(*workspace, DockModelServices::standard(), shell, false);
    settle();
    EXPECT_TRUE(SystemAppearance::current().isDark) << "a dark desktop at start";
    EXPECT_TRUE(host->state().glass.get().dark);
    EXPECT_TRUE(DockAppearance::shared().glass.get().dark);
    ASSERT_TRUE(host->state().glass.get().color);
    EXPECT_EQ(*host->state().glass.get().color, Color::black) << "\"auto\" is black in dark mode";
    {
        const DockRootInputs in = host->rootInputs();
        ASSERT_TRUE(ui::writePng(DockRootView(in), in.geo.size, 1, artifact("DockOnADarkDesktop.png")));
    }

    // The desktop turns light: the appearance follows at once, the glass 0.1 s later.
    QApplication::setPalette(paletteWithWindow(QColor(0xF2, 0xF2, 0xF2)));
    EXPECT_FALSE(SystemAppearance::current().isDark);
    settle(0.05);
    EXPECT_TRUE(host->state().glass.get().dark) << "not yet";
    settle(0.06);
    EXPECT_FALSE(host->state().glass.get().dark);
    EXPECT_FALSE(DockAppearance::shared().glass.get().dark);
    ASSERT_TRUE(host->state().glass.get().color);
    EXPECT_EQ(*host->state().glass.get().color, Color::white) << "\"auto\" is white in light mode";
    {
        const DockRootInputs in = host->rootInputs();
        ASSERT_TRUE(ui::writePng(DockRootView(in), in.geo.size, 1, artifact("DockOnALightDesktop.png")));
    }

    // A palette event that leaves the look as it was changes nothing.
    const DockGlassStyle before = host->state().glass.get();
    QApplication::setPalette(paletteWithWindow(QColor(0xE0, 0xE0, 0xE0)));
    settle(0.2);
    EXPECT_EQ(host->state().glass.get(), before);

    // The override turns it dark, read at the next theme change a window gets.
    ScopedEnvironment dark{"HARBEX_APPEARANCE", std::string("dark")};
    EXPECT_FALSE(SystemAppearance::current().isDark);
    QEvent themeChange(QEvent::ThemeChange);
    QCoreApplication::sendEvent(&host->panel(), &themeChange);
    EXPECT_TRUE(SystemAppearance::current().isDark);
    settle(0.2);
    EXPECT_TRUE(host->state().glass.get().dark);
}

// Not only the bar: every window's content (the settings window, menus,
// popovers, the launcher) starts in the desktop's scheme, and a change of the
// desktop draws them all again.
TEST_F(DesktopAppearanceDockTests, EveryWindowFollowsTheDesktopsScheme) {
    QApplication::setPalette(paletteWithWindow(QColor(0x2A, 0x2A, 0x2A)));
    int builds = 0;
    ui::Scene window(
        [&] {
            ++builds;
            return ui::View(ui::Text("Settings").testId("probe"));
        },
        Size{200, 100});
    {
        DesktopAppearance appearance([] {});
        EXPECT_EQ(ui::appearanceScheme(), ui::ColorScheme::dark) << "a dark desktop at start";
        ui::Inspector dark(window);
        EXPECT_EQ(dark.node(dark.get(ui::TestId{"probe"})).environment.scheme, ui::ColorScheme::dark);

        const int before = builds;
        QApplication::setPalette(paletteWithWindow(QColor(0xF2, 0xF2, 0xF2)));
        EXPECT_EQ(ui::appearanceScheme(), ui::ColorScheme::light);
        ui::Inspector light(window);
        EXPECT_EQ(light.node(light.get(ui::TestId{"probe"})).environment.scheme, ui::ColorScheme::light);
        EXPECT_GT(builds, before) << "the window was drawn again";

        ScopedEnvironment forced{"HARBEX_APPEARANCE", std::string("dark")};
        appearance.refresh();
        EXPECT_EQ(ui::appearanceScheme(), ui::ColorScheme::dark) << "the override decides for the windows too";
    }
    EXPECT_EQ(ui::appearanceScheme(), ui::ColorScheme::light);
}

} // namespace harbex::testing
