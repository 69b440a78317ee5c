/*
 * Drives WidgetEditor and WidgetSettingsPanel with plain data in place of a running dock. An
 * editor is built from a configuration held by a FakeDock, and its choices come back through the
 * callbacks of the WidgetHome that the dock hands out, so a test can compare the dock's list with
 * the editor's own state. Setting menuBarKind makes the editor stand for a menu-bar segment, which
 * changes where edits and removal go, so it is set before the call under test. The panel tests
 * then ask static functions which sections, pickers and texts follow from the editor's state.
 */
#include "Widgets/Framework/WidgetEditor.h"
#include "Widgets/Framework/WidgetSettingsPanel.h"

#include <gtest/gtest.h>

namespace harbex {
namespace {

// The dock's widget list as the dock model keeps it: removal refused while locked.
struct FakeDock {
    std::vector<WidgetConfiguration> widgets;
    bool locked = false;
    int lockedNotices = 0;
    std::vector<DockWidgetKind> menuBarEnabled{DockWidgetKind::aiUsage};

    // The callbacks hold a bare pointer to this dock, so the dock has to outlive each editor that
    // uses the home. The tests get this by declaring the dock first.
    std::shared_ptr<WidgetHome> home() {
        auto h = std::make_shared<WidgetHome>();
        // Saving matches by id and does not look at the lock, since the lock covers removal only.
        // An id that is not in the list changes nothing.
        h->updateWidget = [this](const WidgetConfiguration& c) {
            for (auto& w : widgets)
                if (w.id == c.id)
                    w = c;
        };
        // A refusal returns nothing to the caller, so lockedNotices is the one trace it leaves.
        h->removeWidget = [this](const UUID& id) {
            if (locked) {
                ++lockedNotices;
                return;
            }
            std::erase_if(widgets, [&](const WidgetConfiguration& w) { return w.id == id; });
        };
        // Erasing a kind that is already gone does nothing, so a second removal of the same
        // segment is harmless to the list.
        h->disableMenuBarSegment = [this](DockWidgetKind kind) { std::erase(menuBarEnabled, kind); };
        return h;
    }
};

// No id is set here, and updates and removals match by id, so the tests keep at most one of these
// widgets in a dock at a time.
WidgetConfiguration configured(DockWidgetKind kind, std::optional<WidgetStyle> style = std::nullopt,
                               WidgetSize size = WidgetSize::medium) {
    WidgetConfiguration c;
    c.kind = kind;
    c.style = style;
    c.size = size;
    return c;
}

TEST(WidgetEditorTests, TitlesNameTheClocksTimerFacesAndOtherwiseTheKind) {
    const auto home = std::make_shared<WidgetHome>();
    EXPECT_EQ(WidgetEditor(configured(DockWidgetKind::clock, WidgetStyle::pomodoro), home, 52).title(),
              std::string(title(WidgetStyle::pomodoro)));
    EXPECT_EQ(WidgetEditor(configured(DockWidgetKind::clock), home, 52).title(),
              std::string(title(DockWidgetKind::clock)));
    // A style does not rename other kinds: system with the cpu style keeps the title of system.
    EXPECT_EQ(WidgetEditor(configured(DockWidgetKind::system, WidgetStyle::cpu), home, 52).title(),
              std::string(title(DockWidgetKind::system)));
}

TEST(WidgetEditorTests, StyleAndSizeChoicesSaveADockWidgetAtOnceEvenWhileLocked) {
    FakeDock dock;
    dock.locked = true;
    dock.widgets.push_back(configured(DockWidgetKind::clock));
    WidgetEditor editor(dock.widgets[0], dock.home(), 52);
    editor.chooseStyle(WidgetStyle::analog);
    // The time is passed in rather than read from a clock, so sizedAt can be compared exactly.
    editor.chooseSize(WidgetSize::large, Date(1'800'000'000));
    EXPECT_EQ(dock.widgets[0].style, WidgetStyle::analog);
    EXPECT_EQ(dock.widgets[0].size, WidgetSize::large);
    EXPECT_EQ(dock.widgets[0].sizedAt, Date(1'800'000'000));
    // The editor's copy and the dock's entry must agree in full after both saves, not just in the
    // fields changed last.
    EXPECT_EQ(editor.widget.get(), dock.widgets[0]);
}

TEST(WidgetEditorTests, AMenuBarEditorChangesOnlyItsOwnCopy) {
    FakeDock dock;
    dock.widgets.push_back(configured(DockWidgetKind::aiUsage));
    WidgetEditor editor(dock.widgets[0], dock.home(), 52);
    editor.menuBarKind = DockWidgetKind::aiUsage;
    editor.chooseSize(WidgetSize::large, Date(1'800'000'000));
    // Still the default medium from configured(): the new size stayed in the editor and never
    // reached updateWidget's list.
    EXPECT_EQ(dock.widgets[0].size, WidgetSize::medium);
    EXPECT_EQ(editor.widget.get().size, WidgetSize::large);
}

TEST(WidgetEditorTests, RemoveTakesTheWidgetAwayAndAlwaysRunsOnRemove) {
    FakeDock dock;
    dock.widgets.push_back(configured(DockWidgetKind::notes));
    // Counts over all three blocks: 1 after the refused removal, 2 after the accepted one, 4 after
    // the two menu-bar ones.
    int closes = 0;
    {
        dock.locked = true;
        WidgetEditor editor(dock.widgets[0], dock.home(), 52);
        editor.onRemove = [&] { ++closes; };
        editor.remove();
        EXPECT_EQ(dock.widgets.size(), 1u) << "the locked dock keeps it";
        EXPECT_EQ(dock.lockedNotices, 1);
        EXPECT_EQ(closes, 1) << "the popup still closes";
    }
    {
        dock.locked = false;
        WidgetEditor editor(dock.widgets[0], dock.home(), 52);
        editor.onRemove = [&] { ++closes; };
        editor.remove();
        EXPECT_TRUE(dock.widgets.empty());
        EXPECT_EQ(closes, 2);
    }
    {
        // The block before emptied the list, so this widget is at index 0 again.
        dock.widgets.push_back(configured(DockWidgetKind::aiUsage));
        WidgetEditor editor(dock.widgets[0], dock.home(), 52);
        editor.menuBarKind = DockWidgetKind::aiUsage;
        editor.onRemove = [&] { ++closes; };
        editor.remove();
        editor.remove(); // a segment already off: nothing changes, the popup still closes
        EXPECT_TRUE(dock.menuBarEnabled.empty());
        EXPECT_EQ(dock.widgets.size(), 1u) << "the dock's widgets are untouched";
        EXPECT_EQ(closes, 4);
    }
}

using Section = WidgetSettingsPanel::Section;

// The two aiUsage rows differ only in their home: in the menu bar the preview and the size picker
// go, while the appearance section stays although neither picker shows in it. Order counts too,
// because the section lists are compared as vectors.
TEST(WidgetSettingsPanelTests, SectionsByKindAndHome) {
    struct Case {
        DockWidgetKind kind;
        bool menuBar;
        std::vector<Section> sections;
        bool style, size;
    };
    const std::vector<Case> cases{
        {DockWidgetKind::clock,
         false,
         {Section::preview, Section::kindOptions, Section::appearance, Section::advanced, Section::remove},
         true,
         true},
        {DockWidgetKind::search, false, {Section::kindOptions, Section::advanced, Section::remove}, false, false},
        {DockWidgetKind::aiUsage,
         false,
         {Section::preview, Section::kindOptions, Section::appearance, Section::advanced, Section::remove},
         false,
         true},
        {DockWidgetKind::aiUsage,
         true,
         {Section::kindOptions, Section::appearance, Section::advanced, Section::remove},
         false,
         false},
        {DockWidgetKind::cpu, true, {Section::kindOptions, Section::advanced, Section::remove}, false, false},
        {DockWidgetKind::notes,
         false,
         {Section::preview, Section::kindOptions, Section::appearance, Section::advanced, Section::remove},
         false,
         true},
    };
    for (const auto& c : cases) {
        WidgetEditor editor(configured(c.kind), std::make_shared<WidgetHome>(), 52);
        // An editor whose menuBarKind is left unset counts as a dock widget.
        if (c.menuBar)
            editor.menuBarKind = c.kind;
        EXPECT_EQ(WidgetSettingsPanel::sections(editor), c.sections) << rawValue(c.kind) << c.menuBar;
        EXPECT_EQ(WidgetSettingsPanel::showsStylePicker(editor), c.style) << rawValue(c.kind);
        EXPECT_EQ(WidgetSettingsPanel::showsSizePicker(editor), c.size) << rawValue(c.kind);
        EXPECT_EQ(WidgetSettingsPanel::removeTitle(editor), c.menuBar ? "Remove from Menu Bar" : "Remove Widget");
    }
    EXPECT_EQ(WidgetSettingsPanel::stylePickerStyle(DockWidgetKind::clock), ui::PickerStyle::menu);
    EXPECT_EQ(WidgetSettingsPanel::stylePickerStyle(DockWidgetKind::calendar), ui::PickerStyle::segmented);
}

TEST(WidgetSettingsPanelTests, TheFooterNamesTheSizeTheDockShowsForNow) {
    WidgetEditor editor(configured(DockWidgetKind::clock, std::nullopt, WidgetSize::large),
                        std::make_shared<WidgetHome>(), 52);
    // Maps a widget's id to the size the dock shows at present. The footer appears only when that
    // differs from the chosen size, so a missing entry and an equal one both give nullopt.
    std::unordered_map<UUID, WidgetSize> shown;
    EXPECT_EQ(WidgetSettingsPanel::appearanceFooter(editor, shown), std::nullopt);
    shown[editor.widget.get().id] = WidgetSize::small;
    EXPECT_EQ(WidgetSettingsPanel::appearanceFooter(editor, shown),
              "Shown small for now, to make room in the Dock. It grows back once there's space.");
    shown[editor.widget.get().id] = WidgetSize::large;
    EXPECT_EQ(WidgetSettingsPanel::appearanceFooter(editor, shown), std::nullopt);
}

TEST(WidgetSettingsPanelTests, ThePreviewRunsAlongTheDock) {
    const Size horizontal = WidgetSettingsPanel::previewSize(52, WidgetSize::medium, false);
    // Medium is 2.2 icon sizes long, so 52 gives 114.4 points. A vertical dock swaps the sides,
    // and the short side stays at the icon size.
    EXPECT_DOUBLE_EQ(horizontal.width, 52 * 2.2);
    EXPECT_DOUBLE_EQ(horizontal.height, 52);
    const Size vertical = WidgetSettingsPanel::previewSize(52, WidgetSize::medium, true);
    EXPECT_DOUBLE_EQ(vertical.width, 52);
    EXPECT_DOUBLE_EQ(vertical.height, 52 * 2.2);
    EXPECT_DOUBLE_EQ(WidgetSettingsPanel::previewCornerRadius(vertical), 2.2 * 52 * 185 / 1024);
    // Large is 3.8 icon sizes long: 40 × 3.8 = 152.
    EXPECT_DOUBLE_EQ(WidgetSettingsPanel::previewSize(40, WidgetSize::large, false).width, 152);
    EXPECT_EQ(WidgetSettingsPanel::sizeTitle(WidgetSize::small), "Small");
}

} // namespace
} // namespace harbex
