/*
 * Tests the mirror that writes Harbex's entries into the macOS Dock's persistent-apps, together
 * with its backup, the recent apps, the bouncing switch and the polling of the Dock's look. Most
 * tests call the static functions directly and then look at three things: the Dock's preferences,
 * the backups in our settings and the number of Dock restarts. The last ones start the shared
 * mirror and move virtual time to see when it writes or polls. That mirror exists once per
 * process, so the fixture resets it before and after each test.
 */
#include "Dock/System/MacDockMirror.h"
#include "DockSystemTestSupport.h"
#include "Foundation/NotificationCenter.h"
#include "Platform/URLComponents.h"

using namespace harbex;
using namespace harbex::testing;

class MacDockMirrorTests : public DockSystemFixture {
protected:
    std::string mail, notes, photos, documents;
    std::string finder;

    void SetUp() override {
        DockSystemFixture::SetUp();
        mail = makeApp("Mail");
        notes = makeApp("Notes");
        photos = makeApp("Photos");
        documents = home + "/Documents";
        EXPECT_TRUE(FileSystem::createDirectories(documents));
        // Given a bundle because the Finder is named both by this path and by its Mac path, and
        // the mirror has to recognise it either way.
        finder = makeBundle("/System/Library/CoreServices/Finder.app", "com.apple.finder");
        MacDockMirror::resetShared();
    }
    void TearDown() override {
        // Done before the base fixture goes, as a started mirror may still hold callbacks that
        // refer to the test's variables.
        MacDockMirror::resetShared();
        DockSystemFixture::TearDown();
    }

    // A missing key and a value of another type both give an empty array, so check the size before
    // indexing into the result.
    PlistValue::Array persistentApps() {
        auto value = systemDock("persistent-apps");
        return value && value->isArray() ? *value->asArray() : PlistValue::Array{};
    }
    // What the macOS Dock shows: "spacer" or the tile's path.
    std::vector<std::string> shown() {
        std::vector<std::string> result;
        for (const auto& tile : persistentApps()) {
            auto entry = MacDockMirror::entry(tile);
            // A separator's entry carries an id that is new at each reading, so it is reduced to
            // one fixed word that can be compared. A tile without an entry shows as "?" instead of
            // vanishing from the list.
            result.push_back(entry && entry->starts_with("separator:") ? "spacer" : entry.value_or("?"));
        }
        return result;
    }
    // Takes the path as macOS writes it, not the one under the test's root. The GUID and a label
    // of choice are things the mirror doesn't write, so they tell a kept tile from a newly made
    // one.
    static PlistValue dockOwnTile(const std::string& macPath, const std::string& label) {
        return PlistValue(PlistValue::Dictionary{
            {"GUID", 12345},
            {"tile-data",
             PlistValue::Dictionary{{"file-label", label},
                                    {"file-data", PlistValue::Dictionary{{"_CFURLString", "file://" + macPath + "/"},
                                                                         {"_CFURLStringType", 15}}}}},
            {"tile-type", "file-tile"}});
    }
    // The Dock's full-width spacer. The mirror itself writes "small-spacer-tile", and reading has
    // to take both for a separator.
    static PlistValue spacer() {
        return PlistValue(
            PlistValue::Dictionary{{"tile-data", PlistValue::Dictionary{}}, {"tile-type", "spacer-tile"}});
    }
};

TEST_F(MacDockMirrorTests, SeparatorsBecomeOneSpacerBetweenItemsAndTheFinderIsNeverWritten) {
    const std::string separator = "separator:A";
    struct Case {
        const char* name;
        std::vector<std::string> entries;
        std::vector<std::string> shown;
    };
    // For {mail, A, B, notes, separator} the pair A, B becomes one spacer and the last separator
    // is dropped, which leaves mail, spacer, notes. A leading separator is dropped too, but one
    // after the Finder stays: the Finder counts as an item before it although it isn't written.
    // Tokens such as "item:launcher" and paths that don't exist leave no tile.
    for (const Case& c : std::vector<Case>{
             {"double and trailing separators",
              {mail, separator, "separator:B", notes, separator},
              {mail, "spacer", notes}},
             {"a leading separator", {separator, mail}, {mail}},
             {"a spacer after the Finder", {finder, separator, mail}, {"spacer", mail}},
             {"the Finder alone", {finder, mail, notes}, {mail, notes}},
             {"the Mac path of the Finder", {"/System/Library/CoreServices/Finder.app", mail}, {mail}},
             {"tokens and missing items",
              {"item:launcher", mail, "widget:X", "folder:Y", resolved("/Applications/Gone.app"), documents,
               "item:trash"},
              {mail, documents}},
         }) {
        // Starts each row with an empty Dock, so no tile of the row before is reused or taken for
        // an equal list.
        setSystemDock("persistent-apps", PlistValue::Array{});
        MacDockMirror::write(c.entries);
        EXPECT_EQ(shown(), c.shown) << c.name;
    }
}

TEST_F(MacDockMirrorTests, TilesAreWrittenAsTheMacOSDockKeepsThem) {
    MacDockMirror::write({mail, documents, "separator:X", notes});
    auto tiles = persistentApps();
    ASSERT_EQ(tiles.size(), 4u);
    // Compares the whole tile, so a missing key fails and so does an extra one. The URL holds the
    // path macOS knows, /Applications/Mail.app/, and not the place of the test's bundle on this
    // disk.
    EXPECT_EQ(
        tiles[0],
        PlistValue(PlistValue::Dictionary{
            {"tile-type", "file-tile"},
            {"tile-data", PlistValue::Dictionary{
                              {"file-data", PlistValue::Dictionary{{"_CFURLString", "file:///Applications/Mail.app/"},
                                                                   {"_CFURLStringType", 15}}},
                              {"file-label", "Mail"},
                              {"file-type", 41},
                              {"bundle-identifier", "test.Mail"}}}}));
    const PlistValue* documentsData = tiles[1].find("tile-data");
    ASSERT_TRUE(documentsData);
    EXPECT_EQ(*documentsData->find("file-data")->find("_CFURLString"), PlistValue(URLText::fileURL(documents, true)));
    // A folder has no bundle identifier, and the key is then left out instead of being written
    // empty.
    EXPECT_FALSE(documentsData->find("bundle-identifier"));
    EXPECT_EQ(tiles[2], PlistValue(PlistValue::Dictionary{{"tile-data", PlistValue::Dictionary{}},
                                                          {"tile-type", "small-spacer-tile"}}));
}

TEST_F(MacDockMirrorTests, AnAppTheMacOSDockListsKeepsItsOwnTile) {
    setSystemDock("persistent-apps", PlistValue::Array{dockOwnTile("/Applications/Notes.app", "My Notes")});
    MacDockMirror::write({mail, notes});
    auto tiles = persistentApps();
    ASSERT_EQ(tiles.size(), 2u);
    // Moved from first to second place but otherwise untouched. A newly made tile would have lost
    // the GUID and the label "My Notes".
    EXPECT_EQ(tiles[1], dockOwnTile("/Applications/Notes.app", "My Notes"));
}

TEST_F(MacDockMirrorTests, AnEqualSignatureWritesNothingAndRestartsNothing) {
    setSystemDock("persistent-apps", PlistValue::Array{dockOwnTile("/Applications/Mail.app", "Mail"), spacer(),
                                                       dockOwnTile("/Applications/Notes.app", "Notes")});
    const auto before = dockFile();
    // Reduces to mail, spacer, notes: the Finder and the launcher token drop out, separators 1 and
    // 2 become one, and the trailing one goes. That equals what the Dock holds, even though its
    // spacer is of the other width, so there is no reason to restart it.
    MacDockMirror::write({finder, mail, "separator:1", "separator:2", notes, "item:launcher", "separator:3"});
    EXPECT_EQ(dockFile(), before);
    EXPECT_EQ(dockRestarts(), 0);
    EXPECT_FALSE(defaults->object(DockSettings::macDockPersistentAppsBackup.name))
        << "nothing written, nothing backed up";
}

TEST_F(MacDockMirrorTests, OnlyTheFirstWriteMakesTheBackupAndRestoringPutsItBack) {
    const PlistValue::Array original{dockOwnTile("/Applications/Photos.app", "Photos")};
    setSystemDock("persistent-apps", original);
    MacDockMirror::write({mail});
    EXPECT_EQ(dockRestarts(), 1);
    EXPECT_EQ(defaults->array(DockSettings::macDockPersistentAppsBackup.name), original);
    // A second write with a different order. If it made a backup again, it would save our own
    // {mail} as the user's Dock and lose the original.
    MacDockMirror::write({notes, mail});
    EXPECT_EQ(shown(), (std::vector<std::string>{notes, mail}));
    EXPECT_EQ(defaults->array(DockSettings::macDockPersistentAppsBackup.name), original) << "the first backup stays";

    MacDockMirror::restoreBackup();
    EXPECT_EQ(persistentApps(), original);
    // The backup is removed once it is restored, so the next mirroring saves the user's Dock as it
    // is then.
    EXPECT_FALSE(defaults->object(DockSettings::macDockPersistentAppsBackup.name));
    // Two writes and one restore, with one restart each.
    EXPECT_EQ(dockRestarts(), 3);
    MacDockMirror::restoreBackup();
    EXPECT_EQ(dockRestarts(), 3) << "without a backup nothing happens";
}

TEST_F(MacDockMirrorTests, MirroredAppsLeaveTheRecentApps) {
    // Three recent tiles: one that is about to be mirrored, one that isn't, and one without a
    // path.
    setSystemDock("recent-apps", PlistValue::Array{dockOwnTile("/Applications/Mail.app", "Mail"),
                                                   dockOwnTile("/Applications/Photos.app", "Photos"),
                                                   PlistValue(PlistValue::Dictionary{{"tile-type", "file-tile"}})});
    MacDockMirror::write({mail, notes});
    auto recents = systemDock("recent-apps");
    ASSERT_TRUE(recents && recents->isArray());
    // Only Mail's tile is taken out. The tile without a path matches nothing and stays in the
    // preferences, but recentApps() below leaves it out because it names no app.
    ASSERT_EQ(recents->asArray()->size(), 2u);
    EXPECT_EQ(MacDockMirror::recentApps(), std::vector<std::string>{photos});
}

TEST_F(MacDockMirrorTests, RecentAppsAreEmptyWhenTheDockShowsNone) {
    setSystemDock("recent-apps", PlistValue::Array{dockOwnTile("/Applications/Mail.app", "Mail"),
                                                   dockOwnTile("/Applications/Gone.app", "Gone"), spacer()});
    EXPECT_EQ(MacDockMirror::recentApps(), std::vector<std::string>{mail}) << "gone apps and spacers are left out";
    // The tiles are still stored. It is the Dock's own switch that decides whether they count.
    setSystemDock("show-recents", false);
    EXPECT_TRUE(MacDockMirror::recentApps().empty());
}

TEST_F(MacDockMirrorTests, PinnedEntriesTurnSpacersIntoFreshSeparators) {
    setSystemDock("persistent-apps", PlistValue::Array{dockOwnTile("/Applications/Mail.app", "Mail"), spacer(),
                                                       PlistValue(PlistValue::Dictionary{{"tile-type", "file-tile"}})});
    // Read twice without a change in between, to compare the ids given to the same spacer.
    auto first = MacDockMirror::pinnedEntries();
    auto second = MacDockMirror::pinnedEntries();
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0], mail);
    EXPECT_TRUE(first[1].starts_with("separator:"));
    EXPECT_NE(first[1], second[1]);
    // The list ends with the Finder, although none of the three tiles names it.
    EXPECT_EQ(first[2], finder);
}

TEST_F(MacDockMirrorTests, BouncingIsSuppressedWithTheUsersOwnValueKept) {
    // Each row is a value the user may have had, the backup expected for it, and the restarts
    // caused by switching the suppression on.
    struct Case {
        const char* name;
        std::optional<PlistValue> before;
        std::optional<PlistValue> backup;
        int restartsOn;
    };
    // "__unset__" records that the key had no value, so that putting it back removes the key. When
    // the value is already true nothing has to be written and the Dock isn't restarted, yet the
    // backup is still made, so that ending the suppression leaves the user's true in place.
    for (const Case& c : {Case{"unset", std::nullopt, PlistValue("__unset__"), 1},
                          Case{"bouncing", PlistValue(false), PlistValue(false), 1},
                          Case{"already off", PlistValue(true), PlistValue(true), 0}}) {
        // Each row counts its restarts from zero, so the count of the row before has to go.
        SimulatedWorld::shared().reset();
        setSystemDock("no-bouncing", c.before);
        defaults->remove(DockSettings::macDockBouncingBackup.name);

        // Ending a suppression that never began finds no backup and must leave the user's value
        // alone.
        MacDockMirror::setBouncingSuppressed(false);
        EXPECT_EQ(systemDock("no-bouncing"), c.before) << c.name << ": nothing to put back";
        MacDockMirror::setBouncingSuppressed(true);
        EXPECT_EQ(systemDock("no-bouncing"), PlistValue(true)) << c.name;
        EXPECT_EQ(defaults->object(DockSettings::macDockBouncingBackup.name), c.backup) << c.name;
        EXPECT_EQ(dockRestarts(), c.restartsOn) << c.name;
        MacDockMirror::setBouncingSuppressed(false);
        EXPECT_EQ(systemDock("no-bouncing"), c.before) << c.name;
        EXPECT_FALSE(defaults->object(DockSettings::macDockBouncingBackup.name)) << c.name;
        // On and off cost the same: 2 restarts where the value changes, 0 where it was true all
        // along.
        EXPECT_EQ(dockRestarts(), 2 * c.restartsOn) << c.name;
    }
}

TEST_F(MacDockMirrorTests, WritesFollowTheProfilesAndTheSettingAfterAPause) {
    // Captured by reference and read when the mirror writes, so an edit made during the pause
    // still goes into that write.
    std::vector<std::string> active{mail, notes};
    Signal<> willChange;
    defaults->set("mirrorMacDock", true);
    auto& mirror = MacDockMirror::shared();
    // The mirror is given a way to read the active entries and a way to subscribe to changes; the
    // signal itself carries no entries.
    mirror.start({[&] { return active; },
                  [&](std::function<void()> heard) { return willChange.connect([heard] { heard(); }); }});
    // The start schedules a write by itself: nothing at 1.19 s, and the remaining 0.01 s completes
    // the pause of 1.2 s.
    clock.advance(1.19);
    EXPECT_TRUE(shown().empty());
    clock.advance(0.01);
    EXPECT_EQ(shown(), (std::vector<std::string>{mail, notes}));

    // Edits in quick succession: one write, 1.2 s after the last, with the profile as it is then.
    active = {notes};
    // Signals come at 0 and 1.0 s. At 2.0 s the old list still stands, though a pause counted from
    // the first signal would have ended at 1.2 s. At 2.3 s, 1.3 s after the second signal, the new
    // list is there.
    willChange.emit();
    clock.advance(1.0);
    active = {photos, notes};
    willChange.emit();
    clock.advance(1.0);
    EXPECT_EQ(shown(), (std::vector<std::string>{mail, notes}));
    clock.advance(0.3);
    EXPECT_EQ(shown(), (std::vector<std::string>{photos, notes}));
    // One restart for the write after the start and one for both edits together, so the {notes} in
    // between never reached the Dock.
    EXPECT_EQ(dockRestarts(), 2);

    // Turning mirroring off leaves the macOS Dock alone; back on (after the baseline) writes again.
    defaults->set("mirrorMacDock", false);
    // Lets the mirror hear of the setting before the next edit, so that the edit meets it switched
    // off.
    clock.runDue();
    active = {mail};
    willChange.emit();
    clock.advance(2);
    EXPECT_EQ(shown(), (std::vector<std::string>{photos, notes}));
    // Switching on schedules a write without a new signal, and it takes the profile as it is now,
    // including the edit made while mirroring was off.
    defaults->set("mirrorMacDock", true);
    clock.advance(1.2);
    EXPECT_EQ(shown(), std::vector<std::string>{mail});
}

// The first write after the start counts: mirroring turned on at once writes
// our apps after the pause.
TEST_F(MacDockMirrorTests, TurnedOnRightAfterTheStartTheMirrorWrites) {
    // No subscription is given, so the change of the setting is all that can cause this write.
    MacDockMirror::shared().start({[&] { return std::vector<std::string>{mail, notes}; }, {}});
    defaults->set("mirrorMacDock", true);
    clock.advance(1.2);
    EXPECT_EQ(shown(), (std::vector<std::string>{mail, notes}));
}

TEST_F(MacDockMirrorTests, BesideTheMacOSDockBouncingIsOffAndItsLookIsPolled) {
    defaults->set("moveBesideMacDock", true);
    defaults->set("dockMode", "alongside");
    SimulatedWorld::shared().setDisplays({Display{1, "Screen", Rect(0, 0, 1000, 800), 1, true}});
    setSystemDock("tilesize", 48.0);
    int announced = 0;
    auto observer =
        NotificationCenter::shared().observe("Harbex.dockPositionChanged", [&](const Notification&) { ++announced; });
    // Started without any callbacks: the bouncing and the polling don't need the entries. The
    // suppression is in place as soon as start() returns.
    MacDockMirror::shared().start({});
    EXPECT_EQ(systemDock("no-bouncing"), PlistValue(true));

    // The first look is what later ones are compared with, and finding it unchanged must not be
    // announced.
    clock.advance(2);
    EXPECT_EQ(announced, 0) << "the look did not change";
    // Written straight into the Dock's preferences, as System Settings would do it. The poll has
    // to find the change by itself.
    setSystemDock("orientation", "left");
    clock.advance(2);
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(BesideMacDock::measured(), DockPlacement::left);

    // Leaving the beside mode gives bouncing back; from then on the poll does nothing.
    defaults->set("dockMode", "replace");
    clock.runDue();
    // The key had no value before the beside mode, so it is removed again and not set to false.
    EXPECT_FALSE(systemDock("no-bouncing"));
    setSystemDock("orientation", "right");
    // Twice the time in which the change to the left edge was noticed, so a poll still at work
    // would have announced this one.
    clock.advance(4);
    EXPECT_EQ(announced, 1);
}
