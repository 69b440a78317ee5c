/*
 * Checks the profile store from its first load through each kind of edit: seeding, decoding,
 * unique names and colours, tidy entry lists, the active profile and change announcements. The
 * store loads from the defaults and the simulated system dock when shared() first builds it, so
 * stored data must be in place before that call, and resetShared() makes the next call load again.
 * Results are checked both in the store's memory and in the bytes it writes under dockProfiles.
 */
#include "Dock/Model/DockProfileStore.h"
#include "DockModelTestSupport.h"
#include "Foundation/Json.h"

namespace harbex::testing {
namespace {

class DockProfileStoreTests : public DockModelFixture {
protected:
    // The entry that closes a normalised list, in the resolved form the store uses.
    std::string finder() { return resolved("/System/Library/CoreServices/Finder.app"); }

    // The list is stored as raw bytes, not as a string value, because that is the form in which it
    // is read back.
    void storeProfiles(const std::string& json) {
        defaults->set("dockProfiles", PlistValue::Data(json.begin(), json.end()));
    }
    // A missing value and an empty one both come back as an empty string.
    std::string storedProfiles() {
        auto data = defaults->data("dockProfiles");
        return data ? std::string(data->begin(), data->end()) : "";
    }
    // The parts are joined without escaping, so ids, names and colours must not hold quotes or
    // backslashes. The pinned list is empty on purpose: loading has to add the Finder.
    static std::string profileJson(const std::string& id, const std::string& name, const std::string& color) {
        return R"({"id":")" + id + R"(","name":")" + name + R"(","symbol":"star","color":")" + color +
               R"(","pinnedPaths":[]})";
    }
};

// Fixed ids let a test store the active id before the store exists.
const std::string id1 = "11111111-1111-4111-8111-111111111111";
const std::string id2 = "22222222-2222-4222-8222-222222222222";
const std::string id3 = "33333333-3333-4333-8333-333333333333";

TEST_F(DockProfileStoreTests, SeedsFromTheLegacyListFirst) {
    // Both sources are filled to show that the older list wins: Bar must not appear. The repeated
    // Foo collapses to one entry and the Finder is added at the end.
    defaults->set("pinnedApps", PlistValue::Array{"/Applications/Foo.app", "/Applications/Foo.app"});
    setSystemDock(
        "persistent-apps",
        PlistValue::Array{PlistValue::Dictionary{
            {"tile-data",
             PlistValue::Dictionary{
                 {"file-data", PlistValue::Dictionary{{"_CFURLString", "file:///Applications/Bar.app/"}}}}}}});
    auto& store = DockProfileStore::shared();
    ASSERT_EQ(store.profiles->size(), 1u);
    const auto profile = store.active();
    EXPECT_EQ(profile.name, "Personal");
    EXPECT_EQ(profile.symbol, "house.fill");
    EXPECT_EQ(profile.color, ProfileColor::blue);
    EXPECT_EQ(profile.pinnedPaths, (std::vector<std::string>{"/Applications/Foo.app", finder()}));
    // Written back at once, compact, in field order, with the active id.
    EXPECT_EQ(storedProfiles(), "[" + compactText(profile.toJson()) + "]");
    EXPECT_EQ(defaults->string("activeProfileID"), profile.id.uuidString());
}

TEST_F(DockProfileStoreTests, SeedsFromTheMacDocksPinnedTiles) {
    auto tile = [](const std::string& url) {
        return PlistValue::Dictionary{
            {"tile-data", PlistValue::Dictionary{{"file-data", PlistValue::Dictionary{{"_CFURLString", url}}}}}};
    };
    // Four kinds of tile: a percent-encoded URL, a spacer, a plain path and an empty dictionary.
    // The empty one yields no entry, so the fourth path is the added Finder.
    setSystemDock("persistent-apps",
                  PlistValue::Array{tile("file:///Applications/Bar%20Baz.app/"),
                                    PlistValue::Dictionary{{"tile-type", "spacer-tile"}},
                                    tile("/System/Applications/Mail.app"), PlistValue::Dictionary{}});
    const auto paths = DockProfileStore::shared().active().pinnedPaths;
    ASSERT_EQ(paths.size(), 4u);
    EXPECT_EQ(paths[0], resolved("/Applications/Bar Baz.app"));
    // Only the prefix is compared, because the rest of a separator entry is not fixed by its tile.
    EXPECT_TRUE(paths[1].starts_with("separator:"));
    EXPECT_EQ(paths[2], resolved("/System/Applications/Mail.app"));
    EXPECT_EQ(paths[3], finder());
}

TEST_F(DockProfileStoreTests, SeedsTheDefaultAppsThatExistWhenTheMacDockHasOnlyTheFinder) {
    // Notes is created first but listed second: the order comes from the built-in list of
    // defaults, and defaults that are not installed are left out.
    makeApp("/System/Applications/Notes.app");
    makeApp("/Applications/Safari.app");
    const auto paths = DockProfileStore::shared().active().pinnedPaths;
    EXPECT_EQ(paths, (std::vector<std::string>{resolved("/Applications/Safari.app"),
                                               resolved("/System/Applications/Notes.app"), finder()}));
}

TEST_F(DockProfileStoreTests, AnUnreadableArrayIsKeptAsideAndReplacedByAFreshProfile) {
    // In turn: a second profile with an unknown colour, a profile without a symbol, an object
    // instead of an array, and an empty array. One bad profile makes the whole array unreadable;
    // the good "Work" beside it is not loaded on its own.
    for (const std::string& bad :
         {"[" + profileJson(id1, "Work", "blue") + "," + profileJson(id2, "Home", "magenta") + "]",
          std::string(R"([{"id":")" + id1 + R"(","name":"Work","color":"blue","pinnedPaths":[]}])"), std::string("{}"),
          std::string("[]")}) {
        // The reset has to come before shared(), or the store of the previous round would answer
        // and the new bytes would never be read.
        DockProfileStore::resetShared();
        storeProfiles(bad);
        auto& store = DockProfileStore::shared();
        ASSERT_EQ(store.profiles->size(), 1u);
        EXPECT_EQ(store.active().name, "Personal");
        // The fresh profile is saved during loading, without waiting for an edit.
        EXPECT_EQ(storedProfiles(), DockProfile::encodeList(store.profiles.get()));
        if (bad != "[]") { // an empty list loses nothing
            EXPECT_TRUE(keptAside("dockProfiles", bad)) << bad;
        }
    }
}

TEST_F(DockProfileStoreTests, TheLauncherTitleNamesTheActiveProfileWhileItsDotIsShown) {
    storeProfiles("[" + profileJson(id1, "Work", "blue") + "," + profileJson(id2, "Home", "red") + "]");
    defaults->set(DockSettings::activeProfileID.name, id2);
    auto& store = DockProfileStore::shared();
    EXPECT_EQ(store.launcherProfileName(), "Home"); // on when nothing is stored
    defaults->set("launcherProfileDot", true);
    store.activate(*UUID::parse(id1));
    EXPECT_EQ(store.launcherProfileName(), "Work");
    defaults->set("launcherProfileDot", false);
    EXPECT_EQ(store.launcherProfileName(), std::nullopt);
}

TEST_F(DockProfileStoreTests, StartUpRecoloursDuplicatesAndPicksTheActiveProfile) {
    // All three claim blue. The first keeps it and the later ones take the next free colours in
    // order, orange and then green.
    storeProfiles("[" + profileJson(id1, "A", "blue") + "," + profileJson(id2, "B", "blue") + "," +
                  profileJson(id3, "C", "blue") + "]");
    defaults->set("activeProfileID", id2);
    auto& store = DockProfileStore::shared();
    ASSERT_EQ(store.profiles->size(), 3u);
    EXPECT_EQ(store.profiles.get()[0].color, ProfileColor::blue);
    EXPECT_EQ(store.profiles.get()[1].color, ProfileColor::orange);
    EXPECT_EQ(store.profiles.get()[2].color, ProfileColor::green);
    EXPECT_NE(storedProfiles().find(R"("color":"green")"), std::string::npos);
    EXPECT_EQ(store.active().name, "B");
    // The stored list was empty, so the Finder is its only entry.
    EXPECT_EQ(store.active().pinnedPaths, std::vector<std::string>{finder()});

    DockProfileStore::resetShared();
    // An active id that cannot be read falls back to the first profile instead of failing.
    defaults->set("activeProfileID", "not a uuid");
    EXPECT_EQ(DockProfileStore::shared().active().name, "A");
}

TEST_F(DockProfileStoreTests, AddUniquesNamesAndPicksFreeColours) {
    auto& store = DockProfileStore::shared(); // Personal, blue
    // Blue already belongs to the seeded profile, so the first free colour is given instead.
    EXPECT_EQ(store.add("Work", "briefcase", ProfileColor::blue, {}).color, ProfileColor::orange);
    // Numbering starts at 2, since the plain name counts as the first.
    EXPECT_EQ(store.add("Work", "briefcase", ProfileColor::pink, {}).name, "Work 2");
    // Pink went to "Work 2", and blue and orange are taken too, so green is the first free colour.
    const auto third = store.add("Work", "briefcase", ProfileColor::pink, {});
    EXPECT_EQ(third.name, "Work 3");
    EXPECT_EQ(third.color, ProfileColor::green);

    // Index 0 is the seeded Personal profile; the first "Work" follows it.
    const UUID work = store.profiles.get()[1].id;
    EXPECT_EQ(store.duplicate(work)->name, "Work Copy");
    EXPECT_EQ(store.duplicate(work)->name, "Work Copy 2");
    // An id that no profile has gives an empty result and adds nothing.
    EXPECT_FALSE(store.duplicate(UUID()));
    EXPECT_EQ(store.activeID.get(), store.profiles.get()[0].id); // adding does not activate

    // Six profiles exist here and six more use up the free colours. After that the requested
    // colour is given although it is already in use.
    while (store.profiles->size() < 12)
        store.add("More", "star", ProfileColor::blue, {});
    EXPECT_EQ(store.add("Full", "star", ProfileColor::blue, {}).color, ProfileColor::blue);
}

TEST_F(DockProfileStoreTests, UpdateSwapsColoursAndWritesOnlyChanges) {
    auto& store = DockProfileStore::shared();
    const auto b = store.add("B", "star", ProfileColor::green, {});
    // This is a copy; changing it has no effect until it is passed to update().
    DockProfile a = store.active();
    a.color = ProfileColor::green;

    int announcements = 0;
    auto subscription = store.willChange.connect([&] { ++announcements; });
    // Green belongs to B, so B receives the old blue in exchange. Both profiles change under a
    // single announcement.
    store.update(a);
    EXPECT_EQ(store.active().color, ProfileColor::green);
    EXPECT_EQ(store.profiles.get()[1].color, ProfileColor::blue);
    EXPECT_EQ(announcements, 1);

    const std::string before = storedProfiles();
    defaults->set("dockProfiles", PlistValue::Data{}); // a write would replace this
    DockProfile same = store.active();
    // The two entries collapse into one, which is the list the profile already has, so there is
    // neither an announcement nor a write.
    same.pinnedPaths = {finder(), finder()}; // equal once normalised
    store.update(same);
    EXPECT_EQ(announcements, 1);
    EXPECT_TRUE(defaults->data("dockProfiles")->empty());
    (void)before;
    (void)b;
}

TEST_F(DockProfileStoreTests, EntriesAreNormalisedAndToggled) {
    auto& store = DockProfileStore::shared();
    const UUID id = store.active().id;
    // Duplicates go, the order stays, and the missing Finder is appended.
    store.setPinnedPaths({"/Applications/Safari.app", "/Applications/Safari.app"}, id);
    EXPECT_EQ(store.active().pinnedPaths, (std::vector<std::string>{"/Applications/Safari.app", finder()}));

    store.setPinnedPaths({"item:profile", "/A.app", "/B.app", "item:recents", "item:trash", finder()}, id);
    // The Finder cannot be toggled off; the list still ends with it.
    store.toggle(finder(), id);
    EXPECT_EQ(store.active().pinnedPaths.back(), finder());
    store.toggle("/A.app", id);
    EXPECT_EQ(store.active().pinnedPaths,
              (std::vector<std::string>{"item:profile", "/B.app", "item:recents", "item:trash", finder()}));
    // The entry does not return to its old place between the profile item and B: removing it
    // forgets where it was.
    store.toggle("/A.app", id); // back at its default place, before the Trash
    EXPECT_EQ(store.active().pinnedPaths,
              (std::vector<std::string>{"item:profile", "/B.app", "item:recents", "/A.app", "item:trash", finder()}));
}

TEST_F(DockProfileStoreTests, DeletingKeepsAtLeastOneProfile) {
    auto& store = DockProfileStore::shared();
    const UUID first = store.active().id;
    // The last profile cannot be removed, so there is always one to be active.
    store.remove(first);
    EXPECT_EQ(store.profiles->size(), 1u);

    const auto second = store.add("Two", "star", ProfileColor::red, {});
    store.add("Three", "star", ProfileColor::teal, {});
    store.activate(second.id);
    EXPECT_EQ(defaults->string("activeProfileID"), second.id.uuidString());
    // Removing the active profile makes the first one active.
    store.remove(second.id);
    EXPECT_EQ(store.activeID.get(), first);
    EXPECT_EQ(store.profiles->size(), 2u);

    int announcements = 0;
    auto subscription = store.willChange.connect([&] { ++announcements; });
    // Neither call changes the active profile, so listeners hear nothing.
    store.activate(first); // already active
    store.activate(UUID());
    EXPECT_EQ(announcements, 0);
    store.remove(UUID()); // nothing to remove, but announced and saved
    EXPECT_EQ(announcements, 1);
}

TEST_F(DockProfileStoreTests, ReplaceAllChoosesTheActiveProfile) {
    auto& store = DockProfileStore::shared();
    const UUID original = store.active().id;
    // An empty list is ignored as a whole, which keeps the existing profile and its id.
    store.replaceAll({}, std::nullopt);
    EXPECT_EQ(store.active().id, original);

    DockProfile x{UUID(), "X", "star", ProfileColor::red, {}};
    DockProfile y{UUID(), "Y", "star", ProfileColor::red, {"/A.app"}};
    // The new id matches neither profile, so the first becomes active. Both ask for red; x keeps
    // it and y gets blue, the first free colour.
    store.replaceAll({x, y}, UUID());
    EXPECT_EQ(store.active().id, x.id);
    EXPECT_EQ(store.profiles.get()[1].color, ProfileColor::blue);
    EXPECT_EQ(store.profiles.get()[1].pinnedPaths, (std::vector<std::string>{"/A.app", finder()}));

    store.activate(y.id);
    // Without a requested id, the active profile stays active as long as the new list still holds
    // it. A matching id takes precedence.
    store.replaceAll({x, y}, std::nullopt);
    EXPECT_EQ(store.active().id, y.id);
    store.replaceAll({x, y}, x.id);
    EXPECT_EQ(store.active().id, x.id);
}

TEST_F(DockProfileStoreTests, ProfileJsonRoundTripsAndReadsAnyKeyOrder) {
    DockProfile profile{*UUID::parse(id1), "Work \"Q\"", "briefcase", ProfileColor::graphite, {"/A.app", "item:trash"}};
    EXPECT_EQ(
        compactText(profile.toJson()),
        R"({"id":")" + id1 +
            R"(","name":"Work \"Q\"","symbol":"briefcase","color":"graphite","pinnedPaths":["/A.app","item:trash"]})");
    // The same profile with its keys in reverse order: writing has a fixed order, reading goes by
    // key.
    auto decoded = DockProfile::decodeList(
        R"([{"pinnedPaths":["/A.app","item:trash"],"color":"graphite","symbol":"briefcase","name":"Work \"Q\"","id":")" +
        std::string("11111111-1111-4111-8111-111111111111") + R"("}])");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->front(), profile);
    EXPECT_EQ(systemColorName(ProfileColor::graphite), "gray");
}

} // namespace
} // namespace harbex::testing
