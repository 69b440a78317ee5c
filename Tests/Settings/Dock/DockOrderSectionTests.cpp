/*
 * Checks the settings section that lists the Dock's entries and lets the user add, remove, hide
 * and move them. Each test starts from a stored profile with the Finder, Mail and the trash, calls
 * the section, and compares its rows, order and selection with the stored entries. Edits must
 * reach the store at once, keep the fixed entries in place and do nothing while the layout is
 * locked.
 */
#include "Dock/Model/DockModelTestWorld.h"
#include "Settings/Dock/DockOrderSection.h"

#include <gtest/gtest.h>

namespace harbex::testing {
namespace {

class DockOrderSectionTest : public DockModelWorld {
protected:
    // Built together with the fixture, before SetUp stores the entries, so the section must not
    // rely on what it could read at construction.
    DockOrderSection section;
    std::string mail, notes, maps;

    void SetUp() override {
        DockModelWorld::SetUp();
        mail = makeApp("Mail");
        notes = makeApp("Notes");
        maps = makeApp("Maps");
        setEntries({DockProfile::finderPath(), mail, "item:trash"});
    }
    // A missing entry gives the list's size, so it counts as behind everything else. A check that
    // something comes before the trash therefore fails if that entry is absent.
    long position(const std::vector<std::string>& list, const std::string& entry) {
        return std::find(list.begin(), list.end(), entry) - list.begin();
    }
};

// Starting from Mail and the trash, the order becomes Mail, Notes, Maps, trash: the chosen apps
// keep the order in which they were passed.
TEST_F(DockOrderSectionTest, ChosenAppsLandBeforeTheTrashAndTheFirstIsSelected) {
    section.addApplications({notes, maps});
    const auto order = section.order();
    EXPECT_LT(position(order, mail), position(order, notes));
    EXPECT_EQ(position(order, notes) + 1, position(order, maps));
    EXPECT_LT(position(order, maps), position(order, "item:trash"));
    EXPECT_EQ(section.selected, notes);
}

// Each of the four paths is refused for its own reason: Mail is already placed, the Finder is
// fixed, Maps sits in the Tools folder, and readme.txt is not an app.
TEST_F(DockOrderSectionTest, DuplicatesTheFinderAndAppsInsideAppFoldersAreSkipped) {
    DockFolder group;
    group.id = UUID::random();
    group.name = "Tools";
    group.content = DockFolder::Apps{maps};
    DockFolderStore::shared().save(group);
    setEntries({DockProfile::finderPath(), mail, DockEntry::folder(group.id), "item:trash"});
    // Selecting something beforehand shows that an add without any result does not clear or move
    // the selection.
    section.selected = "item:trash";
    const auto before = entries();

    section.addApplications({mail, DockProfile::finderPath(), maps, resolved("/Documents/readme.txt")});
    EXPECT_EQ(entries(), before) << "nothing was written";
    EXPECT_EQ(section.selected, "item:trash") << "the selection stays";
}

// Removing the launcher only switches showLauncher off. Its row has to stay, since setShown on
// that row is the way to bring it back, and that also selects it again.
TEST_F(DockOrderSectionTest, RemovingTheLauncherHidesItAndTheRowStays) {
    section.selected = "item:launcher";
    EXPECT_EQ(section.removeHelp(), "Hide the Tilegrove tile");
    section.remove(section.selected);
    EXPECT_FALSE(defaults->boolValue("showLauncher"));
    const auto rows = section.rows();
    EXPECT_NE(std::find(rows.begin(), rows.end(), "item:launcher"), rows.end());
    EXPECT_FALSE(section.selected);
    EXPECT_FALSE(section.canRemove("item:launcher"));
    section.selected = "item:launcher";
    EXPECT_EQ(section.removeHelp(), "Hide the Tilegrove tile");

    section.setShown("item:launcher", true);
    EXPECT_TRUE(defaults->boolValue("showLauncher"));
    EXPECT_EQ(section.selected, "item:launcher");
}

TEST_F(DockOrderSectionTest, FixedRowsCannotBeRemoved) {
    const auto before = entries();
    for (const std::string& entry : std::vector<std::string>{"item:recents", "item:trash", DockProfile::finderPath()}) {
        EXPECT_FALSE(section.canRemove(entry)) << entry;
        // Called although canRemove said no: remove must check for itself and leave fixed entries
        // alone.
        section.remove(entry);
    }
    EXPECT_EQ(entries(), before);
    EXPECT_TRUE(section.canRemove(mail));
    section.remove(mail);
    EXPECT_EQ(entryCount(mail), 0);
}

// The separator goes behind Mail, the last entry before the trash, and not at the very end.
TEST_F(DockOrderSectionTest, ASeparatorLandsAfterThePlacedEntriesAndIsSelected) {
    section.addSeparator();
    const auto order = section.order();
    // selected is optional, so the test must stop here if it is empty; the lines below dereference
    // it.
    ASSERT_TRUE(section.selected);
    EXPECT_EQ(position(order, *section.selected), position(order, mail) + 1);
    EXPECT_EQ(section.title(*section.selected), "Separator");
}

TEST_F(DockOrderSectionTest, WidgetsAreAddedAndRemovedForTheWholeDock) {
    section.addWidget(DockWidgetKind::aiUsage);
    ASSERT_TRUE(section.selected);
    const auto added = section.widget(*section.selected);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->size, WidgetSize::large);
    EXPECT_EQ(section.detail(*section.selected), "Large");
    const auto offered = section.offeredWidgetKinds();
    EXPECT_NE(std::find(offered.begin(), offered.end(), DockWidgetKind::clock), offered.end());
    EXPECT_EQ(std::find(offered.begin(), offered.end(), DockWidgetKind::search), offered.end());

    // Copied first, because removing an entry can clear the selection the token is read from.
    const std::string token = *section.selected;
    section.remove(token);
    EXPECT_FALSE(section.widget(token));
    const auto rows = section.rows();
    EXPECT_EQ(std::find(rows.begin(), rows.end(), token), rows.end());
}

// Each kind of edit is tried once under the lock. All four are refused, yet only one notice
// appears, so quick repeats do not pile up messages.
TEST_F(DockOrderSectionTest, EveryChangeIsRefusedWhileLocked) {
    lock(true);
    const auto before = entries();
    section.addApplications({notes});
    section.addSeparator();
    section.remove(mail);
    section.move({0}, 3);
    EXPECT_EQ(entries(), before);
    EXPECT_EQ(notices.size(), 1u) << "one refusal within 1.5 s";
}

TEST_F(DockOrderSectionTest, AMovePutsTheProfileSwitcherFirst) {
    setEntries({DockProfile::finderPath(), "item:profile", mail, "item:trash"});
    const auto rows = section.rows();
    // move takes row positions, so the index is looked up in rows() and not in the stored entries,
    // which may be laid out differently.
    const auto from = static_cast<std::size_t>(position(rows, mail));
    // Mail is dropped at row 0, yet the store ends up with the switcher at 0 and Mail at 1: the
    // switcher keeps first place whatever is moved to the front.
    section.move({from}, 0);
    const auto stored = entries();
    ASSERT_GE(stored.size(), 2u);
    EXPECT_EQ(stored[0], "item:profile");
    EXPECT_EQ(stored[1], mail);
}

TEST_F(DockOrderSectionTest, PickingAnotherProfileListsItsEntriesWithoutActivatingIt) {
    const UUID active = DockProfileStore::shared().activeID.get();
    const auto other = DockProfileStore::shared().add("Play", "gamecontroller.fill", ProfileColor::pink, {maps});
    section.selected = mail;
    // Choosing a profile changes only what the section lists. The selection is dropped, since Mail
    // belongs to the profile shown before and is not in this one.
    section.choose(other.id);
    EXPECT_FALSE(section.selected);
    const auto rows = section.rows();
    EXPECT_NE(std::find(rows.begin(), rows.end(), maps), rows.end());
    EXPECT_EQ(DockProfileStore::shared().activeID.get(), active);
}

} // namespace
} // namespace harbex::testing
