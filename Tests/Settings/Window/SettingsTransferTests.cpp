/*
 * Checks saving chosen settings categories to a property list and bringing them back, first
 * through SettingsTransfer and then through the flow behind the sheet and its alerts. An import
 * passes through read, which refuses foreign data, then apply, which writes the checked categories
 * and returns those it skipped, then applyAIUsage, which handles prices and the usage database and
 * reports their failures. The tests share a temporary home, the standard defaults and the shared
 * profile store, so these have to be renewed together whenever the home changes.
 */
#include "Dock/Model/DockFolderStore.h"
#include "Dock/Model/DockModelTestSupport.h"
#include "Foundation/Calendar.h"
#include "Settings/Window/SettingsTransfer.h"
#include "Settings/Window/SettingsTransferFlow.h"
#include "Settings/Window/SettingsTransferMessages.h"
#include "Support/TemporaryFolder.h"
#include "Usage/History/ClaudeLimitSample.h"
#include "Usage/History/ClaudePricing.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace harbex::testing {
namespace {

using Category = SettingsCategory;
// Choosing everything is harmless for a category that the file lacks: apply leaves it alone.
const std::set<Category> allCategories(SettingsCategories::allCases.begin(), SettingsCategories::allCases.end());

// Ids in valid form for entries that must not match a stored profile by id.
const std::string id1 = "11111111-1111-4111-8111-111111111111";
const std::string id2 = "22222222-2222-4222-8222-222222222222";

std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }
std::vector<std::uint8_t> plist(const PlistValue& root) { return bytes(writeXMLPropertyList(root)); }

// Builds a root that passes the format check, so a test states only its categories. Extra entries
// are written last and replace a default of the same key, such as formatVersion.
PlistValue fileWith(PlistValue::Dictionary categories, PlistValue::Dictionary extra = {}) {
    PlistValue::Dictionary root{
        {"format", "Harbex Settings"}, {"formatVersion", 1}, {"categories", std::move(categories)}};
    for (auto& [key, value] : extra)
        root[key] = value;
    return root;
}

// Settings kept in the real preferences file of a temporary home, and a usage
// database in that home too.
class SettingsTransferTests : public DockModelFixture {
protected:
    std::string usagePath() const { return home + "/Library/Application Support/Harbex/AI Usage.sqlite"; }
    // The closure in the context holds the fixture, not a copy of this flag, and looks at it on
    // each opening. A test can therefore make the database fail after it has handed the context to
    // a flow.
    bool usageOpens = true;

    // The version and the time are constants, so the round trip can compare the header of an
    // exported file exactly.
    SettingsTransfer::Context context() {
        SettingsTransfer::Context c;
        c.appVersion = "2.1 (Build 300)";
        c.now = Date(1'800'000'000);
        c.temporaryFolder = folder.folder("tmp");
        c.openUsage = [this]() -> ClaudeUsageDatabase::Result<std::unique_ptr<ClaudeUsageDatabase>> {
            if (!usageOpens)
                return ClaudeUsageDatabase::Failure::open("the disk is full");
            // SQLite creates a missing database file but not the folders above it, and a new home
            // has none. The path is worked out on each call, so it follows home when a test moves
            // to another folder.
            EXPECT_TRUE(FileSystem::createDirectories(FileSystem::deletingLastPathComponent(usagePath())));
            return ClaudeUsageDatabase::open(usagePath());
        };
        return c;
    }
    // The profile store is reset last, so the shared instance made next starts from the new
    // standard defaults and not from the former ones.
    void usePersistentSettings() {
        defaults = UserDefaults::persistent(UserDefaults::applicationDomain);
        UserDefaults::setStandard(defaults);
        DockProfileStore::resetShared();
    }
    // The base class runs first because the preferences file opened next lies in the home that it
    // prepares.
    void SetUp() override {
        DockModelFixture::SetUp();
        usePersistentSettings();
    }
    // Gives -1 when the database cannot be opened or counted, so a failure does not pass for an
    // empty history with 0 samples.
    std::int64_t samples() {
        auto database = context().openUsage();
        return database ? (*database)->sampleCount().valueOr(-1) : -1;
    }
    // ASSERT_TRUE needs a function that returns void, and it leaves only this helper: after a
    // failure here the calling test still goes on.
    void addSample(double at) {
        ClaudeLimitSample sample;
        sample.timestamp = Date(at);
        sample.fiveHourPercentage = 40;
        auto database = context().openUsage();
        ASSERT_TRUE(database);
        ASSERT_TRUE((*database)->insert(std::vector<ClaudeLimitSample>{sample}));
    }
    // Uses EXPECT_TRUE because an assertion that returns early does not compile in a function with
    // a result. After a failure the caller continues with an empty file.
    SettingsFile readBack(const std::vector<std::uint8_t>& data) {
        auto file = SettingsTransfer::read(data);
        EXPECT_TRUE(file) << (file ? "" : file.error().message);
        return file ? *file : SettingsFile{};
    }
    void applyAll(const std::vector<std::uint8_t>& data, std::set<Category> chosen = allCategories) {
        const SettingsFile file = readBack(data);
        SettingsTransfer::apply(file, chosen);
    }
};

TEST_F(SettingsTransferTests, ReadsBinaryFilesAndAnyFormatVersion) {
    // A binary property list: formatVersion 2, "other" with betaUpdates, and a category no one knows.
    const std::string hex =
        "62706c6973743030d40102030405060f105a61707056657273696f6e5a63617465676f7269657356666f726d61745d666f726d617456"
        "657273696f6e53392e39d20708090c55626f677573556f74686572d10a0b51781001d10d0e5b6265746155706461746573095f100f48"
        "61726265782053657474696e6773100208111c272e3c40454b515456585b67687a000000000000010100000000000000110000000000"
        "000000000000000000007c";
    std::vector<std::uint8_t> binary;
    // Two hex digits make one byte, hence the step of two. The text needs an even length, or its
    // last digit would become a byte of its own.
    for (std::size_t i = 0; i < hex.size(); i += 2)
        binary.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    const SettingsFile file = readBack(binary);
    EXPECT_EQ(file.available(), std::vector<Category>{Category::other});
    EXPECT_EQ(file.appVersion, "9.9");
    // The export date is optional: without one the field stays empty and the file is still read.
    EXPECT_FALSE(file.exportedAt);

    // Even the version may be absent. The format text and one known category are enough, and that
    // category may be empty.
    PlistValue::Dictionary withoutVersion{{"format", "Harbex Settings"},
                                          {"categories", PlistValue::Dictionary{{"other", PlistValue::Dictionary{}}}}};
    EXPECT_TRUE(SettingsTransfer::read(plist(withoutVersion)));
}

TEST_F(SettingsTransferTests, ReadsAFileInTheOldTextFormAndAppliesItsValuesAsText) {
    defaults->set("windowPreviews", true);
    // The category colors is not a known one. It is passed over without an error, so other is the
    // only one available.
    const std::string text = "{ format = \"Harbex Settings\"; formatVersion = 1;\n"
                             "  categories = { other = { betaUpdates = YES; }; colors = { x = y; }; };\n"
                             "  appVersion = \"2.0\"; }";
    const SettingsFile file = readBack(bytes(text));
    EXPECT_EQ(file.available(), std::vector<Category>{Category::other});
    EXPECT_EQ(file.appVersion, "2.0");
    SettingsTransfer::apply(file, allCategories);
    // The old form has no Booleans: the value arrives as the text it was written as.
    EXPECT_EQ(defaults->object("betaUpdates"), PlistValue("YES"));
    // The file carries the category other but not this key, so the import removes the stored true.
    EXPECT_FALSE(defaults->contains("windowPreviews"));

    // Parentheses make an array in this form. A list of category names is not the dictionary that
    // read needs, so the file is refused although its format text is right.
    const auto foreign = SettingsTransfer::read(bytes("{ format = \"Harbex Settings\"; categories = (other); }"));
    ASSERT_FALSE(foreign);
    EXPECT_EQ(foreign.error().message, "This file doesn't contain Harbex settings.");
}

TEST_F(SettingsTransferTests, RefusesWhatIsNotASettingsFile) {
    const PlistValue::Dictionary other{{"other", PlistValue::Dictionary{}}};
    // These roots are valid property lists, so the refusal comes from their content. The format
    // text is compared exactly, and categories has to be a dictionary in which at least one known
    // name, in its exact case, holds a dictionary.
    const std::vector<std::pair<std::string, PlistValue>> cases{
        {"format in other case", PlistValue::Dictionary{{"format", "harbex settings"}, {"categories", other}}},
        {"format with a trailing space", PlistValue::Dictionary{{"format", "Harbex Settings "}, {"categories", other}}},
        {"no format", PlistValue::Dictionary{{"categories", other}}},
        {"format not text", PlistValue::Dictionary{{"format", 1}, {"categories", other}}},
        {"only unknown categories",
         fileWith({{"Other", PlistValue::Dictionary{}}, {"colors", PlistValue::Dictionary{}}})},
        {"only non-dictionary categories", fileWith({{"other", PlistValue::Array{}}, {"profiles", "x"}})},
        {"categories not a dictionary",
         PlistValue::Dictionary{{"format", "Harbex Settings"}, {"categories", PlistValue::Array{}}}},
        {"no categories", PlistValue::Dictionary{{"format", "Harbex Settings"}}},
        {"root an array", PlistValue::Array{"Harbex Settings"}},
    };
    for (const auto& [name, root] : cases) {
        const auto result = SettingsTransfer::read(plist(root));
        ASSERT_FALSE(result) << name;
        EXPECT_EQ(result.error().message, "This file doesn't contain Harbex settings.") << name;
    }
    // Bytes that cannot be parsed fail earlier and get a message other than the one for a readable
    // list without settings.
    const auto garbage = SettingsTransfer::read(bytes("not a property list"));
    ASSERT_FALSE(garbage);
    EXPECT_NE(garbage.error().message, "This file doesn't contain Harbex settings.");
}

TEST_F(SettingsTransferTests, AnEmptyCategoryRemovesItsKeysAndLeavesOthersAlone) {
    defaults->set("windowPreviews", true);
    defaults->set("betaUpdates", true);
    defaults->set("iconSize", 64);
    // An import replaces the category as a whole: windowPreviews is missing from the file and
    // goes, betaUpdates is overwritten, and unrelated is ignored because it is not a key of this
    // category.
    applyAll(plist(fileWith({{"other", PlistValue::Dictionary{{"betaUpdates", false}, {"unrelated", 5}}}})));
    EXPECT_FALSE(defaults->contains("windowPreviews"));
    EXPECT_EQ(defaults->object("betaUpdates"), PlistValue(false));
    EXPECT_FALSE(defaults->contains("unrelated"));
    EXPECT_EQ(defaults->integer("iconSize"), 64); // appearance was not in the file

    // Written to the real preferences file, not only memory.
    auto reread = UserDefaults::persistent(UserDefaults::applicationDomain);
    EXPECT_EQ(reread->object("betaUpdates"), PlistValue(false));
    EXPECT_FALSE(reread->contains("windowPreviews"));
}

TEST_F(SettingsTransferTests, ABadFileLeavesEverySettingAsItWas) {
    defaults->set("betaUpdates", true);
    auto& store = DockProfileStore::shared();
    const auto before = store.profiles.get();
    const auto settingsBefore = SettingsTransfer::stored();
    // The first two inputs are stopped by read, one because it does not parse and one because it
    // has no known category. The third is well formed and gets as far as apply, which must not
    // replace the profiles with its empty list.
    for (const auto& data :
         {bytes("<?xml garbage"), plist(fileWith({{"unknown", PlistValue::Dictionary{}}})),
          plist(fileWith({{"profiles", PlistValue::Dictionary{{"profiles", PlistValue::Array{}}}}}))}) {
        if (auto file = SettingsTransfer::read(data))
            SettingsTransfer::apply(*file, allCategories);
    }
    EXPECT_EQ(store.profiles.get(), before);
    EXPECT_EQ(SettingsTransfer::stored(), settingsBefore);
}

TEST_F(SettingsTransferTests, ProfilesOnlyKeepEntriesMatchedByIdThenName) {
    auto& store = DockProfileStore::shared();
    const DockProfile personal = store.active();
    const DockProfile work = store.add("Work", "briefcase", ProfileColor::orange, {"/Applications/Mail.app"});
    // An entry is matched with a stored profile by id, then by name, and a match keeps the stored
    // pins. The first matches by id and brings a new name, the second has an unusable id and
    // matches by name, the third matches nothing and gets the Finder alone. The fourth is dropped,
    // so four entries make three profiles.
    const auto profiles = PlistValue::Array{
        PlistValue::Dictionary{
            {"id", personal.id.uuidString()}, {"name", "Renamed"}, {"symbol", "star"}, {"color", "green"}},
        PlistValue::Dictionary{{"id", "not a uuid"}, {"name", "Work"}, {"color", "magenta"}},
        PlistValue::Dictionary{{"id", id2}, {"name", "New"}}, PlistValue::Dictionary{{"id", id1}}, // no name: dropped
    };
    applyAll(plist(fileWith({{"profiles", PlistValue::Dictionary{{"profiles", profiles}, {"activeProfileID", id2}}}})),
             {Category::profiles});
    const auto list = store.profiles.get();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].id, personal.id);
    EXPECT_EQ(list[0].name, "Renamed");
    EXPECT_EQ(list[0].pinnedPaths, personal.pinnedPaths);
    // An invalid id gives a new identity: the profile matched only by name.
    EXPECT_NE(list[1].id, work.id);
    EXPECT_EQ(list[1].name, "Work");
    // The entry gives no symbol, and the result is not the briefcase of the stored Work profile. A
    // match by name lends the pins but not the symbol.
    EXPECT_EQ(list[1].symbol, "house.fill");
    EXPECT_EQ(list[1].pinnedPaths, work.pinnedPaths);
    EXPECT_EQ(list[2].pinnedPaths, std::vector<std::string>{DockProfile::finderPath()});
    // The active id of the file takes effect because the third entry brings a profile with that
    // id.
    EXPECT_EQ(store.activeID.get().uuidString(), id2);
}

TEST_F(SettingsTransferTests, AnEmptyOrNamelessProfileListChangesNothing) {
    auto& store = DockProfileStore::shared();
    store.add("Work", "briefcase", ProfileColor::orange, {});
    const auto before = store.profiles.get();
    const auto active = store.activeID.get();
    // Both lists come down to no usable profile: one is empty, the other has a single entry
    // without a name. Taking them over would leave no profile at all, so the active id stays too,
    // although the file names another.
    for (const PlistValue& list :
         {PlistValue(PlistValue::Array{}), PlistValue(PlistValue::Array{PlistValue::Dictionary{{"id", id1}}})}) {
        applyAll(plist(fileWith({{"profiles", PlistValue::Dictionary{{"profiles", list}, {"activeProfileID", id1}}}})));
        EXPECT_EQ(store.profiles.get(), before);
        EXPECT_EQ(store.activeID.get(), active);
    }
}

TEST_F(SettingsTransferTests, PinnedAppsAloneKeepTheProfilesAndReachThemByName) {
    auto& store = DockProfileStore::shared();
    const DockProfile personal = store.active();
    // The first entry has a foreign id and reaches the profile by its name. "Gone" matches no
    // profile and must not create one. The third names the same profile as the first but has
    // numbers for paths, and must not wipe the pins that the first one set.
    const auto pinned = PlistValue::Array{
        PlistValue::Dictionary{
            {"id", id1}, {"name", personal.name}, {"pinnedPaths", PlistValue::Array{"/Applications/Notes.app"}}},
        PlistValue::Dictionary{
            {"id", id2}, {"name", "Gone"}, {"pinnedPaths", PlistValue::Array{"/Applications/X.app"}}},
        PlistValue::Dictionary{{"name", personal.name}, {"pinnedPaths", PlistValue::Array{1, 2}}},
    };
    defaults->set("dockFolders", PlistValue::Data{'[', ']'});
    applyAll(plist(fileWith({{"pinnedApps", PlistValue::Dictionary{{"pinned", pinned}}}})), {Category::pinnedApps});
    ASSERT_EQ(store.profiles->size(), 1u);
    EXPECT_EQ(store.active().name, personal.name);
    EXPECT_EQ(store.active().id, personal.id);
    // The pins of the file replace the stored ones, and the Finder is added at the end although
    // the file does not list it.
    EXPECT_EQ(store.active().pinnedPaths,
              (std::vector<std::string>{"/Applications/Notes.app", DockProfile::finderPath()}));
    EXPECT_FALSE(defaults->contains("dockFolders")); // the file's category lacks it
}

// A well-formed file whose values are of the wrong kind: each category that
// holds one is left exactly as it was and named; the others still arrive.
TEST_F(SettingsTransferTests, ACategoryWithValuesOfTheWrongKindIsLeftAsItWas) {
    const PlistValue::Data widgetsJSON{'[', ']'};
    // A value fits when it can be converted, not only when its type is exact: iconSize as " 64 "
    // and showBadges as "NO" pass, while "huge" and "maybe" do not. For dockWidgets the data must
    // also have readable content, so the bytes of "no" are refused and those of "[]" accepted. One
    // bad value is enough to mark the category.
    struct Case {
        Category category;
        PlistValue::Dictionary values;
        bool fits;
    } cases[] = {
        {Category::pinnedApps, {{"pinned", "Safari"}}, false},
        {Category::pinnedApps, {{"pinned", PlistValue::Array{"Safari"}}}, false},
        {Category::pinnedApps, {{"dockFolders", "[]"}}, false},
        {Category::pinnedApps, {{"pinned", PlistValue::Array{}}, {"dockFolders", PlistValue::Data{'[', ']'}}}, true},
        {Category::profiles, {{"profiles", PlistValue::Dictionary{}}}, false},
        {Category::profiles, {{"activeProfileID", 7}}, false},
        {Category::profiles, {{"profileHotKeys", "YES"}}, true},
        {Category::appearance, {{"iconSize", "huge"}}, false},
        {Category::appearance, {{"iconSize", " 64 "}, {"showBadges", "NO"}, {"dockMaterial", "solid"}}, true},
        {Category::appearance, {{"showBadges", "maybe"}}, false},
        {Category::appearance, {{"glassTint", PlistValue::Dictionary{}}}, false},
        {Category::appearance, {{"frostTint", 3}}, false},
        {Category::widgets, {{"dockWidgets", 42}}, false},
        {Category::widgets, {{"dockWidgets", PlistValue::Data{'n', 'o'}}}, false},
        {Category::widgets, {{"dockWidgets", widgetsJSON}, {"menuBarItems", PlistValue::Array{"clock"}}}, true},
        {Category::widgets, {{"menuBarItems", "clock"}}, false},
        {Category::positionBehavior, {{"freeAnchorX", "left"}}, false},
        {Category::appsFolder,
         {{"launcherColumns", 8}, {"launcherPaging", "vertical"}, {"appsFolderPinned", PlistValue::Array{}}},
         true},
        {Category::other, {{"betaUpdates", PlistValue::Array{}}}, false},
    };
    for (const auto& c : cases) {
        // The trace names the category and its values, so a failing row can be found in the long
        // table.
        SCOPED_TRACE(std::string(rawValue(c.category)) + " " + writeXMLPropertyList(PlistValue(c.values)));
        const SettingsFile file = readBack(plist(fileWith({{std::string(rawValue(c.category)), c.values}})));
        EXPECT_EQ(SettingsTransfer::unreadable(file),
                  c.fits ? std::vector<Category>{} : std::vector<Category>{c.category});
    }

    // Together in one file, as a person would import it.
    defaults->set("iconSize", 64);
    // Starts as false so that the true in the file shows the one fitting category arriving beside
    // three skipped ones.
    defaults->set("betaUpdates", false);
    auto& store = DockProfileStore::shared();
    store.add("Work", "briefcase", ProfileColor::orange, {"/Applications/Mail.app"});
    const auto profiles = store.profiles.get();
    // Without a stored list an empty one is used and then written, so the key is surely present
    // and can be compared after the import.
    const PlistValue::Data widgets = defaults->data("dockWidgets").value_or(PlistValue::Data{'[', ']'});
    defaults->set("dockWidgets", widgets);
    const SettingsFile file = readBack(plist(fileWith({
        {"pinnedApps", PlistValue::Dictionary{{"pinned", "Safari"}}},
        {"appearance", PlistValue::Dictionary{{"iconSize", "huge"}}},
        {"widgets", PlistValue::Dictionary{{"dockWidgets", 42}}},
        {"other", PlistValue::Dictionary{{"betaUpdates", true}}},
    })));
    const auto skipped = SettingsTransfer::apply(file, allCategories);
    // The skipped categories come back in their set order, not in the order used to build the
    // file: Widgets stands before Appearance here, though the file above names it after.
    EXPECT_EQ(skipped, (std::vector<Category>{Category::pinnedApps, Category::widgets, Category::appearance}));
    EXPECT_EQ(store.profiles.get(), profiles) << "every profile keeps its dock";
    EXPECT_EQ(defaults->integer("iconSize"), 64);
    EXPECT_EQ(defaults->data("dockWidgets"), widgets);
    EXPECT_TRUE(defaults->boolValue("betaUpdates")) << "the category that fits is brought back";

    // The message is built from the sets passed in and never sees the file, so the caller has to
    // pass the categories that were really chosen. The skipped ones are taken out of the first
    // sentence and named in one of their own.
    const auto message = SettingsTransferMessages::imported(allCategories, {}, skipped);
    EXPECT_EQ(message.title, "Settings Partly Imported");
    EXPECT_NE(
        message.text.find("Brought back: Profiles, Notes & Events, Position & Behavior, Tilegrove, Other Settings, "
                          "AI Usage History."),
        std::string::npos)
        << message.text;
    EXPECT_NE(
        message.text.find("Left as they were, because the file holds values of the wrong kind for them: Pinned Apps, "
                          "Widgets, Appearance."),
        std::string::npos)
        << message.text;
    // The only chosen category was skipped, so nothing arrived and the title tells of a failure
    // instead of a partial import.
    EXPECT_EQ(SettingsTransferMessages::imported({Category::appearance}, {}, {Category::appearance}).title,
              "Couldn't Import the Settings");
}

// One entry of the profile list with a field of another kind makes the whole
// category unreadable: passed over, it would delete that profile.
TEST_F(SettingsTransferTests, AProfileEntryWithAFieldOfTheWrongKindLeavesEveryProfileAsItWas) {
    const auto entry = [](PlistValue::Dictionary fields) { return PlistValue::Array{PlistValue(std::move(fields))}; };
    // Text that makes no sense still fits: a malformed id or an unknown colour does not spoil the
    // entry, while a number in the same place makes the category unreadable. An entry for pinned
    // apps may also lack its name when it has an id.
    struct Case {
        Category category;
        PlistValue::Array entries;
        bool fits;
    } cases[] = {
        {Category::profiles, entry({{"id", id1}, {"name", 5}}), false},
        {Category::profiles, entry({{"id", 7}, {"name", "Work"}}), false},
        {Category::profiles, entry({{"name", "Work"}, {"symbol", PlistValue::Array{}}}), false},
        {Category::profiles, entry({{"name", "Work"}, {"color", 3}}), false},
        {Category::profiles, entry({{"id", "not a uuid"}, {"name", "Work"}, {"color", "no such colour"}}), true},
        {Category::pinnedApps, entry({{"name", PlistValue::Dictionary{}}, {"pinnedPaths", PlistValue::Array{}}}),
         false},
        {Category::pinnedApps, entry({{"id", id1}, {"pinnedPaths", PlistValue::Array{"/a.app"}}}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.category)) + " " + writeXMLPropertyList(PlistValue(c.entries)));
        // The two categories keep their entries under different keys, so the key has to follow the
        // category.
        const char* list = c.category == Category::profiles ? "profiles" : "pinned";
        const SettingsFile file =
            readBack(plist(fileWith({{std::string(rawValue(c.category)), PlistValue::Dictionary{{list, c.entries}}}})));
        EXPECT_EQ(SettingsTransfer::unreadable(file),
                  c.fits ? std::vector<Category>{} : std::vector<Category>{c.category});
    }

    // The damaged file as it was met: "Personal" written with a number for its name.
    auto& store = DockProfileStore::shared();
    const DockProfile personal = store.active();
    store.add("Work", "briefcase", ProfileColor::orange, {"/Applications/Mail.app"});
    const auto before = store.profiles.get();
    defaults->set("profileHotKeys", true);
    const PlistValue::Array entries{PlistValue::Dictionary{{"id", personal.id.uuidString()}, {"name", 12}},
                                    PlistValue::Dictionary{{"name", "Work"}}};
    const SettingsFile file = readBack(
        plist(fileWith({{"profiles", PlistValue::Dictionary{{"profileHotKeys", false}, {"profiles", entries}}}})));
    EXPECT_EQ(SettingsTransfer::apply(file, allCategories), std::vector<Category>{Category::profiles});
    EXPECT_EQ(store.profiles.get(), before);
    // The file holds a readable false for this key, but in the same category as the damaged list.
    // The stored true stays, because a category is applied whole or not at all.
    EXPECT_TRUE(defaults->boolValue("profileHotKeys"));
    EXPECT_EQ(SettingsTransferMessages::imported({Category::profiles}, {}, {Category::profiles}).title,
              "Couldn't Import the Settings");
}

TEST_F(SettingsTransferTests, ExportThenImportIntoAFreshHomeGivesBackTheSameSettings) {
    defaults->set("iconSize", 56);
    defaults->set("betaUpdates", false); // equal to its default, but written: exported
    defaults->set("quickNote", "Buy milk");
    defaults->set("launcherColumns", 9);
    defaults->set("dockProfiles",
                  defaults->object("dockProfiles").value_or(PlistValue())); // untouched by the categories
    auto& store = DockProfileStore::shared();
    store.add("Work", "briefcase", ProfileColor::pink, {"/Applications/Mail.app"});
    // Two samples ten minutes apart; the count of 2 in the new home shows that both travelled in
    // the file.
    addSample(1'700'000'000);
    addSample(1'700'000'600);
    const auto exported = SettingsTransfer::exportSettings(allCategories, context());
    ASSERT_TRUE(exported) << exported.error().message;
    const auto profilesBefore = store.profiles.get();
    const auto activeBefore = store.activeID.get();
    // Records the keys that are really stored, by asking contains as well as object. The same loop
    // runs after the import and both dictionaries must be equal, so a key stored without need
    // shows up as well as a lost one.
    PlistValue::Dictionary settingsBefore;
    for (const Category category : SettingsCategories::allCases)
        for (const auto key : keys(category))
            if (auto value = defaults->object(std::string(key)); value && defaults->contains(std::string(key)))
                settingsBefore[std::string(key)] = *value;

    const SettingsFile file = readBack(*exported);
    EXPECT_EQ(file.available().size(), 9u);
    EXPECT_EQ(file.appVersion, "2.1 (Build 300)");
    EXPECT_EQ(file.exportedAt, Date(1'800'000'000));
    EXPECT_FALSE(file.categories.at(Category::other).contains("windowPreviews")); // never written

    // A fresh home: new settings file, new profile store, new usage database.
    TemporaryFolder fresh("harbex-fresh-home");
    // The environment decides where the preferences lie, and the member home decides where the
    // usage database lies. Both have to point to the new folder, or the test would mix two homes.
    ScopedEnvironment freshHome("HOME", fresh.path);
    home = fresh.path;
    usePersistentSettings();
    // usePersistentSettings renews the defaults and the profile store but not the folder store, so
    // that one is reset here. It is reset again at the end, so that the next test does not meet
    // the folders of this home.
    DockFolderStore::resetShared();
    // A count of 0 and not -1 shows that the new home has a working, empty database before the
    // import.
    ASSERT_EQ(samples(), 0);
    // apply gets no context and so has no way to open the usage database here. The second call
    // gets one and brings in the samples.
    SettingsTransfer::apply(file, allCategories);
    const auto report = SettingsTransfer::applyAIUsage(file, allCategories, context());
    EXPECT_FALSE(report.pricesFailure);
    EXPECT_FALSE(report.historyFailure);

    PlistValue::Dictionary settingsAfter;
    for (const Category category : SettingsCategories::allCases)
        for (const auto key : keys(category))
            if (auto value = defaults->object(std::string(key)); value && defaults->contains(std::string(key)))
                settingsAfter[std::string(key)] = *value;
    EXPECT_EQ(settingsAfter, settingsBefore);
    EXPECT_EQ(DockProfileStore::shared().profiles.get(), profilesBefore);
    EXPECT_EQ(DockProfileStore::shared().activeID.get(), activeBefore);
    EXPECT_EQ(samples(), 2);
    DockFolderStore::resetShared();
}

TEST_F(SettingsTransferTests, ExportingTheHistoryFailsWhenItCannotBeRead) {
    usageOpens = false;
    // A category that cannot be read fails the export as a whole: the readable settings of other
    // are not saved without the history.
    const auto withHistory = SettingsTransfer::exportSettings({Category::other, Category::aiUsageHistory}, context());
    ASSERT_FALSE(withHistory); // never an empty history that passes for a backup
    EXPECT_NE(withHistory.error().message.find("the disk is full"), std::string::npos);

    // Prices alone still export, with the built-in table.
    const auto prices = SettingsTransfer::exportSettings({Category::widgets}, context());
    ASSERT_TRUE(prices);
    // The prices travel as JSON bytes inside the property list, so they are parsed again to
    // compare their number with the built-in table.
    const auto data = readBack(*prices).categories.at(Category::widgets).at("aiUsagePrices").asData();
    ASSERT_TRUE(data);
    const auto json = nlohmann::json::parse(data->begin(), data->end());
    EXPECT_EQ(json.size(), ClaudePricing::defaults().size());
    // Nothing of the failed export is left in the temporary folder.
    EXPECT_TRUE(std::filesystem::is_empty(context().temporaryFolder));
}

TEST_F(SettingsTransferTests, TheImportReportsWhatTheUsagePartCouldNotBringBack) {
    addSample(1'700'000'000);
    const auto exported = SettingsTransfer::exportSettings({Category::widgets, Category::aiUsageHistory}, context());
    ASSERT_TRUE(exported);
    // Not const, because its history and its prices are replaced with damaged bytes further down
    // while the rest of the file stays valid.
    SettingsFile file = readBack(*exported);
    const std::set<Category> chosen{Category::widgets, Category::aiUsageHistory};

    usageOpens = false;
    // Bringing back the prices needs the usage database too, so one failed opening sets both
    // failures in the report.
    auto report = SettingsTransfer::applyAIUsage(file, chosen, context());
    EXPECT_TRUE(report.historyFailure);
    EXPECT_TRUE(report.pricesFailure);
    auto message = SettingsTransferMessages::imported(chosen, report);
    EXPECT_EQ(message.title, "Settings Partly Imported");
    // With a start position of 0, rfind can match only at the beginning, so this checks how the
    // text starts. Widgets still counts as brought back, since the prices are only one part of
    // that category.
    EXPECT_EQ(message.text.rfind("Brought back: Widgets. The AI usage prices weren't brought back: ", 0), 0u)
        << message.text;
    EXPECT_NE(
        message.text.find(
            "The AI usage history wasn't brought back: The AI usage history couldn't be opened: the disk is full."),
        std::string::npos)
        << message.text;

    // A history that is not our database: the checked merge refuses it.
    usageOpens = true;
    file.categories[Category::aiUsageHistory]["aiUsageHistory"] = PlistValue::Data{'n', 'o', 't', ' ', 'S', 'Q', 'L'};
    // A JSON object where a list is expected is reported as a failure, unlike the empty list used
    // at the end of this test.
    file.categories[Category::widgets]["aiUsagePrices"] = PlistValue::Data{'{', '}'};
    report = SettingsTransfer::applyAIUsage(file, chosen, context());
    EXPECT_TRUE(report.historyFailure);
    EXPECT_TRUE(report.pricesFailure);
    // The one sample from the start is still there: refusing a history must not touch the stored
    // one.
    EXPECT_EQ(samples(), 1);
    // The history was the only category chosen and it failed, so the title is that of a full
    // failure, not of a partial import.
    EXPECT_EQ(SettingsTransferMessages::imported({Category::aiUsageHistory}, report).title,
              "Couldn't Import the Settings");
    // A refused merge must clean up as well, so no copy of the history from the file may stay in
    // the temporary folder.
    EXPECT_TRUE(std::filesystem::is_empty(context().temporaryFolder));

    // An empty price list leaves the stored prices and is no failure.
    file.categories[Category::widgets]["aiUsagePrices"] = PlistValue::Data{'[', ']'};
    report = SettingsTransfer::applyAIUsage(file, {Category::widgets}, context());
    EXPECT_FALSE(report.pricesFailure);
}

TEST_F(SettingsTransferTests, TheImportMessageNamesTheChosenCategoriesInOrder) {
    // The names follow the order of the categories, not the order written here: Appearance is
    // given first and listed last.
    EXPECT_EQ(SettingsTransferMessages::imported({Category::appearance, Category::profiles}, {}),
              (TransferMessage{"Settings Imported", "Brought back: Profiles, Appearance."}));
    // Only the constant start of the name is compared. "Harbex Settings " has 16 characters with
    // its last space, and the part after it depends on the date.
    EXPECT_EQ(SettingsTransfer::defaultFileName(Date(1'800'000'000)).substr(0, 16), "Harbex Settings ");
}

} // namespace
} // namespace harbex::testing

namespace harbex::testing {
namespace {

// Takes over the temporary home, the helpers and the usage switch. With TEST_F the tests of the
// base class are not run a second time for this one.
class SettingsTransferFlowTests : public SettingsTransferTests {};

TEST_F(SettingsTransferFlowTests, AForeignFileRaisesTheAlertAndChangesNothing) {
    defaults->set("betaUpdates", true);
    SettingsTransferFlow flow(context());
    const auto before = SettingsTransfer::stored();
    // This file parses but has another format text, while the next one does not exist. Both
    // failures end in an alert with the same title.
    flow.chooseFile(folder.file("foreign.plist", writeXMLPropertyList(PlistValue::Dictionary{{"format", "Other"}})));
    EXPECT_FALSE(flow.sheet.get());
    EXPECT_EQ(flow.message.get(),
              (TransferMessage{"Couldn't Open the File", "This file doesn't contain Harbex settings."}));
    flow.chooseFile(folder / "missing.plist");
    EXPECT_EQ(flow.message.get()->title, "Couldn't Open the File");
    EXPECT_EQ(SettingsTransfer::stored(), before);
}

TEST_F(SettingsTransferFlowTests, ImportsOnlyTheCheckedCategoriesAndSaysSoAfterTheUsagePart) {
    defaults->set("iconSize", 40);
    defaults->set("betaUpdates", true);
    addSample(1'700'000'000);
    SettingsTransferFlow flow(context());
    flow.beginExport();
    EXPECT_FALSE(flow.chosen.get().contains(Category::aiUsageHistory));
    // The history starts unchecked, so this call meets an incomplete choice and fills it. With
    // everything checked it would clear the choice instead.
    flow.selectAllOrNone(); // everything, the history too
    EXPECT_TRUE(flow.allChosen());
    const auto path = folder / "out/Harbex Settings.plist";
    EXPECT_TRUE(FileSystem::createDirectories(folder / "out"));
    // Copied before finish closes the sheet; save then gets the path and the choice as arguments.
    const auto chosen = flow.chosen.get();
    flow.finish();
    EXPECT_FALSE(flow.sheet.get());
    flow.save(path, chosen);
    // A save that works raises no alert, so an empty message stands for success here.
    EXPECT_FALSE(flow.message.get());

    // Both values change after the export, so an import can be told from one that did nothing. The
    // checked iconSize has to return to 40, while the unchecked betaUpdates has to stay false
    // although the file holds true.
    defaults->set("iconSize", 80);
    defaults->set("betaUpdates", false);
    flow.chooseFile(path);
    ASSERT_TRUE(flow.sheet.get());
    EXPECT_EQ(flow.sheet.get()->identity(), "import:Harbex Settings.plist");
    EXPECT_EQ(flow.subtitleLines().front(), "Choose what to bring back from \u201CHarbex Settings.plist\u201D.");
    EXPECT_EQ(flow.subtitleLines().back(), "Everything you leave unchecked stays as it is.");
    flow.chosen = std::set<Category>{Category::appearance, Category::aiUsageHistory};
    // The database fails between the choice and the import. The settings part still succeeds and
    // the usage part does not, so the alert has to speak of both.
    usageOpens = false;
    flow.finish();
    EXPECT_EQ(defaults->integer("iconSize"), 40);
    EXPECT_EQ(defaults->boolValue("betaUpdates"), false); // not checked
    ASSERT_TRUE(flow.message.get());
    EXPECT_EQ(flow.message.get()->title, "Settings Partly Imported");
    EXPECT_EQ(flow.message.get()->text.rfind("Brought back: Appearance. The AI usage history wasn't brought back", 0),
              0u);
}

TEST_F(SettingsTransferFlowTests, AFailedExportLeavesNoFileAndSaysWhy) {
    usageOpens = false;
    SettingsTransferFlow flow(context());
    const auto path = folder / "failed.plist";
    flow.save(path, {Category::aiUsageHistory});
    // A file left at this path after a failure could be taken for a good backup, so none may
    // exist.
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_TRUE(flow.message.get());
    EXPECT_EQ(flow.message.get()->title, "Couldn't Save the File");
}

// A profile list that leaves out a profile removes it, as the file says; the
// sheet says so before and the alert after, and "Undo Import" brings it back
// with its dock, its place and the settings the import changed.
TEST_F(SettingsTransferFlowTests, RemovedProfilesAreNamedAndTheImportCanBeUndone) {
    auto& store = DockProfileStore::shared();
    const DockProfile personal = store.active();
    // These pins are not in the file, so after the import they can come back only through the
    // undo.
    store.setPinnedPaths({"/Applications/Notes.app", "/Applications/Mail.app"}, personal.id);
    const DockProfile work = store.add("Work", "briefcase", ProfileColor::orange, {"/Applications/Calendar.app"});
    store.activate(work.id);
    defaults->set("iconSize", 40);
    // The key has to be absent at the start: the import stores false for it, and the undo then has
    // to remove it instead of restoring a value.
    defaults->remove("showBadges");
    const auto profilesBefore = store.profiles.get();
    const auto storedBefore = SettingsTransfer::stored();

    // The file lists Work alone, so importing its profiles removes the other one. Its appearance
    // values give the undo some settings to take back as well.
    const auto path = folder.file(
        "other.plist",
        writeXMLPropertyList(fileWith(
            {{"profiles", PlistValue::Dictionary{{"profiles", PlistValue::Array{PlistValue::Dictionary{
                                                                  {"id", work.id.uuidString()}, {"name", "Work"}}}}}},
             {"appearance", PlistValue::Dictionary{{"iconSize", 90}, {"showBadges", false}}}})));
    SettingsTransferFlow flow(context());
    flow.chooseFile(path);
    ASSERT_TRUE(flow.sheet.get());
    const auto lines = flow.subtitleLines();
    // The whole list is searched, so the test does not depend on which line holds the warning.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Profiles the file doesn't have are removed: \u201C" + personal.name + "\u201D."),
              lines.end());
    // The lines follow the current choice, so the warning goes as soon as profiles is unchecked. A
    // second toggle checks it again, which the import below needs.
    flow.toggle(Category::profiles);
    const auto unchecked = flow.subtitleLines();
    EXPECT_EQ(std::find(unchecked.begin(), unchecked.end(),
                        "Profiles the file doesn't have are removed: \u201C" + personal.name + "\u201D."),
              unchecked.end())
        << "unchecked, the profiles stay";
    flow.toggle(Category::profiles);

    flow.finish();
    ASSERT_EQ(store.profiles->size(), 1u);
    ASSERT_TRUE(flow.message.get());
    EXPECT_TRUE(flow.message.get()->offersUndo);
    EXPECT_NE(
        flow.message.get()->text.find("Removed the profiles the file doesn't have: \u201C" + personal.name + "\u201D."),
        std::string::npos)
        << flow.message.get()->text;
    EXPECT_EQ(defaults->integer("iconSize"), 90);

    ASSERT_TRUE(flow.canUndoImport());
    flow.undoImport();
    // Comparing the whole list covers order, ids and pins at once. The active profile is held in a
    // value of its own and is checked apart.
    EXPECT_EQ(store.profiles.get(), profilesBefore);
    EXPECT_EQ(store.activeID.get(), work.id);
    EXPECT_EQ(SettingsTransfer::stored(), storedBefore);
    EXPECT_FALSE(defaults->contains("showBadges")) << "a key that was not stored is not stored again";
    EXPECT_EQ(flow.message.get()->title, "Import Undone");
    // An import can be undone once; after that the flow has nothing left to take back.
    EXPECT_FALSE(flow.canUndoImport());

    // Kept in the real preferences file, as after a restart.
    DockProfileStore::resetShared();
    // The reference store was taken before the reset and must not be used here, so the new shared
    // instance is asked for.
    EXPECT_EQ(DockProfileStore::shared().profiles.get(), profilesBefore);
}

TEST_F(SettingsTransferFlowTests, TheImportSheetOffersOnlyWhatTheFileCarries) {
    SettingsTransferFlow flow(context());
    const auto path =
        folder.file("few.plist", writeXMLPropertyList(fileWith({{"other", PlistValue::Dictionary{}},
                                                                {"aiUsageHistory", PlistValue::Dictionary{}}},
                                                               {{"appVersion", "3.0"}})));
    flow.chooseFile(path);
    // The file carries the history too, but it starts unchecked here just as it does in an export.
    EXPECT_EQ(flow.chosen.get(), std::set<Category>{Category::other});
    EXPECT_EQ(flow.subtitleLines()[1], "from Harbex 3.0.");
    // "All" means what the file carries: this call adds the history and gives two categories, not
    // nine. The next one meets a complete choice and clears it.
    flow.selectAllOrNone();
    EXPECT_EQ(flow.chosen.get(), (std::set<Category>{Category::other, Category::aiUsageHistory}));
    flow.selectAllOrNone();
    EXPECT_TRUE(flow.chosen.get().empty());
}

} // namespace
} // namespace harbex::testing

namespace harbex {
namespace {

// The import sheet's export date is the abbreviated date with the short time, as the locale writes them.
TEST(SettingsTransferFlow, TheExportDateFollowsTheLocale) {
    // The date is built from calendar parts in local time, so the expected clock time does not
    // depend on the time zone of the machine.
    const Date date = *Calendar::current().date({2025, 3, 7, 14, 5});
    const std::string american = SettingsTransferFlow::exportDateText(date, "en_US");
    const std::string german = SettingsTransferFlow::exportDateText(date, "de_DE");
    // The date has to open the text, while the time is searched for on its own. The separator
    // between them and the space before PM can differ with the locale data, so they are left out
    // of the comparison.
    EXPECT_EQ(american.rfind("Mar 7, 2025", 0), 0u) << american;
    EXPECT_NE(american.find("2:05"), std::string::npos) << american;
    EXPECT_EQ(german.rfind("7. M\u00e4rz 2025", 0), 0u) << german;
    EXPECT_NE(german.find("14:05"), std::string::npos) << german;
}

} // namespace
} // namespace harbex
