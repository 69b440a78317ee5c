#include "App/Dock/Support/BareDockShell.h"
#include "DemoAppsWorld.h"
#include "Dock/Launchpad/RunningIndicatorPreferences.h"
#include "Dock/Model/DockFolderStore.h"
#include "Dock/System/AppQuitter.h"
#include "Dock/Views/Panel/DockPanelHost.h"
#include "Foundation/NotificationCenter.h"
#include "Support/WaitUntil.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Render.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace harbex::testing {

// What each tile shows of its item's state, in the dock's own panel: the hidden
// app's faint tile, the unavailable folder's, the running dots and the nod.
class DockRootInputsSourceTests : public DemoAppsWorld {
protected:
    BareDockShell shell;
    std::unique_ptr<AppDock> host;

    void TearDown() override {
        host.reset();
        RunningIndicatorPreferences::resetSharedForTesting();
        DockModelWorld::TearDown();
    }
    void makeHost() {
        host = std::make_unique<AppDock>(*workspace, DockModelServices::standard(), shell, false);
        settle();
    }
    // The panel as drawn once the dock and its animations have settled.
    ui::Inspector drawn() {
        for (int frame = 0; frame < 20; ++frame) {
            settle(0.05);
            host->panel().scene().update();
            host->panel().scene().advance(0.05);
        }
        return ui::Inspector(host->panel().scene());
    }
    std::optional<DizeDoem> item(const std::string& id) {
        for (const DizeDoem& item : host->model().items.get())
            if (item.id == id)
                return item;
        return std::nullopt;
    }
    bool hasDot(const std::string& id) { return drawn().find(ui::TestId{"dot:" + id}).has_value(); }
    double tileOpacity(const std::string& id) {
        ui::Inspector inspector = drawn();
        return inspector.opacity(inspector.get(ui::TestId{"tile:" + id + ".group"}));
    }
    // A running app pinned to the dock (`pinned`) or running beside it.
    std::string running(const std::string& name, bool pinned) {
        const std::string path = makeApp(name);
        if (pinned) {
            auto entries = this->entries();
            entries.push_back(path);
            setEntries(entries);
        }
        settle();
        apps.push_back(workspace->addSimulatedApplication(path));
        settle(0.5);
        return path;
    }
    std::vector<RunningApplicationRef> apps;
};

// A hidden app's tile is drawn faint only while "dimHiddenApps" is on; shown again it is whole.
TEST_F(DockRootInputsSourceTests, AHiddenAppIsFaintOnlyWhileDimHiddenAppsIsOn) {
    makeHost();
    const std::string editor = running("Editor", false);
    ASSERT_TRUE(item(editor));
    EXPECT_DOUBLE_EQ(tileOpacity(editor), 1);

    struct Case {
        bool dims;
        bool hidden;
        double opacity;
    };
    for (const Case c : {Case{true, true, 0.45}, Case{false, true, 1}, Case{true, false, 1}, Case{true, true, 0.45}}) {
        defaults->set(DockSettings::dimHiddenApps.name, c.dims);
        c.hidden ? workspace->hide(apps.front()) : workspace->unhide(apps.front());
        EXPECT_NEAR(tileOpacity(editor), c.opacity, 0.01) << "dims " << c.dims << ", hidden " << c.hidden;
    }
}

// The tiles' settings are read once a change of the settings, not at every
// rebuild: the Mac Dock's part of them is a file, read again at each look, and
// a magnifying sweep rebuilds the bar at every frame.
TEST_F(DockRootInputsSourceTests, TheTilesSettingsAreReadOnceEachChangeOfTheSettings) {
    makeHost();
    const std::string editor = running("Editor", true);
    ui::Scene& scene = host->panel().scene();
    scene.update();
    const int reads = host->rootInputsSource().tileSettingsReads();
    for (int frame = 0; frame < 10; ++frame) {
        scene.invalidate();
        scene.update();
        (void)host->rootInputs();
    }
    EXPECT_EQ(host->rootInputsSource().tileSettingsReads(), reads);
    ASSERT_TRUE(hasDot(editor));
    defaults->set(DockSettings::showRunningDots.name, false);
    EXPECT_FALSE(hasDot(editor)) << "a change of the settings is read at once";
    EXPECT_LE(host->rootInputsSource().tileSettingsReads(), reads + 2);
    defaults->remove(DockSettings::showRunningDots.name);
}

// The running dot follows "showRunningDots", the per-app "Show Running Indicator" of a pinned
// app (an app running beside the pinned ones always has one) and leaves at once when the dock quits it.
TEST_F(DockRootInputsSourceTests, TheRunningDotFollowsTheSettingTheAppsChoiceAndAQuit) {
    makeHost();
    const std::string pinned = running("Pinned", true);
    const std::string beside = running("Beside", false);
    ASSERT_TRUE(item(pinned) && item(pinned)->isPinned);
    ASSERT_TRUE(item(beside) && !item(beside)->isPinned);
    EXPECT_TRUE(hasDot(pinned));
    EXPECT_TRUE(hasDot(beside));

    defaults->set(DockSettings::showRunningDots.name, false);
    EXPECT_FALSE(hasDot(pinned)) << "no dots at all";
    EXPECT_FALSE(hasDot(beside));
    defaults->set(DockSettings::showRunningDots.name, true);
    EXPECT_TRUE(hasDot(pinned));

    RunningIndicatorPreferences::shared().setShows(false, pinned);
    EXPECT_FALSE(hasDot(pinned)) << "the pinned app's dot is turned off";
    RunningIndicatorPreferences::shared().setShows(false, beside);
    EXPECT_FALSE(hasDot(beside)) << "a running app that is not pinned follows its own choice too";
    RunningIndicatorPreferences::shared().setShows(true, beside);
    RunningIndicatorPreferences::shared().setShows(true, pinned);
    EXPECT_TRUE(hasDot(pinned));

    // Quitting: the tile is still the running app's until it has quit, but its dot is gone.
    AppQuitter::quit(apps.front());
    const DockRootInputs in = host->rootInputs();
    const DockTileState look = in.tileState(*item(pinned));
    EXPECT_TRUE(look.terminating);
    ui::Inspector quitting(DockRootView(in), in.geo.size);
    EXPECT_FALSE(quitting.find(ui::TestId{"dot:" + pinned})) << "the quitting app loses its dot at once";
    EXPECT_TRUE(quitting.find(ui::TestId{"dot:" + beside}));
}

// The hover label built alone, when only the hovered tile changed, is the one the dock's view
// builds from all its inputs: where it stands, what it says and how it looks, and that it is
// not there while something else shows or the bar's look holds it back.
TEST_F(DockRootInputsSourceTests, TheLabelBuiltAloneIsTheOneTheDockBuilds) {
    makeHost();
    (void)running("Editor", true);
    std::string editor; // its slot
    for (const DockSlot& slot : host->feed().bar().slots())
        if (slot.title() == std::optional<std::string>("Editor"))
            editor = slot.id;
    ASSERT_FALSE(editor.empty());
    DockInteractionState& state = host->state();
    DockRootInputsSource& source = host->rootInputsSource();
    struct Shown {
        Rect frame;
        std::uint64_t look = 0;
        bool operator==(const Shown&) const = default;
    };
    const auto shown = [&](const ui::View& label) -> std::optional<Shown> {
        const Size size = state.windowSize.get();
        ui::Inspector inspector(
            ui::ZStack(ui::Alignment::topLeading, {label}).frame(size.width, size.height, ui::Alignment::topLeading),
            size);
        const auto found = inspector.find(ui::TestId{"dock.label"});
        if (!found)
            return std::nullopt;
        return Shown{inspector.frame(*found), ui::drawnLook(inspector.node(*found))};
    };
    struct Case {
        const char* name;
        std::function<void()> change, back;
        bool shows;
    };
    const DockGlassStyle glass = state.glass.get();
    DockGlassStyle darker = glass;
    darker.dark = !glass.dark;
    const Case cases[] = {
        {"over a tile", [] {}, [] {}, true},
        {"a notice shows",
         [&] {
             state.notice.set(DockNotice{UUID(), "Moved to Trash", std::nullopt});
         },
         [&] { state.notice.set(std::nullopt); }, false},
        {"a popup shows", [&] { state.popupVisible.set(true); }, [&] { state.popupVisible.set(false); }, false},
        {"labels held back", [&] { state.labelsAllowed.set(false); }, [&] { state.labelsAllowed.set(true); }, false},
        {"its preview shows",
         [&] {
             state.previewedID.set(editor);
             state.previewIsShowing.set(true);
         },
         [&] {
             state.previewIsShowing.set(false);
             state.previewedID.set(std::nullopt);
         },
         false},
        {"a tile dragged", [&] { host->model().draggingID.set(editor); },
         [&] { host->model().draggingID.set(std::nullopt); }, false},
        {"another glass", [&] { state.glass.set(darker); }, [&] { state.glass.set(glass); }, true},
        {"at the left edge", [&] { state.placement.set(DockPlacement::left); },
         [&] { state.placement.set(DockPlacement::bottom); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.isHovering.set(true);
        state.hoveredID.set(editor);
        state.notice.set(std::nullopt); // the pin's own
        c.change();
        const auto alone = shown(source.label());
        EXPECT_EQ(alone.has_value(), c.shows);
        EXPECT_EQ(alone, shown(DockHoverLabelView(host->rootInputs())));
        c.back();
    }
}

// A minimized window nods its app's tile: the tile is given the nod's date.
TEST_F(DockRootInputsSourceTests, AMinimizedWindowNodsItsAppsTile) {
    makeHost();
    const std::string editor = running("Editor", false);
    EXPECT_FALSE(host->rootInputs().tileState(*item(editor)).nod);
    NotificationCenter::shared().post("Harbex.windowMinimized",
                                      {{"pid", std::int32_t(apps.front()->processIdentifier())}});
    settle();
    const std::optional<Date> nod = host->rootInputs().tileState(*item(editor)).nod;
    ASSERT_TRUE(nod);
    EXPECT_EQ(*nod, host->model().minimizeNods->at(editor));
}

// A Finder folder whose folder is gone is drawn faint until it is back.
TEST_F(DockRootInputsSourceTests, AnUnavailableFolderIsFaint) {
    makeHost();
    const std::string folder = root + "/Stuff";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/note.txt") << "hello";
    host->model().addFinderFolder(folder, std::nullopt);
    settle();
    std::optional<DizeDoem> tile;
    for (const DizeDoem& item : host->model().items.get())
        if (item.kind == DizeDoem::Kind::folder)
            tile = item;
    ASSERT_TRUE(tile);
    EXPECT_DOUBLE_EQ(tileOpacity(tile->id), 1);

    std::filesystem::remove_all(folder);
    ASSERT_TRUE(waitUntil([&] {
        settle(0.1);
        return !host->model().folders.unavailable->empty();
    }));
    EXPECT_NEAR(tileOpacity(tile->id), 0.45, 0.01);
}

} // namespace harbex::testing
