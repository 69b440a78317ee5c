/*
 * Drives a live DockModel through the edits a user makes: pins, separators, widgets, drags,
 * profile switches and folder hovers. Tests that depend on certain pins store them with setEntries
 * before start(), because the model builds its first tiles from the profile. Each edit is then
 * judged by the stored entries, the notices raised and the published values. settle() lets queued
 * work and timers run, so the lengths passed to it place a check just before or just after a
 * deadline.
 */
#include "DockModelTestWorld.h"

#include <gtest/gtest.h>

namespace harbex::testing {

class DockModelEditingTests : public DockModelWorld {};

TEST_F(DockModelEditingTests, PinUnpinAndRemove) {
    const std::string mail = makeApp("Mail");
    const std::string maps = makeApp("Maps");
    setEntries({mail});
    start();

    // Refused without a notice: the single notice counted below comes from pinning Maps a second
    // time.
    model->pin(resolved("/Users/doc.pdf")); // not an app
    model->pin(maps);
    EXPECT_EQ(entryCount(maps), 1);
    model->pin(maps);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].text, "“Maps” is already in the Dock");

    // The profile entry is there as soon as pin returns, but the next line dereferences a tile, so
    // the tile list gets time to be rebuilt first.
    settle();
    model->setPinned(false, *item(maps));
    EXPECT_EQ(entryCount(maps), 0);
    model->removeFromDock(mail);
    EXPECT_EQ(entryCount(mail), 0);
    const auto before = entries();
    // Neither a malformed widget token nor the Finder can be taken out. Both calls must leave the
    // entries as they were and add no notice.
    model->removeFromDock("widget:not-a-uuid");
    model->setPinned(false, DizeDoem{DockProfile::finderPath(), DizeDoem::Kind::app, DockProfile::finderPath(),
                                     "Finder", true, nullptr});
    EXPECT_EQ(entries(), before);
    EXPECT_EQ(notices.size(), 1u);
}

TEST_F(DockModelEditingTests, LockedLayoutRefusesWithOneNoticeAndDragsStaySilent) {
    const std::string mail = makeApp("Mail");
    const std::string maps = makeApp("Maps");
    setEntries({mail, maps});
    start();
    lock(true);
    const auto before = entries();
    model->pin(makeApp("Notes"));
    model->addSeparator(std::nullopt);
    ASSERT_EQ(notices.size(), 1u); // the second refusal within 1.5 s is quiet
    EXPECT_EQ(notices[0].text, "Layout is locked");
    model->movePinned(mail, maps);
    EXPECT_EQ(entries(), before);
    EXPECT_EQ(notices.size(), 1u);
    // The notice carries its own way out: running its action clears the lock setting.
    notices[0].action->run();
    EXPECT_FALSE(defaults->boolValue("layoutLocked"));
}

TEST_F(DockModelEditingTests, LockedLayoutRefusesADropOnAnyTarget) {
    const std::string mail = makeApp("Mail");
    const std::string maps = makeApp("Maps");
    setEntries({mail, maps, "item:launcher"});
    start();
    lock(true);
    const auto before = entries();
    // The folder and widget IDs are random and match nothing in the profile, so the refusal may
    // not depend on the target being found.
    for (const std::string& target :
         {maps, std::string("item:launcher"), DockProfile::finderPath(), "folder:" + UUID::random().uuidString(),
          "widget:" + UUID::random().uuidString()}) {
        const auto shown = notices.size();
        model->combine(mail, target);
        EXPECT_EQ(notices.size(), shown + 1) << target;
        EXPECT_EQ(entries(), before) << target;
        settle(2); // past the quiet time between two refusals
    }
}

TEST_F(DockModelEditingTests, SeparatorsGoBehindTheFirstOccurrenceAndAreRemovedEverywhere) {
    const std::string mail = makeApp("Mail");
    setEntries({mail, "item:launcher"});
    start();
    // Mail is at index 0, so its separator has to appear at index 1, ahead of the launcher entry.
    model->addSeparator(mail);
    auto list = entries();
    ASSERT_GE(list.size(), 2u);
    const std::string separator = list[1];
    EXPECT_TRUE(separator.starts_with("separator:"));
    model->removeSeparator(separator);
    EXPECT_EQ(entryCount(separator), 0);
}

TEST_F(DockModelEditingTests, WidgetsAreAddedReplacedUpdatedAndRemoved) {
    start();
    // An explicitly empty list makes the sizes below count only what this test adds, whatever
    // widgets a new model starts with.
    model->saveWidgets({});
    model->addWidget(DockWidgetKind::search);
    ASSERT_EQ(model->widgets->size(), 1u);
    const auto added = model->widgets->front();
    EXPECT_EQ(added.size, WidgetSize::small);
    EXPECT_EQ(added.layoutVersion, 2);
    // An edit has to reach both places: the published list and the encoded copy in the defaults
    // must decode to the same widgets.
    EXPECT_EQ(WidgetConfiguration::list(defaults->data("dockWidgets")), model->widgets.get());

    // The copy keeps the ID of the added widget, so the update changes that widget instead of
    // adding one.
    auto updated = added;
    updated.settings = std::vector<std::uint8_t>{1, 2};
    lock(true);
    model->updateWidget(updated); // not consulted by the lock
    EXPECT_EQ(model->widgets->front().settings, updated.settings);
    // Runs while the layout is still locked. The empty notice list shows that an unchanged kind
    // ends the call before the lock can refuse it.
    model->replaceWidget(added.id, DockWidgetKind::search); // same kind: nothing, no notice
    EXPECT_TRUE(notices.empty());
    lock(false);
    // A replacement keeps the widget's ID, which is why removeWidget(added.id) still finds it
    // below. The settings are dropped because they belonged to the former kind.
    model->replaceWidget(added.id, DockWidgetKind::clock);
    EXPECT_EQ(model->widgets->front().kind, DockWidgetKind::clock);
    EXPECT_FALSE(model->widgets->front().settings);
    model->removeWidget(added.id);
    EXPECT_TRUE(model->widgets->empty());
}

TEST_F(DockModelEditingTests, AWidgetListThatCannotBeEncodedKeepsTheStoredOne) {
    start();
    model->saveWidgets({});
    model->addWidget(DockWidgetKind::clock);
    const auto stored = defaults->data("dockWidgets");
    // With every encoding failing, adding the second widget cannot be saved. The stored data must
    // stay byte for byte the same and still decode to the clock alone, not become empty.
    DockModel::setWidgetEncoderForTesting(
        [](const std::vector<WidgetConfiguration>&) -> Expected<std::string> { return makeError("no"); });
    model->addWidget(DockWidgetKind::notes);
    EXPECT_EQ(defaults->data("dockWidgets"), stored);
    EXPECT_EQ(WidgetConfiguration::list(defaults->data("dockWidgets")).size(), 1u);
}

TEST_F(DockModelEditingTests, DragReorderLandsBehindOrInFrontOfTheTarget) {
    std::vector<std::string> apps;
    for (const char* name : {"A", "B", "C", "D", "E", "F", "G"})
        apps.push_back(makeApp(name));
    setEntries(apps);
    start();
    // Positions are compared in the full order, with the widgets merged in, since the indexes used
    // below refer to that list and not to the bare profile entries.
    auto full = [&] {
        std::vector<UUID> widgetIDs;
        for (const auto& w : model->widgets.get())
            widgetIDs.push_back(w.id);
        return DockOrder::full(entries(), widgetIDs);
    };
    auto list = full();
    // App entries are paths and begin with a slash, unlike tokens such as "item:launcher". This
    // makes sure that both chosen slots hold apps before the index arithmetic relies on them.
    ASSERT_TRUE(list[2].starts_with("/") && list[5].starts_with("/"));
    const std::string moved = list[2], target = list[5];
    // Moving towards the end lands behind the target: taking the tile from index 2 shifts the
    // target from 5 to 4, and the tile goes in at 5.
    model->reorderOnce(moved, target);
    model->reorderOnce(moved, target); // the same tile twice moves once
    list = full();
    EXPECT_EQ(list[5], moved);
    EXPECT_EQ(list[4], target);
    EXPECT_EQ(entryCount("item:widgets"), 0);

    const std::string back = list[6], front = list[3];
    // Moving towards the start lands in front of the target: the tile from index 6 takes index 3
    // and pushes the target to 4.
    model->movePinned(back, front);
    list = full();
    EXPECT_EQ(list[3], back);
    EXPECT_EQ(list[4], front);
}

TEST_F(DockModelEditingTests, SwitchingProfilesOpensTheBulkChangeWindow) {
    const std::string mail = makeApp("Mail");
    setEntries({mail});
    start();
    auto& profiles = DockProfileStore::shared();
    auto other = profiles.add("Work", "briefcase", ProfileColor::orange, {makeApp("Maps")});
    std::vector<std::string> announced;
    auto subscription = model->profileAnnouncements.connect([&](const DockProfile& p) { announced.push_back(p.name); });

    // The tiles of the new profile are checked without settling, so the switch has to rebuild them
    // before it returns.
    model->switchProfile(other.id, true);
    EXPECT_TRUE(model->isBulkChange);
    EXPECT_EQ(item(mail), nullptr);
    EXPECT_NE(item(app("Maps")), nullptr);
    settle(0.5);
    model->switchProfile(other.id, true); // already active: announced, no new window
    // This is 0.81 s after the first switch but only 0.31 s after the second. Had the second
    // switch opened a new window, the flag would still be set.
    settle(0.31);
    EXPECT_FALSE(model->isBulkChange);
    EXPECT_EQ(announced, (std::vector<std::string>{"Work", "Work"}));

    defaults->set("showLauncher", false);
    settle();
    EXPECT_TRUE(model->isBulkChange);
    settle(0.5);
    // A real change inside the window starts it afresh: it is still open 1.0 s after the first
    // change and closed 0.81 s after this one.
    defaults->set("showLauncher", true);
    settle(0.5);
    EXPECT_TRUE(model->isBulkChange);
    settle(0.31);
    EXPECT_FALSE(model->isBulkChange);
}

TEST_F(DockModelEditingTests, HoveringArmsAFolderAfterItsDelay) {
    const std::string mail = makeApp("Mail");
    setEntries({mail});
    start();
    model->draggingID = std::optional<std::string>(app("Maps"));
    model->hoverForFolder(mail);
    // Just short of the delay. The next step brings the hover to 0.51 s, past the half second that
    // arms the folder.
    settle(0.4);
    EXPECT_FALSE(model->folderTargetID.get());
    settle(0.11);
    EXPECT_EQ(model->folderTargetID.get(), mail);
    model->endFolderHover(mail);
    EXPECT_FALSE(model->folderTargetID.get());
    EXPECT_EQ(model->folderTarget.armed, mail); // a drop that follows still combines
    // Ending the hover only removes the visible target; the armed one stays until it is disarmed
    // explicitly.
    model->disarmFolder();
    EXPECT_FALSE(model->folderTarget.armed);
}

TEST_F(DockModelEditingTests, AnUnreadableWidgetListIsKeptAsideBeforeAnEditReplacesIt) {
    // Well-formed JSON whose entry does not decode as a widget. It is stored before start(), so
    // the model meets it on its first load.
    const std::string unreadable = R"([{"id":"not a widget"}])";
    defaults->set(WidgetSettings::dockWidgets.name, PlistValue::Data(unreadable.begin(), unreadable.end()));
    start();
    model->addWidget(DockWidgetKind::clock);
    auto data = defaults->data(WidgetSettings::dockWidgets.name);
    ASSERT_TRUE(data);
    EXPECT_NE(std::string(data->begin(), data->end()), unreadable);
    EXPECT_TRUE(keptAside(WidgetSettings::dockWidgets.name, unreadable));
}

TEST_F(DockModelEditingTests, ADragThatLeavesAndComesBackWaitsTheWholeDelayAgain) {
    const std::string mail = makeApp("Mail");
    setEntries({mail});
    start();
    model->draggingID = std::optional<std::string>(app("Maps"));
    model->hoverForFolder(mail);
    settle(0.1);
    model->endFolderHover(mail);
    settle(0.19);
    model->hoverForFolder(mail); // back at 0.29 s
    settle(0.25);                // past the first hover's 0.5 s
    EXPECT_FALSE(model->folderTargetID.get());
    EXPECT_FALSE(model->folderTarget.armed);
    // Now 0.8 s after the first hover but 0.51 s after the return, so it is the second hover's own
    // delay that arms the folder.
    settle(0.26);
    EXPECT_EQ(model->folderTargetID.get(), mail);
}

} // namespace harbex::testing
