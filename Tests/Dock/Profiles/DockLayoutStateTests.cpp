/*
 * Checks the short labels made by comparing a dock layout before and after a change.
 * describeList() and describeSettings() compare one list or one settings map, describe() compares
 * whole states with their widgets, folders and one list per profile, and sameLayout() tells
 * whether two states count as equal. A label is specific when one recognisable change explains the
 * difference, and general otherwise.
 */
#include "Dock/Profiles/DockLayoutState.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace harbex {
namespace {

// Labels use the file name without its ending, so these apps need not exist.
const std::string A = "/Applications/Alpha.app", B = "/Applications/Beta.app", C = "/Applications/Gamma.app";

DockLayoutState withList(const UUID& profile, std::vector<std::string> list) {
    DockLayoutState state;
    state.pinned[profile] = std::move(list);
    return state;
}

TEST(DockLayoutStateTests, ListChangesAreNamed) {
    const std::vector<std::string> abc{A, B, C};
    // Swapping neighbours can be read as either one moving; without a dragged element the label
    // picks Alpha. Replacing Gamma with Delta is a removal and an addition at once, so it gets the
    // general text, and a full reversal cannot be explained by one move.
    struct Case {
        std::vector<std::string> after;
        // The element the user dragged, if known; it settles which of two swapped neighbours
        // moved.
        std::optional<std::string> dragged;
        const char* label;
    } cases[] = {
        {{B, A, C}, std::nullopt, "Move Alpha"},
        {{B, A, C}, B, "Move Beta"},
        {{A, B, C, "/Applications/Delta.app"}, std::nullopt, "Keep Delta in Dock"},
        {{A, C}, std::nullopt, "Remove Beta"},
        {{A, "separator:1", B, C}, std::nullopt, "Add Separator"},
        {{A, B, "/Applications/Delta.app"}, std::nullopt, "Change Dock"},
        {{C, B, A}, std::nullopt, "Rearrange Dock"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DockLayoutState::describeList(abc, c.after, c.dragged, {}), c.label);
    EXPECT_EQ(DockLayoutState::describeList({A, "separator:1"}, {A}, std::nullopt, {}), "Remove Separator");
}

// Undo names a desktop entry by the app's own name, never its file id.
TEST(DockLayoutStateTests, ADesktopEntryIsNamedByItsApp) {
    harbex::testing::TemporaryFolder folder;
    // The file has to exist, because the label is read from its Name line.
    const std::string entry = folder.file("applications/org.xfce.mousepad.desktop",
                                          "[Desktop Entry]\nType=Application\nName=Mousepad\nExec=mousepad %F\n");
    EXPECT_EQ(DockLayoutState::describeList({A}, {A, entry}, std::nullopt, {}), "Keep Mousepad in Dock");
    EXPECT_EQ(DockLayoutState::describeList({entry, A}, {A}, std::nullopt, {}), "Remove Mousepad");
    // With two elements either could have moved, so the entry is passed as the dragged one.
    EXPECT_EQ(DockLayoutState::describeList({entry, A}, {A, entry}, entry, {}), "Move Mousepad");
}

TEST(DockLayoutStateTests, MovedPrefersTheGivenElement) {
    const std::vector<int> a{1, 2, 3}, b{2, 1, 3};
    // Taking out 1 or 2 leaves equal lists in both cases, and the earlier element is chosen unless
    // another is given.
    EXPECT_EQ(DockLayoutState::moved(a, b, std::optional<int>()), 1);
    EXPECT_EQ(DockLayoutState::moved(a, b, std::optional<int>(2)), 2);
    EXPECT_EQ(DockLayoutState::moved(a, a, std::optional<int>()), std::nullopt);
    // No single element can be taken out of 1, 2, 3 and 3, 2, 1 to leave equal lists: without 1,
    // for example, 2, 3 still faces 3, 2.
    EXPECT_EQ(DockLayoutState::moved(a, std::vector<int>{3, 2, 1}, std::optional<int>()), std::nullopt);
}

TEST(DockLayoutStateTests, SettingsChangesAreNamed) {
    using Settings = std::map<std::string, PlistValue>;
    const Settings start{{"dockPlacement", PlistValue("bottom")}, {"showLauncher", PlistValue(true)}};
    Settings moved = start, anchors = start, both = start, hidden = start, switcherOff = start;
    moved["dockPlacement"] = PlistValue("left");
    // Two keys change, but both concern the position, so they count as one move.
    anchors["freeAnchorX"] = PlistValue(0.5);
    anchors["freeAnchorY"] = PlistValue(0.1);
    both["dockPlacement"] = PlistValue("left");
    both["showLauncher"] = PlistValue(false);
    hidden["showLauncher"] = PlistValue(false);
    // The key is absent at the start, and an absent switch counts as shown; turning it off is
    // therefore a removal.
    switcherOff["showProfileSwitcher"] = PlistValue(false);
    EXPECT_EQ(DockLayoutState::describeSettings(start, moved), "Move Dock");
    EXPECT_EQ(DockLayoutState::describeSettings(start, anchors), "Move Dock");
    EXPECT_EQ(DockLayoutState::describeSettings(start, both), "Change Dock Layout");
    EXPECT_EQ(DockLayoutState::describeSettings(start, hidden), "Remove Tilegrove");
    EXPECT_EQ(DockLayoutState::describeSettings(hidden, start), "Show Tilegrove");
    EXPECT_EQ(DockLayoutState::describeSettings(start, switcherOff), "Remove Profile");
}

TEST(DockLayoutStateTests, AddingAWidgetChangesEveryListAndIsALayoutChange) {
    const UUID work = UUID::random(), home = UUID::random();
    WidgetConfiguration clock{UUID::random(), DockWidgetKind::clock};
    DockLayoutState before;
    before.pinned = {{work, {A}}, {home, {B}}};
    DockLayoutState after = before;
    after.widgets = {clock};
    // A widget sits in the widget list and, by its id, in the pinned list of each profile. Each
    // list gains just one entry, but with two lists changed the general label is used.
    after.pinned[work].push_back("widget:" + clock.id.uuidString());
    after.pinned[home].push_back("widget:" + clock.id.uuidString());
    EXPECT_EQ(DockLayoutState::describe(before, after, std::nullopt), "Change Dock Layout");

    DockLayoutState hidden = after;
    hidden.widgets[0].isEnabled = false;
    // The settings change as well, yet hiding the widget decides the label.
    hidden.widgets[0].settings = std::vector<std::uint8_t>{1};
    EXPECT_EQ(DockLayoutState::describe(after, hidden, std::nullopt),
              "Hide " + std::string(title(DockWidgetKind::clock)) + " Widget");
}

TEST(DockLayoutStateTests, TwoProfilesChangedAtOnceIsALayoutChange) {
    const UUID work = UUID::random(), home = UUID::random();
    DockLayoutState before;
    before.pinned = {{work, {A}}, {home, {B}}};
    DockLayoutState after = before;
    // One changed profile gets the label of its own list change; as soon as the second changes
    // too, the label is general.
    after.pinned[work] = {A, C};
    EXPECT_EQ(DockLayoutState::describe(before, after, std::nullopt), "Keep Gamma in Dock");
    after.pinned[home] = {};
    EXPECT_EQ(DockLayoutState::describe(before, after, std::nullopt), "Change Dock Layout");
    DockLayoutState added = before;
    // A profile found in only one of the states is no layout difference.
    added.pinned[UUID::random()] = {C};
    EXPECT_TRUE(added.sameLayout(before));
}

TEST(DockLayoutStateTests, FolderChangesAreNamed) {
    const UUID profile = UUID::random();
    DockFolder folder{UUID::random(), "Tools", DockFolder::Apps{A, B}};
    DockLayoutState loose = withList(profile, {A, B});
    // Grouping replaces the loose apps with one reference and keeps the folder itself in a map
    // under the same id.
    DockLayoutState grouped = withList(profile, {"folder:" + folder.id.uuidString()});
    grouped.folders[folder.id] = folder;
    EXPECT_EQ(DockLayoutState::describe(loose, grouped, std::nullopt), "Make Folder");
    // Both cases lose the folder. It is an ungrouping when its apps return to the list and a
    // removal when they do not.
    EXPECT_EQ(DockLayoutState::describe(grouped, loose, std::nullopt), "Ungroup Tools");
    EXPECT_EQ(DockLayoutState::describe(grouped, withList(profile, {}), std::nullopt), "Remove Tools Folder");
    DockLayoutState renamed = grouped;
    // The label uses the new name, not the old one.
    renamed.folders[folder.id].name = "Kit";
    EXPECT_EQ(DockLayoutState::describe(grouped, renamed, std::nullopt), "Rename Kit Folder");
    DockLayoutState anchored = grouped;
    // The anchor is left out of the comparison, so changing it alone does not count as a layout
    // change.
    anchored.folders[folder.id].anchor = "/Applications";
    EXPECT_TRUE(anchored.sameLayout(grouped));
}

} // namespace
} // namespace harbex
