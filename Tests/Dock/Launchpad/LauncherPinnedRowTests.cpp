/*
 * Covers the launcher's pinned row and its folders, from list edits to the values kept in the
 * defaults. The first tests call the static row functions on plain strings. The others build an
 * AppLibrary on a LaunchpadWorld, where a scan waits in a queue until runScan runs it, so the
 * library has to exist before runScan and its entries are looked up afterwards. Writes that bypass
 * the library are followed by clock.runDue before the result is read.
 */
#include "Dock/Launchpad/AppLibrary.h"
#include "Dock/Launchpad/LauncherPinnedRow.h"
#include "LaunchpadTestWorld.h"

#include <gtest/gtest.h>

using namespace harbex;
using namespace harbex::testing;

using Row = std::vector<std::string>;

// The moved item ends at the index the target had: A over C lands at index 2, after C, while D
// over B lands at index 1, before B. An item dropped on itself, or a move where either name is
// missing from the row, leaves the order alone.
TEST(LauncherPinnedRow, AMovedItemTakesTheTargetsPlace) {
    struct Case {
        const char *moved, *over;
        Row expected;
    } cases[] = {
        {"A", "C", {"B", "C", "A", "D"}}, {"D", "B", {"A", "D", "B", "C"}}, {"A", "A", {"A", "B", "C", "D"}},
        {"X", "B", {"A", "B", "C", "D"}}, {"A", "X", {"A", "B", "C", "D"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LauncherPinnedRow::moving({"A", "B", "C", "D"}, c.moved, c.over), c.expected) << c.moved << c.over;
}

// The new apps go in where the token stood. An app already pinned elsewhere keeps its own place,
// so B is not added again, and a repeated X goes in once. Without the token in the row, nothing is
// added.
TEST(LauncherPinnedRow, ReplacingAFolderTokenAddsEachAppOnce) {
    EXPECT_EQ(LauncherPinnedRow::replacing({"A", "T", "B"}, "T", {"X", "B"}), (Row{"A", "X", "B"}));
    EXPECT_EQ(LauncherPinnedRow::replacing({"A", "T", "B"}, "T", {"X", "Y", "X"}), (Row{"A", "X", "Y", "B"}));
    EXPECT_EQ(LauncherPinnedRow::replacing({"A", "B"}, "T", {"X"}), (Row{"A", "B"}));
}

TEST(AppLibraryPinned, StoresChangesAndReadsOutsideWrites) {
    LaunchpadWorld world;
    world.bundle(world.applications(), "A.app");
    AppLibrary library(world.services());
    world.runScan();
    // The entry exists only once the scan has been delivered, so this lookup must come after
    // runScan.
    const AppEntry a = *library.entry(world.applications() + "/A.app");
    library.setPinned(true, a);
    library.setPinned(true, a);
    EXPECT_EQ(library.pinned.get(), Row{a.id});
    EXPECT_EQ(world.defaults->stringArray("appsFolderPinned"), Row{a.id});
    library.replacePinned(a.id, {"x", "x", "y"});
    EXPECT_EQ(library.pinned.get(), (Row{"x", "y"}));

    // Written straight to the defaults, as another writer would do; the library shows the new row
    // once the due work has run.
    world.defaults->set("appsFolderPinned", PlistValue::Array{PlistValue("z")});
    world.clock.runDue();
    EXPECT_EQ(library.pinned.get(), Row{"z"});
}

TEST(AppLibraryPinned, PinnedAppsResolveAppsAndFoldersAndSkipTheRest) {
    LaunchpadWorld world;
    world.bundle(world.applications(), "A.app");
    AppLibrary library(world.services());
    world.runScan();
    LauncherFolder folder{UUID(), "Tools", {world.applications() + "/A.app"}, std::nullopt};
    library.saveFolders({folder});
    library.replacePinned("none", {});
    // Of the four pins, the missing bundle and the unknown folder token yield no entry, and the
    // two that resolve keep their stored order. A.app still resolves by itself although it is also
    // inside the folder.
    world.defaults->set("appsFolderPinned",
                        PlistValue::Array{PlistValue(folder.token()), PlistValue("/gone.app"),
                                          PlistValue(world.applications() + "/A.app"), PlistValue("lfolder:nothing")});
    world.clock.runDue();
    const auto entries = library.pinnedApps();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].id, folder.token());
    EXPECT_EQ(entries[0].name, "Tools");
    EXPECT_EQ(entries[0].url, "/");
    EXPECT_EQ(entries[1].name, "A");
}

TEST(LauncherFolders, OneBadEntryCostsOnlyItselfAndIsKeptAside) {
    LaunchpadWorld world;
    const std::string good = R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","name":"Work","apps":["/A.app"]})";
    const std::string stored =
        "[" + good + R"(,{"id":"not a uuid","name":"Bad","apps":[]},{"name":"No id","apps":[]}])";
    world.defaults->set("appsFolderFolders", PlistValue::Data(stored.begin(), stored.end()));

    AppLibrary library(world.services());
    ASSERT_EQ(library.folders->size(), 1u);
    EXPECT_EQ(library.folders.get()[0].name, "Work");
    EXPECT_FALSE(library.folders.get()[0].anchor);

    auto next = library.folders.get();
    next[0].name = "Play";
    library.saveFolders(next);
    // Saving writes a list without the two unreadable entries, so the earlier bytes must survive
    // under a second key or they would be lost.
    const auto aside = world.defaults->data(LauncherSettings::appsFolderFoldersSetAside.name);
    ASSERT_TRUE(aside);
    EXPECT_EQ(std::string(aside->begin(), aside->end()), stored) << "the unreadable value is kept whole";
    EXPECT_EQ(AppLibrary::loadFolders(*world.defaults).at(0).name, "Play");
}

TEST(LauncherFolders, StoredFormWritesAnchorOnlyWhenSet) {
    const auto id = *UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    const auto data = LauncherFolderCoding::encode({{id, "W", {"/A.app"}, std::nullopt}, {id, "X", {}, "/A.app"}});
    // The comparison is byte for byte, so key order and the lack of spaces count too. An empty app
    // list is still written as [], while an unset anchor leaves out its key.
    EXPECT_EQ(std::string(data.begin(), data.end()),
              R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","name":"W","apps":["/A.app"]},)"
              R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","name":"X","apps":[],"anchor":"/A.app"}])");
}
