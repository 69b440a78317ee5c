/*
 * Checks how a list of entries, together with the apps, folders and widgets at hand, becomes the
 * ordered row of slots that the dock shows. The fixture holds those inputs as plain fields; a test
 * fills them and reads the result through slots or ids, which compute it anew from the current
 * fields. Entries that match nothing disappear, and separators are dropped or added so that
 * sections stay apart. The last test runs the same inputs through a DockSlotBuilder that lives
 * across changes and expects it to agree with the static engine.
 */
#include "Dock/Core/DockProfile.h"
#include "Dock/Layout/DockLayoutEngine.h"
#include "Dock/Layout/DockSlotBuilder.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace harbex {
namespace dockslottests {

using Kind = DockSlotContent::Kind;

// The path serves as both id and url, so an entry with the same path finds the item. The name is
// what follows the last slash, extension included: "/A.app" gives "A.app". A path without a slash
// would be its own name, since npos + 1 wraps to 0.
DizeDoem pinned(std::string path) {
    return {.id = path,
            .kind = DizeDoem::Kind::app,
            .url = path,
            .name = path.substr(path.rfind('/') + 1),
            .isPinned = true};
}

DizeDoem running(std::string path) {
    DizeDoem item = pinned(std::move(path));
    item.isPinned = false;
    return item;
}

// The id has to equal the entry's "folder:" token, or the entry would give no slot.
DizeDoem folder(const UUID& id) {
    const std::string token = "folder:" + id.uuidString();
    return {.id = token, .kind = DizeDoem::Kind::folder, .url = "/", .name = "Folder", .isPinned = true};
}

// The id is left as the configuration sets it. The tests rely on it to tell widgets apart and to
// build their entries.
WidgetConfiguration widget(DockWidgetKind kind, WidgetSize size) {
    WidgetConfiguration configuration;
    configuration.kind = kind;
    configuration.size = size;
    return configuration;
}

// A small dock: the items, entries and widgets a model would hand over.
class DockSlots : public ::testing::Test {
protected:
    // The items are what exists and the entries say where it goes; an item's place in this vector
    // does not decide the place of a pinned app.
    std::vector<DizeDoem> items;
    std::vector<std::string> entries;
    std::vector<WidgetConfiguration> widgets;
    std::vector<DockFolderAnchor> anchors;
    DockSlotSettings settings;
    DockMetrics metrics;

    // Worked out again on every call, so a test can change a field and simply ask once more.
    std::vector<DockSlot> slots() const { return DockLayoutEngine::slots(input(), metrics, DockPlacement::bottom); }

    DockSlotInput input() const { return {items, entries, widgets, "/home/user/.Trash", anchors, settings}; }

    std::vector<std::string> ids() const {
        std::vector<std::string> result;
        for (const auto& slot : slots())
            result.push_back(slot.id);
        return result;
    }
};

TEST_F(DockSlots, ProfileOrderWithOneRunningApp) {
    items = {pinned("/Applications/Mail.app"), running("/Applications/Notes.app")};
    // The profile entry gives no slot, and the recents entry stands for the running apps that are
    // not pinned, here Notes. Five entries thus give five slots only because a separator is added
    // before the Trash.
    entries = {"item:profile", "item:launcher", "/Applications/Mail.app", "item:recents", "item:trash"};
    const auto result = slots();
    // Stops the test on a wrong count, as the lines below index up to 4.
    ASSERT_EQ(result.size(), 5u);
    EXPECT_EQ(ids(), (std::vector<std::string>{"launcher", "/Applications/Mail.app", "/Applications/Notes.app",
                                               "separator.before.trash", "trash"}));
    EXPECT_EQ(result[0].content.kind(), Kind::launcher);
    EXPECT_EQ(result[1].content.kind(), Kind::app);
    EXPECT_EQ(result[2].content.item()->name, "Notes.app");
    EXPECT_EQ(result[3].content.kind(), Kind::separator);
    // A separator is narrower than an icon: 0.42 × 64 = 26.88.
    EXPECT_DOUBLE_EQ(result[3].baseLength, 0.42 * 64);
    ASSERT_EQ(result[4].content.kind(), Kind::trash);
    const DizeDoem& trash = *result[4].content.item();
    EXPECT_EQ(trash.id, "trash");
    EXPECT_EQ(trash.kind, DizeDoem::Kind::trash);
    EXPECT_EQ(trash.url, "/home/user/.Trash");
    EXPECT_EQ(trash.name, "Trash");
    EXPECT_TRUE(trash.isPinned);
    for (const auto& slot : result) {
        EXPECT_TRUE(slot.magnifies);
        if (slot.content.kind() != Kind::separator) {
            EXPECT_EQ(slot.baseLength, 64);
        }
    }
}

TEST_F(DockSlots, LauncherOnlyWhenShownAndProfileItemNever) {
    items = {pinned("/Applications/Mail.app")};
    entries = {"item:profile", "item:launcher", "/Applications/Mail.app", "item:recents", "item:trash"};
    settings.showLauncher = false;
    EXPECT_EQ(ids(), (std::vector<std::string>{"/Applications/Mail.app", "separator.before.trash", "trash"}));
}

TEST_F(DockSlots, UserSeparatorsNeverLeadTrailOrDouble) {
    items = {pinned("/A.app"), pinned("/B.app")};
    settings.showLauncher = false;
    // Of neighbouring separators the first one stays. Whether they are neighbours is decided after
    // entries without an item have gone, so the missing app in the last case leaves two side by
    // side and the second is dropped.
    struct Case {
        std::vector<std::string> entries;
        std::vector<std::string> ids;
    };
    const Case cases[] = {
        {{"separator:1", "/A.app", "/B.app", "item:trash"}, {"/A.app", "/B.app", "separator.before.trash", "trash"}},
        {{"/A.app", "separator:1", "separator:2", "/B.app", "item:trash"},
         {"/A.app", "separator:1", "/B.app", "separator.before.trash", "trash"}},
        // The user's separator before the Trash stands in for the automatic one.
        {{"/A.app", "/B.app", "separator:1", "item:trash"}, {"/A.app", "/B.app", "separator:1", "trash"}},
        {{"/A.app", "/B.app", "item:trash", "separator:1"}, {"/A.app", "/B.app", "separator.before.trash", "trash"}},
        // A separator around entries that give nothing still never doubles.
        {{"/A.app", "separator:1", "/Gone.app", "separator:2", "/B.app", "item:trash"},
         {"/A.app", "separator:1", "/B.app", "separator.before.trash", "trash"}},
    };
    for (const auto& c : cases) {
        entries = c.entries;
        EXPECT_EQ(ids(), c.ids) << ::testing::PrintToString(c.entries);
    }
}

TEST_F(DockSlots, WidgetsJoinTheAppsButGetTheirOwnSectionAfterTheTrash) {
    items = {pinned("/A.app"), pinned("/B.app")};
    const auto among = widget(DockWidgetKind::clock, WidgetSize::medium);
    const auto after = widget(DockWidgetKind::weather, WidgetSize::large);
    const auto shrunk = widget(DockWidgetKind::system, WidgetSize::large);
    widgets = {among, after, shrunk};
    // A size set here under the widget's id takes precedence over the one in its configuration,
    // which stays large.
    metrics.widgetSizes[shrunk.id] = WidgetSize::small;
    settings.showLauncher = false;
    entries = {"/A.app",
               "widget:" + among.id.uuidString(),
               "/B.app",
               "item:trash",
               "widget:" + after.id.uuidString(),
               "widget:" + shrunk.id.uuidString(),
               "widget:" + UUID::random().uuidString(),
               "widget:not-a-uuid"};

    const auto result = slots();
    // The widget between the apps gets no separators. The two after the Trash share a single one,
    // named after the first of them. The unknown UUID and the malformed one give no slot and no
    // gap.
    EXPECT_EQ(ids(), (std::vector<std::string>{"/A.app", among.id.uuidString(), "/B.app", "separator.before.trash",
                                               "trash", "separator.before." + after.id.uuidString(),
                                               after.id.uuidString(), shrunk.id.uuidString()}));
    ASSERT_EQ(result[1].content.kind(), Kind::widget);
    EXPECT_EQ(result[1].content.widget()->id, among.id);
    // Widths in icon sizes: medium is 2.2 × 64 = 140.8, large 3.8 × 64 = 243.2 and small just 64.
    EXPECT_DOUBLE_EQ(result[1].baseLength, 2.2 * 64);
    EXPECT_DOUBLE_EQ(result[6].baseLength, 3.8 * 64);
    EXPECT_DOUBLE_EQ(result[7].baseLength, 1.0 * 64); // the panel's shrunk size wins
}

TEST_F(DockSlots, WidgetBeforeAnySectionOpensTheAppSection) {
    const auto first = widget(DockWidgetKind::clock, WidgetSize::small);
    widgets = {first};
    items = {pinned("/A.app")};
    settings.showLauncher = false;
    entries = {"widget:" + first.id.uuidString(), "/A.app", "item:trash"};
    // No separator between the widget and the app: a leading widget counts as part of the app
    // section instead of forming its own.
    EXPECT_EQ(ids(), (std::vector<std::string>{first.id.uuidString(), "/A.app", "separator.before.trash", "trash"}));
}

TEST_F(DockSlots, RunningCopyOfAPinnedAppGetsTheRecentPrefix) {
    // Slot ids have to differ within a dock, so a running copy of an app that is also pinned
    // becomes "recent./A.app". The other running app has no pinned twin and keeps its path as id.
    items = {pinned("/A.app"), pinned("/A.app"), running("/A.app"), running("/C.app")};
    items[1].name = "second";
    settings.showLauncher = false;
    entries = {"/A.app", "item:recents", "item:trash"};
    const auto result = slots();
    EXPECT_EQ(ids(),
              (std::vector<std::string>{"/A.app", "recent./A.app", "/C.app", "separator.before.trash", "trash"}));
    EXPECT_EQ(result[0].content.item()->name, "A.app"); // the first of two pinned items wins
    EXPECT_FALSE(result[1].content.item()->isPinned);
}

TEST_F(DockSlots, FolderKeepsItsAnchorsIdentityWhileTheAnchorIsAbsent) {
    const UUID id = UUID::random();
    items = {pinned("/A.app"), folder(id)};
    // Ties the folder's token to an app path. While no item has that path, the folder's slot
    // carries the app's id, but its content is still the folder.
    anchors = {{"folder:" + id.uuidString(), "/Safari.app"}};
    settings.showLauncher = false;
    entries = {"/A.app", "folder:" + id.uuidString(), "item:trash"};
    EXPECT_EQ(ids()[1], "/Safari.app");
    EXPECT_EQ(slots()[1].content.item()->kind, DizeDoem::Kind::folder);

    // Once the app is back in the dock, running or pinned, the folder is itself again.
    items.push_back(running("/Safari.app"));
    // Taking the app's id now could give two slots the same one. The entries name neither the app
    // nor the recents, so its presence among the items is what counts.
    EXPECT_EQ(ids()[1], "folder:" + id.uuidString());

    // The anchors as the folder store's records give them.
    DockFolder anchored{
        .id = id, .name = "Folder", .content = DockFolder::Apps{"/Safari.app"}, .anchor = "/Safari.app"};
    DockFolder plain{.id = UUID::random(), .name = "Plain", .content = DockFolder::Apps{}};
    // The folder without an anchor is left out, so two records give one anchor, with the token
    // built the same way as in the entries.
    const auto fromStore = DockFolderAnchor::of({{anchored.id, anchored}, {plain.id, plain}});
    ASSERT_EQ(fromStore.size(), 1u);
    EXPECT_EQ(fromStore[0].token, "folder:" + id.uuidString());
    EXPECT_EQ(fromStore[0].anchor, "/Safari.app");

    // A folder without an anchor is always itself.
    items.pop_back();
    // The app has just been taken out of the items again. With it still there, the folder would be
    // itself for that reason and the check would prove nothing about missing anchors.
    anchors.clear();
    EXPECT_EQ(ids()[1], "folder:" + id.uuidString());
}

TEST_F(DockSlots, MirroringShowsWhatTheMacDockShows) {
    // The Finder's item and entry both use this path, so they match each other like those of an
    // app.
    const std::string finder = DockProfile::finderPath();
    const UUID folderID = UUID::random();
    const auto clock = widget(DockWidgetKind::clock, WidgetSize::small);
    widgets = {clock};
    items = {pinned(finder),   pinned("/A.app"),  folder(folderID),
             pinned("/B.app"), running("/R.app"), running("/S.app")};
    entries = {"item:profile",
               "item:launcher",
               finder,
               "/A.app",
               "folder:" + folderID.uuidString(),
               "widget:" + clock.id.uuidString(),
               "separator:1",
               "/B.app",
               "item:recents",
               "item:trash"};
    // Mirroring drops the launcher, the folder and the widget although all of them have entries.
    // It also sets the running apps apart with a separator of their own, which the ordinary dock
    // does not add in the first test. User separators stay.
    settings.mirrorMacDock = true;
    EXPECT_EQ(ids(), (std::vector<std::string>{finder, "/A.app", "separator:1", "/B.app", "separator.before./R.app",
                                               "/R.app", "/S.app", "separator.before.trash", "trash"}));

    // A user separator ending the apps stands in for the automatic one.
    entries = {finder, "/A.app", "separator:1", "item:recents", "item:trash"};
    EXPECT_EQ(ids(), (std::vector<std::string>{finder, "/A.app", "separator:1", "/R.app", "/S.app",
                                               "separator.before.trash", "trash"}));

    // Without the Finder pinned, its entry gives nothing.
    items.erase(items.begin());
    EXPECT_EQ(ids().front(), "/A.app");
}

TEST_F(DockSlots, WidgetsOnlyModeShowsJustTheWidgets) {
    widgets = {widget(DockWidgetKind::clock, WidgetSize::small), widget(DockWidgetKind::weather, WidgetSize::medium)};
    items = {pinned("/A.app"), running("/R.app")};
    // None of these entries names a widget. In this mode the slots come straight from the widgets
    // vector, in its order, and the entries have no say.
    entries = {"item:launcher", "/A.app", "separator:1", "item:recents", "item:trash"};
    settings.mode = DockMode::widgetsOnly;
    const auto result = slots();
    ASSERT_EQ(result.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(result[i].id, widgets[i].id.uuidString());
        EXPECT_EQ(result[i].content.widget()->id, widgets[i].id);
    }
}

TEST_F(DockSlots, TitlesFollowTheContent) {
    const auto clock = widget(DockWidgetKind::clock, WidgetSize::small);
    const auto usage = widget(DockWidgetKind::aiUsage, WidgetSize::small);
    widgets = {clock, usage};
    items = {pinned("/Applications/Mail.app")};
    entries = {"item:launcher",
               "/Applications/Mail.app",
               "separator:1",
               "widget:" + clock.id.uuidString(),
               "widget:" + usage.id.uuidString(),
               "item:trash"};
    const auto result = slots();
    // Six entries give seven slots: the automatic separator before the Trash takes index 5, which
    // moves the Trash to 6.
    ASSERT_EQ(result.size(), 7u);
    EXPECT_EQ(result[0].title(), "Tilegrove");
    // The text passed in is added to the launcher's title after a middle dot.
    EXPECT_EQ(result[0].title("Work"), "Tilegrove · Work");
    EXPECT_EQ(result[1].title(), "Mail.app");
    EXPECT_EQ(result[2].title(), std::nullopt);
    EXPECT_EQ(result[3].title(), std::string(title(DockWidgetKind::clock)));
    // Not all widgets have a title: this kind gives none, so callers have to cope with an empty
    // optional, as they do for separators.
    EXPECT_EQ(result[4].title(), std::nullopt);
    EXPECT_EQ(result[6].title(), "Trash");
}

TEST_F(DockSlots, WarmBuilderFollowsEveryChangeOfItsInputs) {
    // One builder for the whole test. A new one for each check could not show whether results from
    // an earlier build leak into a later one.
    DockSlotBuilder builder;
    items = {pinned("/A.app"), pinned("/B.app"), running("/R.app")};
    entries = {"/A.app", "/B.app", "item:recents", "item:trash"};
    auto build = [&] {
        const auto built = builder.build(input(), metrics, DockPlacement::bottom);
        // Copied into a vector so that the result can be compared with slots() and does not depend
        // on what the builder does in its next build.
        return std::vector<DockSlot>(built.begin(), built.end());
    };
    EXPECT_EQ(build(), slots());
    // The same inputs a second time: an unchanged build has to give the same slots as the first.
    EXPECT_EQ(build(), slots());

    entries = {"/B.app", "separator:1", "/A.app", "item:recents", "item:trash"};
    EXPECT_EQ(build(), slots());
    settings.mirrorMacDock = true;
    EXPECT_EQ(build(), slots());
    // Mirroring has to be off before the widget is added, since a mirrored dock shows no widgets
    // and the checks on the last slots would fail.
    settings.mirrorMacDock = false;
    const auto clock = widget(DockWidgetKind::clock, WidgetSize::small);
    widgets = {clock};
    EXPECT_EQ(build(), slots());
    // A widget no entry places goes to the end, past the Trash.
    EXPECT_EQ(build().back().id, clock.id.uuidString());
    EXPECT_EQ(build()[build().size() - 2].id, "separator.before." + clock.id.uuidString());
    // Removes the running app, so the builder also has to let go of a slot it produced before.
    items.pop_back();
    EXPECT_EQ(build(), slots());
}

} // namespace dockslottests
} // namespace harbex
