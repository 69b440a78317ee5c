/*
 * Builds the Dock and Tilegrove settings pages, the colour panel and the profile editor against a
 * prepared dock model, then checks what they show and what they write. Most page tests put a view
 * into an Inspector or Scene, find texts and test ids, tap them and read the user defaults or the
 * profile store back. The editor tests also drive the shared ProfileEditor and its window, which
 * need the model that SetUp hands over. Some tests write PNG snapshots besides. Defaults do not
 * rebuild a scene by themselves here, so tests ask for the rebuild or post the notification that
 * leads to it.
 */
#include "Dock/Model/DockModelTestWorld.h"
#include "Dock/System/DockOverlapGuard.h"
#include "Foundation/FileSystem.h"
#include "Foundation/MainQueue.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "Platform/PlatformWorld.h"
#include "Platform/PreferencesDomains.h"
#include "Settings/Dock/Views/ColorPanelBridge.h"
#include "Settings/Dock/Views/DockColorChoice.h"
#include "Settings/Dock/Views/DockOrderSectionView.h"
#include "Settings/Dock/Views/DockSettingsView.h"
#include "Settings/Dock/Views/PercentSlider.h"
#include "Settings/Dock/Views/ProfileEditorController.h"
#include "Settings/Dock/Views/ProfileEditorView.h"
#include "Settings/Dock/Views/TilegroveSettingsView.h"
#include "Settings/Window/SettingsSections.h"
#include "UI/Qt/Host.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/Render.h"
#include "UI/Qt/Scene.h"
#include "UI/Qt/Snapshot.h"
#include "UI/Qt/Windows.h"
#include "UI/Services.h"

#include <QAccessible>
#include <QApplication>
#include <QPainter>

#include <gtest/gtest.h>

namespace harbex::testing {
namespace {

const std::string pngDir = HARBEX_PNG_DIR;

class DockSettingsViewsTest : public DockModelWorld {
protected:
    void SetUp() override {
        DockModelWorld::SetUp();
        // The folder must exist before a test writes a snapshot into it.
        EXPECT_TRUE(FileSystem::createDirectories(pngDir));
        makeApp("Mail");
        makeApp("Notes");
        makeApp("Maps");
        // The entries are in place before start(), and the editor gets its model last, once the
        // world is running. Tests count on Mail and Notes being pinned; Maps is made as an app but
        // not pinned.
        setEntries({DockProfile::finderPath(), app("Mail"), app("Notes"), "item:trash"});
        start();
        ProfileEditor::setModel(model.get());
    }
    void TearDown() override {
        // The editor goes first because it was given a bare pointer to the model, which must still
        // be there while an open editor is dropped. The opened or closed state of the sections is
        // shared as well, so it is cleared to keep one test from opening sliders in the next.
        ProfileEditor::resetForTesting();
        SettingsSections::shared().forget();
        DockModelWorld::TearDown();
    }
    ui::View page(ui::View content) {
        using namespace ui;
        // The content is held at 640 wide, the width most scenes here use, over the window's
        // background colour so that snapshots are not transparent.
        return ZStack(Alignment::top, {Rectangle().fill(Paint(Style::windowBackground)), content.frameWidth(640)});
    }
    void render(const ui::View& view, Size size, const std::string& name) {
        // A failed ASSERT leaves this helper only; the calling test goes on and is still marked as
        // failed.
        ASSERT_TRUE(ui::writePng(view, size, 2, pngDir + "/" + name));
    }
};

TEST_F(DockSettingsViewsTest, TheDockPageShowsAFreshInstallation) {
    // Opens the size slider beforehand, so that its percentage is on the page to be found.
    SettingsSections::shared().set("slider.dock.size", true);
    const ui::View view = page(DockSettingsView({}));
    ui::Inspector inspector(view, Size{640, 1900});
    EXPECT_TRUE(inspector.find("50%"));
    EXPECT_TRUE(inspector.find("1.5 pt"));
    EXPECT_TRUE(inspector.find("Mirror macOS Dock"));
    EXPECT_TRUE(inspector.find(
        "Harbex takes over: the macOS Dock is hidden while Harbex runs. Your own Dock settings come back when "
        "you switch modes or quit Harbex."));
    EXPECT_TRUE(inspector.find(ui::TestId{"dock.fineTune"}));
    render(view, Size{640, 1900}, "settings-dock-page.png");
}

TEST_F(DockSettingsViewsTest, WidgetsOnlyDropsTheMirrorRowsAndAddsTheHint) {
    defaults->set("dockMode", std::string("widgetsOnly"));
    ui::Inspector inspector(page(DockSettingsView({})), Size{640, 1900});
    EXPECT_FALSE(inspector.find("Mirror macOS Dock"));
    EXPECT_TRUE(inspector.find("In Widgets Only mode, keep the system Dock and place Harbex on a different edge."));
}

// On the desktop there is no macOS Dock: the modes say what they do there and
// nothing offers to mirror one.
TEST_F(DockSettingsViewsTest, OnTheDesktopTheModesSayWhatTheyDoWithoutAMacDock) {
    // The platform kind is global, so it is put back to demo after the loop. The checks inside are
    // EXPECTs, which do not leave the test, so a failed one still reaches that line.
    PlatformWorld::setCurrentForTesting(PlatformWorld::Kind::desktop);
    for (const char* stored : {"replace", "alongside"}) {
        SCOPED_TRACE(stored);
        defaults->set("dockMode", std::string(stored));
        ui::Inspector inspector(page(DockSettingsView({})), Size{640, 1900});
        EXPECT_FALSE(inspector.find("Mirror macOS Dock"));
        EXPECT_TRUE(inspector.find(
            "A full dock with apps, profiles, widgets and Trash. The desktop's own panels stay as they are."));
    }
    PlatformWorld::setCurrentForTesting(PlatformWorld::Kind::demo);
}

TEST_F(DockSettingsViewsTest, AccessibilityGrantedWhileThePageIsOpenShowsOnTheNextActivation) {
    bool trusted = false;
    DockPageServices services;
    // The service reads the local by reference, so the test can grant the permission later without
    // building a new page description. The page must hold on to the first answer through a plain
    // rebuild and ask again only when the application becomes active.
    services.accessibilityTrusted = [&] { return trusted; };
    ui::Scene scene([&] { return page(DockSettingsView(services)); }, Size{640, 1900});
    ui::Inspector inspector(scene);
    const std::string needs = "App-Specific Context Menu Actions needs Accessibility (Settings \u203A Permissions) to "
                              "read running apps' commands.";
    const std::string shows =
        "App-Specific Context Menu Actions shows running apps' own commands in their Dock right-click menu, like "
        "New Window or New Tab.";
    EXPECT_TRUE(inspector.find(needs));

    trusted = true;
    scene.invalidate();
    EXPECT_TRUE(inspector.find(needs)) << "a rebuild alone keeps what the page read";
    NotificationCenter::shared().post("NSApplicationDidBecomeActiveNotification");
    EXPECT_TRUE(inspector.find(shows));
    EXPECT_FALSE(inspector.find(needs));
}

// The settings window rebuilds its page when a default changes, one turn of the
// main queue later and outside any animation; the page is built the same way here.
TEST_F(DockSettingsViewsTest, TheHoverOptionsGrowAndShrinkSoTheRowsBelowGlide) {
    using ui::TestId;
    defaults->set("hoverEffect", std::string("highlight"));
    ui::Scene scene([&] { return page(DockSettingsView({})); }, Size{640, 1900});
    ui::Inspector inspector(scene);
    // The subscription is declared after the scene and therefore destroyed before it, which
    // matters because its callback refers to the scene. Delivery on the main queue means that a
    // changed default does nothing visible until settleQueue runs.
    const Subscription rebuilds = NotificationCenter::shared().observe(
        UserDefaults::didChangeNotification, [&](const Notification&) { scene.invalidate(); },
        NotificationCenter::Delivery::mainQueue);
    // Runs the main queue and the rebuilds it asks for until both are quiet.
    const auto settleQueue = [&] {
        // Each turn builds first and runs tasks second, since a task may invalidate the scene
        // again. It is quiet only when no task ran and no update is wanted. The limit of ten turns
        // ends the loop if they keep waking each other. No animation time passes here; only the
        // inspector moves the clock.
        for (int turn = 0; turn < 10; ++turn) {
            scene.update();
            if (MainQueue::shared().runDueTasks() == 0 && !scene.needsUpdate())
                return;
        }
    };
    const auto blockHeight = [&] { return inspector.frame(inspector.get(TestId{"dock.hoverOptions"})).height(); };
    const auto rowBelow = [&] { return inspector.frame(inspector.get(TestId{"dock.separatorThickness"})).minY(); };
    // Measures a fresh copy of the options outside the scene, so the result is the final height
    // for the current defaults even while the block on the page is still animating.
    const auto naturalHeight = [&] {
        return ui::sizeThatFits(ui::VStack(ui::Alignment::leading, 0, {HoverOptionsView()}), ui::Proposal{}).height;
    };

    settleQueue();
    EXPECT_FALSE(scene.isAnimating()) << "the first appearance shows the options at full height at once";
    EXPECT_NEAR(blockHeight(), naturalHeight(), 0.5);

    // One change of a default: the text that must appear, whether the block gets taller, and a
    // snapshot name, or null for no picture.
    struct Step {
        const char* key;
        const char* value;
        const char* shows;
        bool grows;
        const char* png;
    };
    // The order matters, as each step starts from the defaults the one before it left: magnify,
    // then a custom size, then back to the system's size, then back to highlight where the test
    // began. That covers two growing and two shrinking changes.
    for (const Step& step :
         {Step{"hoverEffect", "magnify", "Magnification", true, "settings-dock-hover-growing.png"},
          Step{"magnificationSource", "custom", "Magnified size", true, nullptr},
          Step{"magnificationSource", "system", "Magnification", false, "settings-dock-hover-shrinking.png"},
          Step{"hoverEffect", "highlight", "Hovered icon size", false, nullptr}}) {
        SCOPED_TRACE(std::string(step.key) + " = " + step.value);
        // Both are read before the default changes, since they are the start that the movement is
        // measured from.
        const double fromY = rowBelow(), fromHeight = blockHeight();
        defaults->set(step.key, std::string(step.value));
        settleQueue();
        EXPECT_TRUE(inspector.find(step.shows));
        const double toHeight = naturalHeight();
        // Stops the test if the height did not change as the step expects; the frame checks below
        // would say little without a real distance to cover.
        ASSERT_EQ(toHeight > fromHeight + 1, step.grows) << fromHeight << " -> " << toHeight;
        // Sampled through the 0.22 s ease: every frame between the last and the one before it, never a jump.
        std::vector<double> ys{rowBelow()};
        // Sixteen frames of 1/60 s make about 0.267 s, more than the 0.22 s of the ease, which
        // ends during the fourteenth frame. The last sample is therefore the resting place.
        for (int frame = 0; frame < 16; ++frame) {
            inspector.advance(1.0 / 60);
            ys.push_back(rowBelow());
            // The seventh frame is at 7/60 s, about 0.117 s, so the picture catches the rows
            // roughly halfway. At a scale of 2, 1280 by 700 pixels cover the top 640 by 350
            // points.
            if (frame == 6 && step.png) {
                QImage image(1280, 700, QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::transparent);
                QPainter painter(&image);
                painter.scale(2, 2);
                ui::paint(painter, scene.presentation());
                painter.end();
                EXPECT_TRUE(image.save(QString::fromStdString(pngDir + "/" + step.png)));
            }
        }
        const double toY = ys.back();
        EXPECT_NEAR(toY - fromY, toHeight - fromHeight, 0.5) << "the rows below end where the new height puts them";
        EXPECT_NEAR(ys.front(), fromY, 0.5) << "nothing jumps when the options change";
        int between = 0;
        for (std::size_t i = 1; i < ys.size(); ++i) {
            EXPECT_TRUE(step.grows ? ys[i] >= ys[i - 1] - 0.01 : ys[i] <= ys[i - 1] + 0.01) << "frame " << i;
            // Counts samples more than one point away from both ends. A jump would give none, even
            // though it would pass the check for direction above.
            if (std::min(fromY, toY) + 1 < ys[i] && ys[i] < std::max(fromY, toY) - 1)
                ++between;
        }
        EXPECT_GE(between, 5) << "the rows below pass through the frames in between";
        EXPECT_FALSE(scene.isAnimating());
        EXPECT_NEAR(blockHeight(), toHeight, 0.5);
    }

    // Opening the slider inside the options grows the block as well: nothing stays cut off.
    const double closedY = rowBelow();
    inspector.tap(inspector.get("Hovered icon size"));
    // Queue and inspector are settled in turns, so that work one of them leaves for the other is
    // picked up on the next pass.
    for (int turn = 0; turn < 3; ++turn) {
        settleQueue();
        inspector.settle();
    }
    const Rect slider = inspector.frame(inspector.get(TestId{"reveal.slider.dock.highlight"}));
    EXPECT_GT(slider.height(), 16);
    // The slider's lower edge must meet the block's lower edge, and the row below must have moved
    // by exactly the slider's height. A block that kept its old height would fail both.
    EXPECT_NEAR(slider.maxY(), inspector.frame(inspector.get(TestId{"dock.hoverOptions"})).maxY(), 0.5);
    EXPECT_NEAR(rowBelow() - closedY, slider.height(), 0.5);
}

TEST_F(DockSettingsViewsTest, LiquidGlassFollowsTheSystemTintUntilTheUserTakesItOver) {
    const auto systemTint = [](double amount) {
        // Writes through a temporary object on the same folder, so the new tint arrives as a
        // stored preference and not through a call on the shared object.
        PreferencesDomains(PreferencesDomains::shared().folder())
            .setValue(".GlobalPreferences", "NSGlassTintAmount", PlistValue(amount));
    };
    defaults->set("dockMaterial", std::string("liquid"));
    SettingsSections::shared().set("slider.liquid.tint", true);
    systemTint(0.3);
    ui::Scene scene([&] { return page(DockBackgroundSection()); }, Size{640, 600});
    ui::Inspector inspector(scene);
    EXPECT_TRUE(inspector.find("30%"));

    systemTint(0.6);
    NotificationCenter::shared().post("NSApplicationDidBecomeActiveNotification");
    EXPECT_TRUE(inspector.find("60%")) << "read again on coming back";

    // Leaving the system tint copies the value in force, 0.6, into glassTint, so the look does not
    // jump at the moment of switching. From then on the system value is ignored, as the change to
    // 0.1 shows.
    inspector.tap(inspector.get(ui::TestId{"dock.matchSystem"}));
    EXPECT_EQ(defaults->string("glassMode"), "custom");
    EXPECT_DOUBLE_EQ(defaults->doubleValue("glassTint"), 0.6) << "the slider keeps its place";
    systemTint(0.1);
    NotificationCenter::shared().post("NSApplicationDidBecomeActiveNotification");
    EXPECT_TRUE(inspector.find("60%")) << "a custom tint no longer follows the system";
}

TEST_F(DockSettingsViewsTest, TheTintMenuListsSwatchesAndKeepsAnUnofferedProfileColourVisible) {
    // The two strings are the defaults keys for the choice and for its custom colour. The last
    // value decides whether None is offered: the list for frost has it, the one for solid does
    // not.
    const DockColorChoice frost{"frostTint", "frostCustomColor", true};
    const auto names = [](const std::vector<std::vector<DockColorChoice::Choice>>& sections) {
        std::vector<std::string> titles;
        for (const auto& section : sections) {
            // Puts a dash between sections, so that one flat list checks the grouping as well as
            // the order.
            if (!titles.empty())
                titles.push_back("-");
            for (const auto& choice : section) {
                titles.push_back(choice.name);
                EXPECT_TRUE(choice.image && !choice.image->bytes.empty()) << choice.name << " has its swatch";
            }
        }
        return titles;
    };
    defaults->set("frostTint", std::string("mint"));
    // Mint is listed behind the regular swatches only because it is the stored frostTint. The
    // solid picker below reads its own key and so has no Mint, although frostTint still holds it.
    EXPECT_EQ(names(frost.picker()),
              (std::vector<std::string>{"White", "Black", "Blue", "Purple", "Pink", "Red", "Orange", "Yellow", "Green",
                                        "Teal", "Graphite", "Mint", "-", "Automatic", "None", "Accent Color",
                                        "Profile Color", "-", "Other\u2026"}));
    const auto solid = names(DockColorChoice{"solidColor", "solidCustomColor", false}.picker());
    EXPECT_EQ(std::count(solid.begin(), solid.end(), "None"), 0);
    EXPECT_EQ(std::count(solid.begin(), solid.end(), "Mint"), 0) << "only the stored choice brings its colour";

    ui::Scene scene([&] { return page(frost.body().padding(20)); }, Size{640, 420});
    ui::Inspector inspector(scene);
    EXPECT_TRUE(inspector.find("Mint"));
    EXPECT_FALSE(inspector.find(ui::TestId{"dock.tint.menu"}));
    inspector.tap(inspector.get(ui::TestId{"dock.tint"}));
    ASSERT_TRUE(inspector.find(ui::TestId{"dock.tint.menu"}));
    {
        // Twice the 640 by 420 points of the scene, matching the painter's scale.
        QImage image(1280, 840, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.scale(2, 2);
        ui::paint(painter, scene.layout());
        painter.end();
        EXPECT_TRUE(image.save(QString::fromStdString(pngDir + "/settings-dock-tint-menu.png")));
    }
    inspector.tap(inspector.get(ui::TestId{"dock.tint.teal"}));
    EXPECT_EQ(defaults->string("frostTint"), "teal") << "a tap on a row chooses it";
    EXPECT_FALSE(inspector.find(ui::TestId{"dock.tint.menu"})) << "and closes the list";
    inspector.tap(inspector.get(ui::TestId{"dock.tint"}));
    ASSERT_TRUE(inspector.find(ui::TestId{"dock.tint.menu"}));
    inspector.tap(inspector.get(ui::TestId{"dock.tint"}));
    EXPECT_FALSE(inspector.find(ui::TestId{"dock.tint.menu"})) << "the button closes it again";
}

TEST_F(DockSettingsViewsTest, OtherOpensTheColourPanelAndEveryPickStoresTheColour) {
    int shown = 0;
    // Counts the requests in place of opening a panel. The lambda refers to a local of this test,
    // so the shared bridge must not keep it, which is why the bridge is reset at the end.
    ColorPanelBridge::shared().show = [&] { ++shown; };
    const DockColorChoice solid{"solidColor", "solidCustomColor", false};
    defaults->set("solidColor", std::string("red"));
    defaults->set("solidCustomColor", std::string("nonsense"));
    // The stored custom colour does not parse, so choosing custom only opens the panel and leaves
    // red selected. Storing custom right away would select a colour that does not exist. The first
    // pick writes both the colour and the selection.
    solid.choose("custom");
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(defaults->string("solidColor"), "red") << "no colour yet: the selection waits for a pick";
    EXPECT_EQ(ColorPanelBridge::shared().color.get().hexString(), Color::indigo.hexString()) << "starts at indigo";

    ui::Inspector panel(ColorPanelView(ColorPanelBridge::shared()), Size{400, 300});
    panel.tap(panel.get(ui::TestId{"colorPanel.#FF0000"}));
    EXPECT_EQ(defaults->string("solidCustomColor"), "#FF0000");
    EXPECT_EQ(defaults->string("solidColor"), "custom");

    // A second row opening the panel takes the picks over; the first hears no more.
    defaults->set("frostTint", std::string("auto"));
    defaults->set("frostCustomColor", std::string("#336699"));
    DockColorChoice{"frostTint", "frostCustomColor", true}.choose("custom");
    EXPECT_EQ(defaults->string("frostTint"), "custom") << "a parsing custom colour is chosen at once";
    EXPECT_EQ(ColorPanelBridge::shared().color.get().hexString(), "#336699");
    // Reports a pick directly, as a tap in the panel would. Only the frost key may change, since
    // choose replaced the earlier receiver.
    ColorPanelBridge::shared().changed(Color::rgb255(0x12, 0x34, 0x56));
    EXPECT_EQ(defaults->string("frostCustomColor"), "#123456");
    EXPECT_EQ(defaults->string("solidCustomColor"), "#FF0000");
    render(ColorPanelView(ColorPanelBridge::shared()),
           ui::sizeThatFits(ColorPanelView(ColorPanelBridge::shared()), ui::Proposal{}), "settings-color-panel.png");
    ColorPanelBridge::resetForTesting();
}

TEST_F(DockSettingsViewsTest, AModeThatWouldCoverTheMacDockAsksFirst) {
    std::vector<std::string> asked;
    std::optional<int> answer;
    // Replies at once with whatever answer holds at that moment. An empty answer stands for
    // cancelling and 0 for the first button.
    const DockOverlapGuard::Ask ask = [&](const DockOverlapGuard::Question& q,
                                          std::function<void(std::optional<int>)> reply) {
        asked.push_back(q.messageText);
        reply(answer);
    };
    defaults->set("dockPlacement", std::string("bottom"));
    setGuardedMode("alongside", ask);
    EXPECT_EQ(asked.size(), 1u);
    // The key may not have been written yet, and a missing mode counts as replace.
    EXPECT_EQ(defaults->string("dockMode").value_or("replace"), "replace") << "cancelled: nothing written";
    EXPECT_EQ(defaults->string("dockPlacement"), "bottom");

    // Accepting moves Harbex from the bottom edge to the top and then stores the mode, so both
    // values change together. The unknown mode further down must leave the stored one alone.
    answer = 0;
    setGuardedMode("alongside", ask);
    EXPECT_EQ(defaults->string("dockPlacement"), "top");
    EXPECT_EQ(defaults->string("dockMode"), "alongside");

    setGuardedMode("nonsense", ask);
    EXPECT_EQ(defaults->string("dockMode"), "alongside");
}

TEST_F(DockSettingsViewsTest, TheGlassTrackMapsThePointerIntoItsRange) {
    // The track keeps 11 points free at both ends, so in a width of 170 the value runs from x = 11
    // to x = 159. Pointers beyond that are clamped to the range. The middle gives (85 - 11) / 148
    // = 0.5.
    EXPECT_EQ(glassTrackValue(11, 170, 0.2, 1), 0.2);
    EXPECT_EQ(glassTrackValue(159, 170, 0.2, 1), 1);
    EXPECT_EQ(glassTrackValue(-40, 170, 0.2, 1), 0.2);
    EXPECT_EQ(glassTrackValue(400, 170, 0.2, 1), 1);
    EXPECT_NEAR(glassTrackValue(85, 170, 0, 1), 0.5, 1e-9);
}

// A screen reader walks the Dock page: the size row's slider reads its value as a percentage and
// steps a twentieth of its range; switches read their titles and states.
TEST_F(DockSettingsViewsTest, ScreenReadersReadAndMoveTheSizeSlider) {
    SettingsSections::shared().set("slider.dock.size", true);
    // The accessibility tree needs a real widget, so this test uses a Host in place of an
    // Inspector, and Qt's events have to run before the tree is read.
    ui::Host host([this] { return page(DockSettingsView({})); });
    host.resize(640, 1900);
    QApplication::processEvents();
    // Searches depth first and looks at a child before going into it. An empty name matches any
    // element of the role. It is a std::function because the lambda has to call itself by name.
    std::function<QAccessibleInterface*(QAccessibleInterface*, QAccessible::Role, const QString&)> find =
        [&](QAccessibleInterface* parent, QAccessible::Role role, const QString& name) -> QAccessibleInterface* {
        for (int i = 0; i < parent->childCount(); ++i) {
            QAccessibleInterface* child = parent->child(i);
            if (child->role() == role && (name.isEmpty() || child->text(QAccessible::Name) == name))
                return child;
            if (QAccessibleInterface* inner = find(child, role, name))
                return inner;
        }
        return nullptr;
    };
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&host);
    // The search starts from the Size group, so the slider and field found next belong to that row
    // and not to another one on the page.
    QAccessibleInterface* size = find(window, QAccessible::Grouping, "Size");
    ASSERT_NE(size, nullptr);
    QAccessibleInterface* slider = find(size, QAccessible::Slider, {});
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->text(QAccessible::Value), "50 percent");
    QAccessibleInterface* field = find(size, QAccessible::EditableText, "Percent");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(QAccessible::Value), "50");

    slider->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    host.scene().invalidate();
    QApplication::processEvents();
    // The size starts at 76, which reads as 50 percent of a range 104 wide, so the range runs from
    // 24 to 128. One step adds 104 / 20 = 5.2, giving 81.2, and (81.2 - 24) / 104 is 55 percent.
    EXPECT_NEAR(defaults->doubleValue("iconSize"), 76 + 104.0 / 20, 1e-9);
    // The same interface pointer is read again on purpose: a rebuild must keep the element a
    // screen reader is holding.
    EXPECT_EQ(slider->text(QAccessible::Value), "55 percent");

    QAccessibleInterface* mirror = find(window, QAccessible::CheckBox, "Mirror macOS Dock");
    ASSERT_NE(mirror, nullptr);
    // The switch may be in either position; what counts is that the spoken value agrees with its
    // checked state.
    EXPECT_EQ(mirror->text(QAccessible::Value), mirror->state().checked ? "On" : "Off");
}

TEST_F(DockSettingsViewsTest, TheTilegrovePageShowsItsSwitches) {
    int fileIndexRows = 0;
    TilegrovePageServices services;
    // The counter shows how often the page asks for the row. Building the page asks once, and
    // inspecting it must not ask again.
    services.fileIndexStatus = [&] {
        ++fileIndexRows;
        return ui::Text("Indexed 12,408 files");
    };
    const ui::View view = page(TilegroveSettingsView(services));
    ui::Inspector inspector(view, Size{640, 1000});
    EXPECT_TRUE(inspector.find("Show Tilegrove in the Dock"));
    EXPECT_TRUE(inspector.find("Clear History"));
    EXPECT_EQ(fileIndexRows, 1);
    render(view, Size{640, 1000}, "settings-tilegrove-page.png");

    defaults->set("launcherSpotlight", false);
    // Building the view is enough to call the service, so the result can be dropped.
    TilegroveSettingsView(services);
    EXPECT_EQ(fileIndexRows, 1) << "no status row while Search This Computer is off";
}

TEST_F(DockSettingsViewsTest, TheEntryListSelectsAndRemovesRows) {
    DockOrderSectionState state;
    state.section.selected = app("Notes");
    // Each call makes a new view over the same state object, so the selection carries over from
    // one build to the next.
    const auto build = [&] { return page(DockOrderSectionView(state, {}).padding(20)); };
    ui::Inspector inspector(build(), Size{640, 520});
    EXPECT_TRUE(inspector.find("Pinned Apps & Widgets"));
    EXPECT_TRUE(inspector.find("Apps not kept in the Dock"));
    render(build(), Size{640, 520}, "settings-dock-entry-list.png");

    // The result tells whether the key was used. Delete removes the selected row and clears the
    // selection, so the Escape that follows has nothing to do and is passed on.
    EXPECT_TRUE(handleDockOrderKey(state.section, "delete", false, false));
    EXPECT_EQ(entryCount(app("Notes")), 0);
    EXPECT_FALSE(handleDockOrderKey(state.section, "escape", false, false)) << "nothing selected: passed on";
    state.section.selected = app("Mail");
    EXPECT_FALSE(handleDockOrderKey(state.section, "delete", true, false)) << "with a modifier";
    EXPECT_TRUE(handleDockOrderKey(state.section, "escape", false, false));
    EXPECT_FALSE(state.section.selected);
}

// While the layout is locked the entry list says so with the lock and an
// "Unlock" button that unlocks it.
TEST_F(DockSettingsViewsTest, TheLockedEntryListOffersToUnlock) {
    defaults->set("layoutLocked", true);
    DockOrderSectionState state;
    ui::Inspector inspector(page(DockOrderSectionView(state, {}).padding(20)), Size{640, 520});
    EXPECT_TRUE(inspector.find("The layout is locked."));
    inspector.tap(inspector.get(ui::TestId{"layout.unlock"}));
    EXPECT_FALSE(defaults->boolValue("layoutLocked"));
}

TEST_F(DockSettingsViewsTest, TheProfileEditorEditsTheDraftOnly) {
    const DockProfile before = DockProfileStore::shared().active();
    auto draft = ProfileDraft::editing(before);
    bool cancelled = false, closed = false;
    const auto build = [&] {
        // The three actions are cancel, close and window drag; the last stays empty because this
        // test moves no window.
        return ProfileEditorView(draft, *model, {[&] { cancelled = true; }, [&] { closed = true; }, {}})
            .background(ui::Paint(Color::white.opacity(0.0)));
    };
    {
        ui::Inspector inspector(build(), Size{900, 760});
        EXPECT_TRUE(inspector.find(ui::TestId{"profileEditor.apply"}));
        inspector.tap(*inspector.find(ui::TestId{"profileEditor.color.teal"}));
    }
    EXPECT_EQ(draft->state.get().color, ProfileColor::teal);
    EXPECT_EQ(DockProfileStore::shared().active().color, before.color) << "nothing reaches the store before Apply";
    {
        // A new inspector shows the draft as it is after the colour change. Save then applies both
        // edits, the colour and the removed app, and reports through the close action and not
        // through cancel.
        ui::Inspector inspector(build(), Size{900, 760});
        inspector.tap(*inspector.find(ui::TestId{"profileEditor.remove." + app("Mail")}));
        inspector.tap(*inspector.find(ui::TestId{"profileEditor.save"}));
    }
    EXPECT_TRUE(closed);
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(entryCount(app("Mail")), 0);
    EXPECT_EQ(DockProfileStore::shared().active().color, ProfileColor::teal);
    render(ui::ZStack({ui::Rectangle().fill(ui::Paint(Color::fromHex("#DCE3EA").value())), build()}), Size{900, 760},
           "settings-profile-editor.png");
}

TEST_F(DockSettingsViewsTest, TheEditorPanelGrowsInFollowsItsCardAndMovesWithItsSurface) {
    // Counts the visible top-level panels. The checks compare with the count taken at the start,
    // so panels that were already open do not disturb them.
    const auto visiblePanels = [] {
        int count = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            count += w->isVisible() && dynamic_cast<ui::Panel*>(w) != nullptr;
        return count;
    };
    const int before = visiblePanels();
    ProfileEditor::edit(DockProfileStore::shared().active().id);
    auto* editor = ProfileEditor::controller();
    ASSERT_TRUE(editor);
    EXPECT_EQ(visiblePanels(), before + 1);
    EXPECT_DOUBLE_EQ(editor->presence().startScale, 0.94);
    EXPECT_FALSE(editor->presence().shown.get()) << "laid out first, then grown in";
    settle(PopupPresence::presentDelay);
    EXPECT_TRUE(editor->presence().shown.get());

    const Rect frame = editor->frame();
    editor->fit({frame.width() + 0.4, frame.height() - 0.4});
    EXPECT_EQ(editor->frame(), frame) << "within half a point: unchanged";
    editor->fit({frame.width() + 40, frame.height() + 20});
    // Growing by 40 and 20 about the centre moves the origin by -20 and -10. The move by 15 and -5
    // then leaves it at -5 and -15 from where it began.
    EXPECT_EQ(editor->frame(), Rect(frame.minX() - 20, frame.minY() - 10, frame.width() + 40, frame.height() + 20))
        << "about its centre";
    editor->moveBy({15, -5});
    EXPECT_EQ(editor->frame().origin, (Point{frame.minX() - 5, frame.minY() - 15}));

    // The card reports its size when it changes: a wider preview bar widens the panel.
    for (int i = 0; i < 4; ++i)
        editor->draft()->change(std::nullopt, [](ProfileDraft::State& s) {
            // Inserting behind the first entry keeps that one in front, and it needs a list that
            // is not empty. Fresh UUIDs keep the four separators distinct.
            s.entries.insert(s.entries.begin() + 1, "separator:" + UUID::random().uuidString());
        });
    QApplication::processEvents();
    settle(0);
    const Size natural = ui::sizeThatFits(ProfileEditorView(editor->draft(), *model, {}), ui::Proposal{});
    EXPECT_GT(natural.width, frame.width());
    EXPECT_NEAR(editor->frame().width(), natural.width, 1) << "a window is whole points wide";

    // The card's surface is a drag area: a drag on it moves the panel.
    Point moved;
    ProfileEditorActions actions;
    actions.onWindowDrag = [&](Point travel) { moved = travel; };
    ui::Inspector card(ProfileEditorView(editor->draft(), *model, actions), Size{900, 760});
    const auto area = card.get(ui::TestId{"profileEditor.topDragArea"});
    const Rect top = card.frame(area);
    EXPECT_DOUBLE_EQ(top.height(), 16);
    // The handler overwrites moved, so the last report counts. It must hold the whole travel from
    // the middle of the area, 30 and 12, and not just the last leg of 20 and 8.
    card.dragAlong(area, {Point{top.midX() + 10, top.midY() + 4}, Point{top.midX() + 30, top.midY() + 12}});
    EXPECT_EQ(moved, (Point{30, 12}));

    // Escape after Apply takes the applied change back, then the panel animates out.
    editor->draft()->change(std::nullopt, [](ProfileDraft::State& s) { s.name = "Renamed"; });
    ASSERT_TRUE(editor->draft()->apply(*model));
    editor->cancel();
    EXPECT_NE(DockProfileStore::shared().active().name, "Renamed");
    // The controller is gone at once while its window stays visible for the animation, so the
    // editor pointer is not used after cancel.
    EXPECT_EQ(ProfileEditor::controller(), nullptr);
    EXPECT_EQ(visiblePanels(), before + 1) << "still animating out";
    settle(PopupPresence::completionDelay);
    settle(0);
    EXPECT_EQ(visiblePanels(), before);
}

TEST_F(DockSettingsViewsTest, PresentReplacesAnOpenEditorWithoutRevertingAndEditIgnoresUnknownIDs) {
    const auto other = DockProfileStore::shared().add("Play", "gamecontroller.fill", ProfileColor::pink, {});
    ProfileEditor::edit(other.id);
    auto* first = ProfileEditor::controller();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    first->draft()->change(std::nullopt, [](ProfileDraft::State& s) { s.name = "Games"; });
    ASSERT_TRUE(first->draft()->apply(*model));

    ProfileEditor::create();
    ASSERT_TRUE(ProfileEditor::controller());
    EXPECT_NE(ProfileEditor::controller(), first);
    bool found = false;
    // The edited profile is not the active one, so the whole list is searched for the new name.
    for (const auto& p : DockProfileStore::shared().profiles.get())
        found = found || p.name == "Games";
    EXPECT_TRUE(found) << "the first editor's apply stays";

    auto* current = ProfileEditor::controller();
    // A random id matches no profile. The open editor must stay as it is, neither closed nor
    // replaced.
    ProfileEditor::edit(UUID::random());
    EXPECT_EQ(ProfileEditor::controller(), current);
}

// The application's quit frees the dock's model: an editor open then must not outlive it.
TEST_F(DockSettingsViewsTest, TakingTheModelAwayDropsTheOpenEditorAndPresentsNoMore) {
    ProfileEditor::create();
    ASSERT_TRUE(ProfileEditor::controller());
    ProfileEditor::setModel(nullptr);
    EXPECT_FALSE(ProfileEditor::controller());
    // Without a model, create has to return without presenting anything.
    ProfileEditor::create();
    EXPECT_FALSE(ProfileEditor::controller());
}

} // namespace
} // namespace harbex::testing
