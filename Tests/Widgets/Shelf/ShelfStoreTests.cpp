/*
 * Runs ShelfStore against a real preferences file kept under a temporary HOME, with real files on
 * disk as shelf entries. A test makes files, builds a store over the application's defaults
 * domain, and then compares the list in memory with what a separate read of that domain returns.
 * Time and the mouse are simulated: the clock moves when a test advances it, and the store asks
 * for the pressed buttons through a callback that reads the fixture's `buttons`.
 */
#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"
#include "Support/TemporaryFolder.h"
#include "Widgets/Shelf/ShelfStore.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace harbex {
namespace {

using Paths = std::vector<std::string>;

class ShelfStoreTest : public ::testing::Test {
protected:
    ManualClock clock;
    testing::TemporaryFolder home;
    // Must stay below `home`, whose path it reads while being constructed. Members are destroyed
    // in reverse order, so this object also goes before the folder does.
    testing::ScopedEnvironment homeVariable{"HOME", home.path};
    unsigned buttons = 0;

    // The store skips paths that do not exist, so entries have to be real files. The name may
    // contain folders, which are created first.
    std::string file(const std::string& name) {
        auto path = home / name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << name;
        return path;
    }
    std::shared_ptr<UserDefaults> defaults() { return UserDefaults::persistent(UserDefaults::applicationDomain); }
    std::unique_ptr<ShelfStore> makeStore() {
        auto store = std::make_unique<ShelfStore>(defaults(), [this] { return buttons; });
        return store;
    }
    // The "<absent>" entry tells a missing or mistyped value apart from a stored empty list, which
    // the check after clear() relies on.
    Paths stored() { return defaults()->stringArray(WidgetSettings::shelfItems.name).value_or(Paths{"<absent>"}); }
};

TEST_F(ShelfStoreTest, AddingPutsTheBatchFirstAndMovesEntriesAlreadyThere) {
    auto a = file("a"), b = file("b"), c = file("c");
    auto store = makeStore();
    store->add({c});
    store->add({a, b});
    EXPECT_EQ(store->items.get(), (Paths{a, b, c}));
    store->add({c});
    EXPECT_EQ(store->items.get(), (Paths{c, a, b}));
    EXPECT_EQ(stored(), (Paths{c, a, b}));
}

TEST_F(ShelfStoreTest, PathsAreStandardisedAndFoldersParkLikeFiles) {
    auto a = file("docs/a");
    auto store = makeStore();
    store->add({home / "docs/../docs/./a", home / "docs/"});
    EXPECT_EQ(store->items.get(), (Paths{a, home / "docs"}));
}

TEST_F(ShelfStoreTest, AFullShelfKeepsTheFortyNewest) {
    Paths old;
    // Added one at a time, so old[38] ends up in front. Three more make 42, and the two oldest,
    // old[0] and old[1], fall off: index 3 is old[38] and the last is old[2].
    for (int i = 0; i < 39; ++i)
        old.push_back(file("old" + std::to_string(i)));
    auto store = makeStore();
    for (const auto& path : old)
        store->add({path});
    store->add({file("n1"), file("n2"), file("n3")});
    ASSERT_EQ(store->items->size(), 40u);
    EXPECT_EQ(store->items->at(3), old[38]);
    EXPECT_EQ(store->items->back(), old[2]);
}

TEST_F(ShelfStoreTest, MissingPathsAreSkippedAndABatchOfNoneWritesNothing) {
    auto a = file("a"), b = file("b");
    auto store = makeStore();
    store->add({a, home / "gone", b});
    EXPECT_EQ(store->items.get(), (Paths{a, b}));
    // Replaces the stored list with a plain text behind the store's back. Had the second add
    // written anything, the marker would be gone.
    defaults()->set(WidgetSettings::shelfItems.name, PlistValue("marker"));
    store->add({home / "gone"});
    EXPECT_EQ(store->items.get(), (Paths{a, b}));
    EXPECT_EQ(defaults()->string(WidgetSettings::shelfItems.name), std::optional<std::string>("marker"));
}

TEST_F(ShelfStoreTest, RemovingSomethingNotThereStillRewritesTheList) {
    auto a = file("a");
    auto store = makeStore();
    store->add({a});
    // With the key deleted, the list can come back only if remove() writes it, even though the
    // path it is given is not on the shelf.
    defaults()->remove(WidgetSettings::shelfItems.name);
    store->remove(home / "never");
    EXPECT_EQ(stored(), (Paths{a}));
    store->clear();
    EXPECT_EQ(stored(), Paths{});
}

TEST_F(ShelfStoreTest, EntriesDeletedWhileNotRunningArePrunedAtCreation) {
    auto a = file("a"), b = file("b");
    // This store is a temporary that is destroyed at the end of the statement, so the file is
    // deleted while no store exists.
    makeStore()->add({a, b});
    std::filesystem::remove(a);
    auto store = makeStore();
    EXPECT_EQ(store->items.get(), (Paths{b}));
    EXPECT_EQ(stored(), (Paths{b}));
}

TEST_F(ShelfStoreTest, AStoredValueThatIsNotAListOfTextsReadsAsEmptyAndIsNotRewrittenAtOnce) {
    // One number among the texts makes the whole list read as empty, not as the one valid entry.
    // The count of 2 below shows that the stored value was left alone.
    defaults()->set(WidgetSettings::shelfItems.name, PlistValue(PlistValue::Array{PlistValue("x"), PlistValue(3)}));
    auto store = makeStore();
    EXPECT_TRUE(store->items->empty());
    EXPECT_EQ(defaults()->array(WidgetSettings::shelfItems.name)->size(), 2u);
}

TEST_F(ShelfStoreTest, AnUnreadableSettingsFileIsSetAsideNotOverwritten) {
    auto a = file("a");
    std::filesystem::create_directories(home / "Library/Preferences");
    std::ofstream(home / "Library/Preferences/QZ.Harbex.plist") << "<plist><dict><key>shelfItems</key><arr";
    auto store = makeStore();
    EXPECT_TRUE(store->items->empty());
    store->add({a});
    // The copy is recognised by its content, so the test does not depend on the name it is given.
    bool keptAside = false;
    for (const auto& entry : std::filesystem::directory_iterator(home / "Library/Preferences")) {
        std::ifstream in(entry.path());
        std::string text((std::istreambuf_iterator<char>(in)), {});
        keptAside |= text == "<plist><dict><key>shelfItems</key><arr";
    }
    EXPECT_TRUE(keptAside);
    EXPECT_EQ(stored(), (Paths{a}));
}

TEST_F(ShelfStoreTest, TheHighlightEndsAfterTheMouseIsReleased) {
    auto store = makeStore();
    buttons = 1;
    store->isTargeted = true;
    clock.advance(5);
    EXPECT_TRUE(store->isTargeted.get()); // held for as long as the button is
    buttons = 0;
    // The highlight outlasts the release for a moment: still on after 0.3 s, off by 0.9 s in
    // total.
    clock.advance(0.3);
    EXPECT_TRUE(store->isTargeted.get());
    clock.advance(0.6);
    EXPECT_FALSE(store->isTargeted.get());
}

TEST_F(ShelfStoreTest, AHighlightClearedQuicklyEndsTheWatchWithoutAWrite) {
    auto store = makeStore();
    int changes = 0;
    auto counting = store->isTargeted.observeDidChange([&](bool) { ++changes; });
    store->isTargeted = true;
    clock.advance(0.1);
    store->isTargeted = false;
    clock.advance(2);
    // The two changes are the test's own writes, so the watch must add none in the two seconds
    // after the clear.
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(store->isTargeted.get());
}

} // namespace
} // namespace harbex
