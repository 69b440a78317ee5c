/*
 * Tests the preferences store from value conversion up to the file on disk, with real files under
 * a temporary HOME. A write changes memory and is announced at once; the save follows immediately,
 * when the last hold ends, or after a quiet period, and a failed one is kept and retried. Tests
 * therefore open a second instance of the domain to see what is on disk, and a manual clock moves
 * the delays. Two helpers watch or break the file system: one counts files renamed into place, the
 * other limits how large a file may grow.
 */
#include "Foundation/Log.h"
#include "Foundation/MainQueue.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "Support/TemporaryFolder.h"

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <plist/plist.h>
#include <set>
#include <string>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace harbex;

namespace userdefaultstests {

// Overwrites the file in place, byte for byte, and creates its folder if needed. The stream is a
// temporary that closes at the end of the statement, so the file is complete on return.
void writeText(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string contentsOf(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Every test gets its own HOME; the real one is never touched.
class UserDefaultsTest : public ::testing::Test {
protected:
    // The standard instance is shared by the process and its file lies under HOME. It is dropped
    // before and after each test so that none carries over into a test with another HOME.
    void SetUp() override { UserDefaults::resetStandard(); }
    void TearDown() override { UserDefaults::resetStandard(); }

    std::string preferencesFile(const std::string& domain) const {
        return (home / "Library" / "Preferences" / (domain + ".plist")).string();
    }

    // Finds files by the start of their name and ignores what follows "corrupt-". The Preferences
    // folder must exist, since iterating over an absent one throws.
    std::vector<std::filesystem::path> asideFiles(const std::string& domain) const {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(home / "Library" / "Preferences")) {
            if (entry.path().filename().string().starts_with(domain + ".plist.corrupt-"))
                found.push_back(entry.path());
        }
        return found;
    }

    harbex::testing::TemporaryHome temporaryHome;
    // Initialized from temporaryHome, which therefore has to be declared first.
    std::filesystem::path home = temporaryHome.path;
};

TEST(UserDefaults, TypedGettersConvertLikeThePlatform) {
    struct Case {
        const char* name;
        std::optional<PlistValue> value; // nullopt: the key is missing
        bool boolValue;
        std::int64_t integer;
        double doubleValue;
        std::optional<std::string> string;
    };
    // Numbers and texts follow different rules. The real 0.4 is true because it is not zero,
    // though its integer is 0; the text "0.4" is false. Integers are cut towards zero, so 3.9
    // gives 3 and -2.5 gives -2. Text is read up to the first character that does not fit: "
    // -12abc" skips the space and gives -12, while "+-5" has two signs and gives 0. Data, dates
    // and arrays have no text at all.
    const std::vector<Case> cases = {
        {"true", PlistValue(true), true, 1, 1, "1"},
        {"false", PlistValue(false), false, 0, 0, "0"},
        {"one", PlistValue(1), true, 1, 1, "1"},
        {"zero", PlistValue(0), false, 0, 0, "0"},
        {"negative", PlistValue(-7), true, -7, -7, "-7"},
        {"real", PlistValue(3.9), true, 3, 3.9, "3.9"},
        {"small real", PlistValue(0.4), true, 0, 0.4, "0.4"},
        {"negative real", PlistValue(-2.5), true, -2, -2.5, "-2.5"},
        {"whole real", PlistValue(3.0), true, 3, 3, "3"},
        {"YES", PlistValue("YES"), true, 0, 0, "YES"},
        {"yes", PlistValue("yes"), true, 0, 0, "yes"},
        {"true text", PlistValue("true"), true, 0, 0, "true"},
        {"NO", PlistValue("NO"), false, 0, 0, "NO"},
        {"false text", PlistValue("false"), false, 0, 0, "false"},
        {"zero text", PlistValue("0"), false, 0, 0, "0"},
        {"number text", PlistValue(" -12abc"), true, -12, -12, " -12abc"},
        {"plus then minus", PlistValue("+-5"), false, 0, 0, "+-5"},
        {"real text", PlistValue("0.4"), false, 0, 0.4, "0.4"},
        {"padded zeros", PlistValue("007"), true, 7, 7, "007"},
        {"words", PlistValue("abc"), false, 0, 0, "abc"},
        {"data", PlistValue(PlistValue::Data{1}), false, 0, 0, std::nullopt},
        {"date", PlistValue(Date(5)), false, 0, 0, std::nullopt},
        {"array", PlistValue(PlistValue::Array{1}), false, 0, 0, std::nullopt},
        {"missing", std::nullopt, false, 0, 0, std::nullopt},
    };
    auto defaults = UserDefaults::inMemory("test.getters");
    for (const auto& row : cases) {
        // The row without a value is not stored, so its name works as the missing key in the
        // second loop.
        if (row.value)
            defaults->set(row.name, *row.value);
    }
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The object getter gives back the value in the kind it was stored in; the conversions
        // happen in the typed getters below.
        EXPECT_EQ(defaults->object(row.name), row.value);
        EXPECT_EQ(defaults->boolValue(row.name), row.boolValue);
        EXPECT_EQ(defaults->integer(row.name), row.integer);
        EXPECT_DOUBLE_EQ(defaults->doubleValue(row.name), row.doubleValue);
        EXPECT_EQ(defaults->string(row.name), row.string);
    }
}

TEST(UserDefaults, ContainerGettersReturnOnlyTheirOwnKind) {
    auto defaults = UserDefaults::inMemory("test.containers");
    defaults->set("names", PlistValue::Array{"Mail", "Notes"});
    defaults->set("mixed", PlistValue::Array{"Mail", 3});
    defaults->set("blob", PlistValue::Data{9, 8});
    defaults->set("when", Date(1000));
    defaults->set("frame", PlistValue::Dictionary{{"x", 1.5}});
    defaults->set("text", "Mail");

    EXPECT_EQ(defaults->stringArray("names"), (std::vector<std::string>{"Mail", "Notes"}));
    // One element that is not text spoils the whole list of strings; it is not left out. The plain
    // array getter still returns both elements.
    EXPECT_EQ(defaults->stringArray("mixed"), std::nullopt);
    EXPECT_EQ(defaults->array("mixed")->size(), 2u);
    EXPECT_EQ(defaults->data("blob"), (PlistValue::Data{9, 8}));
    EXPECT_EQ(defaults->date("when"), Date(1000));
    EXPECT_EQ(defaults->dictionary("frame"), (PlistValue::Dictionary{{"x", 1.5}}));
    // A value of the wrong kind and a key that does not exist get the same answer, so a caller
    // cannot tell them apart through these getters.
    for (const char* key : {"text", "missing"}) {
        EXPECT_EQ(defaults->array(key), std::nullopt) << key;
        EXPECT_EQ(defaults->stringArray(key), std::nullopt) << key;
        EXPECT_EQ(defaults->data(key), std::nullopt) << key;
        EXPECT_EQ(defaults->date(key), std::nullopt) << key;
        EXPECT_EQ(defaults->dictionary(key), std::nullopt) << key;
    }
}

TEST(UserDefaults, RegisteredDefaultsSitUnderStoredValues) {
    auto defaults = UserDefaults::inMemory("test.registered");
    defaults->registerDefaults({{"iconSize", 48}, {"dockPlacement", "bottom"}});
    EXPECT_EQ(defaults->integer("iconSize"), 48);
    // Only stored values count for contains, although the getter already returns the registered
    // 48.
    EXPECT_FALSE(defaults->contains("iconSize"));

    defaults->set("iconSize", 64);
    EXPECT_EQ(defaults->integer("iconSize"), 64);
    EXPECT_TRUE(defaults->contains("iconSize"));
    EXPECT_EQ(defaults->storedKeys(), std::vector<std::string>{"iconSize"});
    // The dictionary merges both layers, with the stored 64 hiding the registered 48, whereas
    // storedKeys lists the stored layer alone.
    EXPECT_EQ(defaults->dictionaryRepresentation(),
              (PlistValue::Dictionary{{"iconSize", 64}, {"dockPlacement", "bottom"}}));

    defaults->remove("iconSize");
    EXPECT_EQ(defaults->integer("iconSize"), 48);
    EXPECT_FALSE(defaults->contains("iconSize"));

    // A later registration is merged into the earlier one: iconSize is replaced, and
    // dockPlacement, which it does not name, stays.
    defaults->registerDefaults({{"iconSize", 32}});
    EXPECT_EQ(defaults->integer("iconSize"), 32);
    EXPECT_EQ(defaults->string("dockPlacement"), "bottom");
}

TEST(UserDefaults, EveryWriteNotifiesWithTheKeyAfterTheValueIsStored) {
    auto defaults = UserDefaults::inMemory("test.notify");
    auto other = UserDefaults::inMemory("test.other");
    std::vector<std::string> posted;
    // The last argument limits the observation to one sender, so the write of 9 to the other
    // domain must not appear. Immediate delivery runs the callback inside the write, which lets it
    // read what is stored at that moment.
    auto observation = NotificationCenter::shared().observe(
        UserDefaults::didChangeNotification,
        [&](const Notification& note) {
            ASSERT_NE(note.info<std::string>("key"), nullptr);
            const std::string key = *note.info<std::string>("key");
            posted.push_back(key + "=" + std::to_string(defaults->integer(key)));
        },
        NotificationCenter::Delivery::immediate, defaults.get());
    std::vector<std::string> signalled;
    auto connection = defaults->changed.connect(
        [&](const std::string& key) { signalled.push_back(key + "=" + std::to_string(defaults->integer(key))); });

    // Writing an equal value again still notifies, so observers cannot take a call to mean that
    // the value differs.
    defaults->set("count", 1);
    defaults->set("count", 1);
    other->set("count", 9);
    defaults->remove("count");

    // The final entry reads 0 because the value is already gone when the removal is announced.
    const std::vector<std::string> expected = {"count=1", "count=1", "count=0"};
    EXPECT_EQ(posted, expected);
    EXPECT_EQ(signalled, expected);
}

// A write reaches the observers of its own key only; a reload, which may have
// changed anything, reaches every key's observers.
TEST_F(UserDefaultsTest, AKeysObserversHearOnlyItsOwnWrites) {
    auto defaults = UserDefaults::persistent("test.perkey");
    std::vector<std::string> heard;
    // The callback is given no value and reads it for itself, so the entry also shows that the new
    // value is stored before observers run. The real 64.0 reads as the text "64".
    auto size = defaults->observe("iconSize", [&] { heard.push_back("iconSize=" + *defaults->string("iconSize")); });
    auto hide = defaults->observe("autoHide", [&] { heard.push_back("autoHide"); });
    auto again = defaults->observe("iconSize", [&] { heard.push_back("iconSize again"); });

    defaults->set("iconSize", 64.0);
    // Nobody observes this key, so it must leave no trace in the list.
    defaults->set("settingsTab", "dock");
    defaults->remove("autoHide");
    // The two observers of iconSize are called in the order in which they were added.
    EXPECT_EQ(heard, (std::vector<std::string>{"iconSize=64", "iconSize again", "autoHide"}));

    heard.clear();
    // A reload would reach this observer as well, although the file says nothing about autoHide;
    // once cancelled, it has to stay silent.
    hide.cancel();
    writeText(preferencesFile("test.perkey"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist "
              "version=\"1.0\"><dict><key>iconSize</key><real>70</real></dict></plist>\n");
    defaults->reload();
    EXPECT_EQ(heard, (std::vector<std::string>{"iconSize=70", "iconSize again"}));
}

// What a pass over the settings read, on this thread, through any getter.
TEST(UserDefaults, ReadKeysAreTheKeysReadWhileTheRecordingLives) {
    auto defaults = UserDefaults::inMemory("test.reads");
    defaults->registerDefaults({{"iconSize", 76.0}});
    defaults->declareRange("iconSize", 24, 128);
    defaults->set("autoHide", true);
    (void)defaults->boolValue("before");
    std::set<std::string> inner;
    std::set<std::string> outer;
    {
        // The recording lasts as long as this object. Reads of stored, registered and absent keys
        // all count, and so does asking whether a key exists.
        const UserDefaults::ReadKeys reads;
        (void)defaults->doubleValue("iconSize"); // a ranged number
        (void)defaults->boolValue("autoHide");
        {
            // A nested recording starts out empty and does not hide its reads from the outer one:
            // dockPlacement and missing end up in both.
            const UserDefaults::ReadKeys nested;
            (void)defaults->string("dockPlacement");
            (void)defaults->contains("missing");
            inner = nested.keys();
        }
        // Taken while the recording still lives; the reads named before and after lie outside it
        // and must not appear.
        outer = reads.keys();
    }
    (void)defaults->boolValue("after");
    EXPECT_EQ(inner, (std::set<std::string>{"dockPlacement", "missing"}));
    EXPECT_EQ(outer, (std::set<std::string>{"autoHide", "dockPlacement", "iconSize", "missing"}));
}

TEST_F(UserDefaultsTest, PersistentValuesSurviveANewInstanceAndRegisteredOnesAreNeverWritten) {
    const PlistValue::Array tiles = {PlistValue::Dictionary{{"path", "/Applications/Mail.app"}, {"pinned", true}}};
    {
        // This instance ends with the block, so the checks below depend on the file alone.
        auto defaults = UserDefaults::persistent("test.persist");
        defaults->registerDefaults({{"registeredOnly", 1}});
        defaults->set("showLabels", true);
        defaults->set("iconSize", -48);
        defaults->set("magnification", 1.25);
        defaults->set("lastRefresh", Date::fromReferenceDate(800000000));
        defaults->set("token", PlistValue::Data{1, 2, 3});
        defaults->set("tiles", tiles);
        // Stored and then removed, so the name must not appear among the reopened keys.
        defaults->set("gone", "soon");
        defaults->remove("gone");
    }
    const auto file = preferencesFile("test.persist");
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    // Preferences can hold private values, so the mode is exactly read and write for the owner.
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    auto reopened = UserDefaults::persistent("test.persist");
    EXPECT_EQ(reopened->filePath(), file);
    // The keys are expected in alphabetical order, not in the order they were written.
    EXPECT_EQ(reopened->storedKeys(),
              (std::vector<std::string>{"iconSize", "lastRefresh", "magnification", "showLabels", "tiles", "token"}));
    EXPECT_EQ(reopened->object("showLabels"), PlistValue(true));
    EXPECT_EQ(reopened->integer("iconSize"), -48);
    EXPECT_EQ(reopened->doubleValue("magnification"), 1.25);
    EXPECT_EQ(reopened->date("lastRefresh"), Date::fromReferenceDate(800000000));
    EXPECT_EQ(reopened->data("token"), (PlistValue::Data{1, 2, 3}));
    EXPECT_EQ(reopened->array("tiles"), tiles);
    // The new instance registers nothing, so this key could only be found if the registered
    // default had been written to the file.
    EXPECT_FALSE(reopened->object("registeredOnly"));
}

TEST_F(UserDefaultsTest, ReloadPicksUpAnotherWritersChangesAndLoadsBinaryFiles) {
    auto defaults = UserDefaults::persistent("test.shared");
    int notes = 0;
    auto observation = NotificationCenter::shared().observe(
        UserDefaults::didChangeNotification, [&](const Notification&) { ++notes; },
        NotificationCenter::Delivery::immediate, defaults.get());

    // Another process writes the domain in binary form, as some system domains are.
    plist_t root = plist_new_dict();
    // Built with the plist library itself, so the reader is tested against a file our own writer
    // did not produce.
    plist_dict_set_item(root, "autohide", plist_new_bool(1));
    char* binary = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root, &binary, &length);
    plist_free(root);
    // The length is passed along because binary data can contain zero bytes, at which a plain C
    // string would end.
    writeText(preferencesFile("test.shared"), std::string(binary, length));
    plist_to_bin_free(binary);

    defaults->reload();
    EXPECT_EQ(defaults->object("autohide"), PlistValue(true));
    // One reload makes one notification for this sender, however many keys it changed.
    EXPECT_EQ(notes, 1);
    defaults->reload();
    EXPECT_EQ(notes, 1) << "an unchanged file is not a change";
}

TEST_F(UserDefaultsTest, UnreadableFileStartsEmptyAndIsKeptAsideBeforeTheFirstSave) {
    const std::string domain = "test.corrupt";
    const auto file = preferencesFile(domain);
    // Well formed but nested 20000 deep, so it has to be refused for its depth.
    std::string deep = "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict><key>k</key>";
    for (int level = 0; level < 20000; ++level)
        deep += "<array>";
    for (int level = 0; level < 20000; ++level)
        deep += "</array>";
    deep += "</dict></plist>\n";
    // Four ways to be unusable: no property list, a list whose root is not a dictionary, an empty
    // file, and one nested too deep. Their contents differ, so the set compared at the end can
    // tell them apart.
    const std::vector<std::string> damaged = {
        "not a property list", writeXMLPropertyList(PlistValue::Array{"root", "is", "an", "array"}), "",
        deep, // would overflow the stack of a reader that followed it down
    };
    std::set<std::string> kept;
    for (const auto& contents : damaged) {
        // Overwrites the good file left by the previous round, so each round starts from a damaged
        // one under the same name.
        writeText(file, contents);
        auto defaults = UserDefaults::persistent(domain);
        EXPECT_TRUE(defaults->storedKeys().empty());
        EXPECT_EQ(contentsOf(file), contents) << "reading alone must not move the file";

        // The first save has to move the damaged file out of the way before it puts the new one in
        // its place.
        defaults->set("fresh", true);
        EXPECT_EQ(UserDefaults::persistent(domain)->storedKeys(), std::vector<std::string>{"fresh"});
        // Collected afresh in each round while the files pile up on disk, so after the last round
        // all four must still be there.
        kept.clear();
        for (const auto& aside : asideFiles(domain))
            kept.insert(contentsOf(aside));
    }
    // Aside files made within the same second must not overwrite one another.
    EXPECT_EQ(kept, std::set<std::string>(damaged.begin(), damaged.end()));
}

TEST_F(UserDefaultsTest, OnlyARegularFileOfASaneSizeIsReadAndNothingWaits) {
    struct Case {
        std::string domain;
        std::function<void(const std::string& file)> make;
        std::string reason;
    };
    // The link leads to a device that never ends, the pipe would block its reader, and the third
    // file is 300 MB long. Each must be refused with its own reason before its contents are read.
    const Case cases[] = {
        {"test.zero", [](const std::string& file) { std::filesystem::create_symlink("/dev/zero", file); },
         "not a regular file"},
        // Nobody writes to it: opening it to read would wait for ever.
        {"test.fifo", [](const std::string& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
         "not a regular file"},
        // A huge text in a list, as large as a file holding one would be (sparse: it takes no room).
        {"test.huge",
         [](const std::string& file) {
             writeText(file, "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>k</key><string>");
             // Growing the file this way fills the rest with zero bytes, so the text that was
             // begun is never closed.
             std::filesystem::resize_file(file, 300'000'000);
         },
         "larger than"},
    };
    for (const Case& c : cases) {
        const std::string file = preferencesFile(c.domain);
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        c.make(file);
        // The reader is called directly first because it returns the reason; the store itself just
        // starts empty.
        const auto read = readPropertyListFile(file);
        ASSERT_FALSE(read) << c.domain;
        EXPECT_NE(read.error().message.find(c.reason), std::string::npos) << read.error().message;

        auto defaults = UserDefaults::persistent(c.domain);
        EXPECT_TRUE(defaults->storedKeys().empty()) << c.domain;
        defaults->set("fresh", true);
        EXPECT_EQ(asideFiles(c.domain).size(), 1u) << c.domain << ": what was there is kept aside, not read";
        // Examines the path without following links. If the save had written through the link, the
        // link would still be here and the check would fail.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file))) << c.domain;
        EXPECT_EQ(UserDefaults::persistent(c.domain)->storedKeys(), std::vector<std::string>{"fresh"}) << c.domain;
    }
}

TEST_F(UserDefaultsTest, StandardIsTheApplicationDomainUnderHomeAndCanBeReplaced) {
    auto standard = UserDefaults::standard();
    EXPECT_EQ(standard->domainName(), "QZ.Harbex");
    EXPECT_EQ(standard->filePath(), preferencesFile("QZ.Harbex"));
    // Compares pointers: a second call must return the same object, not another one for the same
    // file.
    EXPECT_EQ(UserDefaults::standard(), standard);

    auto replacement = UserDefaults::inMemory("QZ.Harbex");
    UserDefaults::setStandard(replacement);
    // Goes through the static accessor, so the write lands in the replacement, and with no file
    // behind it nothing may appear on disk.
    UserDefaults::standard()->set("launched", true);
    EXPECT_EQ(UserDefaults::standard(), replacement);
    EXPECT_FALSE(std::filesystem::exists(preferencesFile("QZ.Harbex")));
}

TEST_F(UserDefaultsTest, HeldSavesWriteTheFileOnceWhenTheLastHoldEndsAndLoseNothing) {
    auto defaults = UserDefaults::persistent("test.held");
    const auto file = preferencesFile("test.held");
    // Saved before any hold exists, so the file has known contents to compare with while saves are
    // held.
    defaults->set("before", 1);
    std::vector<std::string> announced;
    auto connection = defaults->changed.connect([&](const std::string& key) { announced.push_back(key); });
    {
        // Holds nest. The end of the inner one must not write, because the outer one is still
        // alive; the save happens when the outer block closes.
        const UserDefaults::HeldSaves outer(defaults);
        {
            const UserDefaults::HeldSaves inner(defaults);
            defaults->set("first", 1);
            defaults->remove("before");
        }
        defaults->set("second", 2);
        // Stored and announced at once; the file still holds what came before.
        EXPECT_EQ(defaults->integer("first"), 1);
        EXPECT_EQ(announced, (std::vector<std::string>{"first", "before", "second"}));
        // A new instance sees just what is on disk: "before" is still there although it was
        // removed in memory, and "first" is not there yet.
        EXPECT_EQ(UserDefaults::persistent("test.held")->storedKeys(), (std::vector<std::string>{"before"}));
        // Reading the file again keeps the held writes.
        defaults->reload();
        // The reload read a file that still contains "before", so the held removal has to be
        // applied again over it, along with the held writes.
        EXPECT_EQ(defaults->storedKeys(), (std::vector<std::string>{"first", "second"}));
        defaults->set("third", 3);
    }
    EXPECT_EQ(UserDefaults::persistent("test.held")->storedKeys(),
              (std::vector<std::string>{"first", "second", "third"}));
}

// A full disk for as long as it lives: no file of this process can grow past a
// few bytes (root ignores file modes, but not this limit).
class FullDisk {
public:
    // Exceeding the limit raises SIGXFSZ, which by default ends the process. It is ignored before
    // the limit is lowered, so that a write fails with an error instead.
    FullDisk() {
        ::getrlimit(RLIMIT_FSIZE, &before);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit full = before;
        // Lowers the soft limit alone. The hard limit stays as it was, so the destructor can raise
        // the soft one again without privileges.
        full.rlim_cur = 16;
        ::setrlimit(RLIMIT_FSIZE, &full);
    }
    // Undone in reverse order: the limit goes back up while the signal is still ignored.
    ~FullDisk() {
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, previousHandler);
    }

private:
    rlimit before{};
    void (*previousHandler)(int) = nullptr;
};

TEST_F(UserDefaultsTest, ChangesASaveCouldNotWriteAreKeptAndSavedOnceThereIsRoom) {
    // Made before the defaults, so that their retries run on this clock and happen only when the
    // test moves it.
    ManualClock clock;
    auto defaults = UserDefaults::persistent("test.full");
    defaults->set("saved", 1);
    EXPECT_FALSE(defaults->hasUnsavedChanges());
    {
        const FullDisk full;
        defaults->set("pending", 2);
        defaults->remove("saved");
        EXPECT_TRUE(defaults->hasUnsavedChanges());
        // Asks for a save right away; it fails for the same reason, and the changes stay pending.
        EXPECT_FALSE(defaults->saveUnsaved());
        defaults->reload();
        // The file still holds "saved" alone. The reload has to put the pending write and the
        // pending removal back on top of it.
        EXPECT_EQ(defaults->integer("pending"), 2) << "reading the file again loses no change";
        EXPECT_FALSE(defaults->contains("saved"));
        clock.advance(UserDefaults::saveRetryDelay);
        EXPECT_TRUE(defaults->hasUnsavedChanges()) << "still full: kept for the next try";
    }
    // The failed attempts must leave the old file whole, not cut short or emptied.
    EXPECT_EQ(UserDefaults::persistent("test.full")->storedKeys(), std::vector<std::string>{"saved"});

    // There is room now, and the next retry comes without another write to prompt it. It carries
    // both changes, so "pending" is there and "saved" is gone.
    clock.advance(UserDefaults::saveRetryDelay);
    EXPECT_FALSE(defaults->hasUnsavedChanges());
    EXPECT_EQ(UserDefaults::persistent("test.full")->storedKeys(), std::vector<std::string>{"pending"});
}

TEST_F(UserDefaultsTest, SavesThatKeepFailingSayWhyAndAreLoggedOnce) {
    const std::string preferences = (home / "Library" / "Preferences").string();
    struct Case {
        std::string domain;
        std::function<void()> breakIt;
        std::function<void()> mendIt;
        std::string reason;
    };
    // Held in an optional so that the case's functions can start and end the limit at chosen
    // moments, independent of any block.
    std::optional<FullDisk> full;
    const Case cases[] = {
        {"test.fullDisk", [&] { full.emplace(); }, [&] { full.reset(); }, "File too large"},
        {"test.folderIsAFile",
         [&] {
             // The folder gives way to an ordinary file of the same name. Mending removes that
             // file but does not bring the folder back, so the save that succeeds has to create
             // it.
             std::filesystem::remove_all(preferences);
             writeText(preferences, "a file where the folder goes");
         },
         [&] { std::filesystem::remove(preferences); }, "“" + preferences + "” is not a folder"},
    };
    for (const Case& c : cases) {
        ManualClock clock;
        auto defaults = UserDefaults::persistent(c.domain);
        // This save succeeds, so the failures that follow come from what is broken below.
        defaults->set("before", 1);
        // Capture starts after the successful save and before anything breaks, so it takes in both
        // the first failure and the recovery.
        const auto log = Log::captureForTesting();
        c.breakIt();
        // Sixty writes fail, and the retries after them fail too, yet together they may produce
        // one line in the log.
        for (int index = 0; index < 60; ++index)
            defaults->set("count", index);
        clock.advance(UserDefaults::saveRetryDelay * 3);
        EXPECT_EQ(defaults->saveProblem(), c.reason) << c.domain;
        c.mendIt();
        clock.advance(UserDefaults::saveRetryDelay);
        EXPECT_EQ(defaults->saveProblem(), std::nullopt) << c.domain;
        // The last value, 59, was set while saving was impossible and must be the one that reaches
        // the file.
        EXPECT_EQ(UserDefaults::persistent(c.domain)->integer("count"), 59) << c.domain;

        std::vector<std::string> ours;
        // Other parts of the program may log as well, so only lines that name this domain are
        // counted.
        for (const auto& line : log.lines())
            if (line.find(c.domain) != std::string::npos)
                ours.push_back(line);
        ASSERT_EQ(ours.size(), 2u) << c.domain << ": once when it failed, once when it worked again";
        EXPECT_NE(ours[0].find("saved again later"), std::string::npos) << ours[0];
        EXPECT_NE(ours[1].find("Saving works again."), std::string::npos) << ours[1];
    }
}

TEST_F(UserDefaultsTest, AnUnreadableFileCanBeKeptAsideAtOnceAndSaysWhere) {
    const auto file = preferencesFile("test.keptAside");
    writeText(file, "not a property list");
    auto defaults = UserDefaults::persistent("test.keptAside");
    EXPECT_TRUE(defaults->startedFromUnreadableFile());
    // Moves the file at once, without waiting for a write to the domain.
    const auto kept = defaults->keepUnreadableFileAside();
    ASSERT_TRUE(kept);
    EXPECT_EQ(contentsOf(*kept), "not a property list");
    EXPECT_FALSE(std::filesystem::exists(file));
    // The file is no longer at its old path, so the second answer has to come from what was
    // remembered.
    EXPECT_EQ(defaults->keepUnreadableFileAside(), kept) << "asked again, the same place";

    writeText(preferencesFile("test.readable"), writeXMLPropertyList(PlistValue::Dictionary{{"a", 1}}));
    auto readable = UserDefaults::persistent("test.readable");
    EXPECT_FALSE(readable->startedFromUnreadableFile());
    EXPECT_EQ(readable->keepUnreadableFileAside(), std::nullopt);
    // A file that does not exist is an ordinary first start, not an unreadable one.
    EXPECT_FALSE(UserDefaults::persistent("test.missing")->startedFromUnreadableFile());
}

TEST_F(UserDefaultsTest, TemporaryFilesOfWritesThatNeverEndedAreRemovedAtStart) {
    const auto file = preferencesFile("test.stale");
    writeText(file, writeXMLPropertyList(PlistValue::Dictionary{{"a", 1}}));
    // A writer that has ended: a child that ran and was waited for.
    const pid_t ended = ::fork();
    // The child leaves through _exit, which skips exit handlers and the flushing of buffers
    // inherited from the test program.
    if (ended == 0)
        ::_exit(0);
    ASSERT_GT(ended, 0);
    ::waitpid(ended, nullptr, 0);
    // The child has been waited for by now. Until then an ended process keeps its number, and
    // would still look present to anyone asking about it.
    const auto folder = home / "Library" / "Preferences";
    // The name carries the target file's name and the process number of its writer. A leftover may
    // be removed only if the file is this domain's and that process has ended.
    const std::string stale = ".test.stale.plist.tmp-" + std::to_string(ended) + "-12345";
    const std::string running = ".test.stale.plist.tmp-" + std::to_string(::getppid()) + "-1"; // still running
    const std::string others = ".other.plist.tmp-" + std::to_string(ended) + "-1";             // not this file's
    for (const auto& name : {stale, running, others})
        writeText(folder / name, "partial");

    // Opening the domain does the cleaning; no save is needed, and the real file is read as usual.
    auto defaults = UserDefaults::persistent("test.stale");
    EXPECT_EQ(defaults->integer("a"), 1);
    EXPECT_FALSE(std::filesystem::exists(folder / stale));
    EXPECT_TRUE(std::filesystem::exists(folder / running)) << "its writer may still rename it into place";
    EXPECT_TRUE(std::filesystem::exists(folder / others));
}

TEST_F(UserDefaultsTest, ASaveWritesOnlyItsOwnChangesOverWhatAnotherWriterStored) {
    auto ours = UserDefaults::persistent("test.two");
    ours->set("dockFolders", "ours");
    ours->set("iconSize", 76);
    int adoptions = 0;
    // Counts notifications that name no key, which is how values taken over from the file are
    // announced. Our own writes carry a key and add 0.
    auto observation = NotificationCenter::shared().observe(
        UserDefaults::didChangeNotification,
        [&](const Notification& note) { adoptions += note.userInfo.contains("key") ? 0 : 1; },
        NotificationCenter::Delivery::immediate, ours.get());

    // A second copy, loaded now, changes one key and adds another; ours never reads them.
    auto theirs = UserDefaults::persistent("test.two");
    // From here on our copy is out of date: it still has 76 in memory while the file says 64.
    theirs->set("iconSize", 64);
    theirs->set("launcherColumns", 8);

    // Writing the whole of our memory would put 76 back and drop launcherColumns. The save has to
    // start from what the file holds now and apply just our own change to it.
    ours->set("magnifiedSize", 128);
    ours->remove("dockFolders");
    EXPECT_EQ(UserDefaults::persistent("test.two")->dictionaryRepresentation(),
              (PlistValue::Dictionary{{"iconSize", 64}, {"launcherColumns", 8}, {"magnifiedSize", 128}}))
        << "the other writer's keys survive our save";
    EXPECT_EQ(ours->integer("iconSize"), 64) << "and ours now reads them";
    // The first save took over both foreign values in one notification; the removal after it found
    // nothing new.
    EXPECT_EQ(adoptions, 1);

    // The stale copy writes a key the other changed: the later write of that key wins.
    theirs->set("iconSize", 48);
    // That copy was loaded before magnifiedSize existed and while dockFolders still did, so its
    // save must neither drop the one nor bring back the other.
    EXPECT_EQ(UserDefaults::persistent("test.two")->integer("magnifiedSize"), 128);
    EXPECT_FALSE(UserDefaults::persistent("test.two")->contains("dockFolders")) << "a removal is a change too";
}

TEST(UserDefaults, ANumberWithADeclaredRangeReadsInItOrAsTheDefault) {
    auto defaults = UserDefaults::inMemory("test.ranges");
    defaults->registerDefaults({{"iconSize", 76.0}});
    defaults->declareRange("iconSize", 24, 128);
    struct Case {
        const char* name;
        PlistValue stored;
        double read;
    };
    // Finite numbers are brought to the nearer end of the range, so 1e308 reads as 128 and 12 as
    // 24. NaN and infinity count as no number and give the registered 76. Text passes if it is a
    // number, as "96" does. A Boolean does not count as 1, which would have read as 24.
    for (const Case& c : std::vector<Case>{
             {"in range", 64.5, 64.5},
             {"a whole number", 100, 100},
             {"a number's text", "96", 96},
             {"far too large", 1e308, 128},
             {"too small", 12, 24},
             {"negative", -5.0, 24},
             {"not a number", std::nan(""), 76},
             {"infinite", std::numeric_limits<double>::infinity(), 76},
             {"text", "huge", 76},
             {"a Boolean", true, 76},
             {"data", PlistValue::Data{1, 2}, 76},
             {"a list", PlistValue::Array{64.0}, 76},
         }) {
        defaults->set("iconSize", c.stored);
        EXPECT_EQ(defaults->doubleValue("iconSize"), c.read) << c.name;
        // The integer is taken from the value already brought into range: 64.5 gives 64, and 1e308
        // gives 128.
        EXPECT_EQ(defaults->integer("iconSize"), static_cast<std::int64_t>(c.read)) << c.name;
    }
    defaults->remove("iconSize");
    EXPECT_EQ(defaults->doubleValue("iconSize"), 76);

    // Without a usable default the range's low end stands in.
    defaults->declareRange("launcherColumns", 3, 12);
    // Nothing is registered for this key, so a NaN has no default to turn to and the low end, 3,
    // is read.
    defaults->set("launcherColumns", std::nan(""));
    EXPECT_EQ(defaults->integer("launcherColumns"), 3);
    // Keys without a range read as they always did.
    defaults->set("other", 1e308);
    EXPECT_EQ(defaults->doubleValue("other"), 1e308);
}

// The times a file is put in place in its folder (an atomic write renames a finished copy over it).
class FileWrites {
public:
    // Watches the folder and not the file, because a rename puts a new file under the name and a
    // watch on the old one would miss it. The folder must already exist. Non-blocking mode makes a
    // read return when no event is waiting.
    explicit FileWrites(const std::filesystem::path& file) : name(file.filename().string()) {
        descriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        inotify_add_watch(descriptor, file.parent_path().c_str(), IN_MOVED_TO);
    }
    ~FileWrites() { ::close(descriptor); }
    // Returns the total since construction, not the number since the last call: it drains the
    // waiting events and adds the matches to what was seen before.
    int count() {
        // The events are read in place through a cast pointer, so the buffer needs their
        // alignment.
        alignas(inotify_event) char buffer[4096];
        for (ssize_t length; (length = ::read(descriptor, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && name == event->name)
                    ++seen;
                // Events vary in size: a fixed header followed by len bytes of name, padding
                // included. Stepping by the header alone would land inside a name.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return seen;
    }

private:
    std::string name;
    int descriptor = -1;
    int seen = 0;
};

// A slider's drag: a write per step at the pointer's rate makes one save, once the writes pause.
TEST_F(UserDefaultsTest, GatheredWritesAreSavedOnceWhenTheyPause) {
    ManualClock clock;
    auto defaults = UserDefaults::persistent("test.gather");
    // Saved at once, before gathering is turned on, so the folder exists by the time the watch
    // below is set on it.
    defaults->set("iconSize", 76.0);
    defaults->gatherSaves(0.25);
    FileWrites writes(preferencesFile("test.gather"));
    int saves = 0;
    auto connection = defaults->saved.connect([&] { ++saves; });

    // Sixty steps of 1/120 second take 0.5 seconds, twice the quiet period of 0.25, so each write
    // has to start the wait over. The last value set is 24 + 59 = 83.
    for (int step = 0; step < 60; ++step) {
        defaults->set("iconSize", 24.0 + step);
        clock.advance(1.0 / 120);
    }
    EXPECT_EQ(writes.count(), 0) << "nothing is written while the writes go on";
    EXPECT_TRUE(defaults->hasUnsavedChanges());
    EXPECT_EQ(defaults->doubleValue("iconSize"), 83.0) << "every write reads back at once";

    // The loop already moved the clock 1/120 second past the last write, so the pause is now about
    // 0.208 seconds, still short of 0.25.
    clock.advance(0.2);
    EXPECT_EQ(writes.count(), 0) << "not before the writes have paused for the whole quiet period";
    // Brings the pause to about 0.258 seconds, just past the quiet period.
    clock.advance(0.05);
    clock.advance(UserDefaults::gatheredSaveReportDelay); // the writer's outcome, back on the main queue
    EXPECT_EQ(writes.count(), 1);
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(defaults->hasUnsavedChanges());
    EXPECT_EQ(UserDefaults::persistent("test.gather")->doubleValue("iconSize"), 83.0);
}

// Nothing gathered is lost: the end of the object, and a save asked for (the application's quit), write it.
TEST_F(UserDefaultsTest, AGatheredWritePendingAtTheEndIsOnDisk) {
    ManualClock clock;
    {
        // Destroyed at the end of this block with its write still waiting. The clock is not moved,
        // so only the destruction itself can bring the value to the file.
        auto defaults = UserDefaults::persistent("test.end");
        defaults->gatherSaves(0.25);
        defaults->set("autoHide", true);
        EXPECT_FALSE(std::filesystem::exists(preferencesFile("test.end")));
    }
    EXPECT_EQ(UserDefaults::persistent("test.end")->object("autoHide"), PlistValue(true));

    auto defaults = UserDefaults::persistent("test.end");
    defaults->gatherSaves(0.25);
    defaults->set("iconSize", 50);
    // Saves immediately instead of waiting for the quiet period, and true means that it reached
    // the file.
    EXPECT_TRUE(defaults->saveUnsaved());
    EXPECT_EQ(UserDefaults::persistent("test.end")->integer("iconSize"), 50);
    // Lets the quiet period run out after the explicit save, to show that nothing is left pending.
    clock.advance(1);
    EXPECT_FALSE(defaults->hasUnsavedChanges());
}

// A gathered save that cannot be written says why once it was tried, and is tried again.
TEST_F(UserDefaultsTest, AGatheredSaveThatFailsSaysWhyAfterItWasTried) {
    ManualClock clock;
    auto defaults = UserDefaults::persistent("test.gatherFull");
    // Written before gathering starts, so the folder and a good file are in place when the save
    // fails.
    defaults->set("before", 1);
    defaults->gatherSaves(0.25);
    int saves = 0;
    auto connection = defaults->saved.connect([&] { ++saves; });
    const auto log = Log::captureForTesting();
    {
        const FullDisk full;
        defaults->set("count", 5);
        // The write is only waiting at this point; no attempt has been made, so there is no
        // problem to report.
        EXPECT_EQ(defaults->saveProblem(), std::nullopt);
        // Long enough for the quiet period of 0.25 seconds and for the outcome to come back.
        clock.advance(0.5);
        // The signal marks the end of an attempt, not its success, so a listener has to ask
        // saveProblem how it went.
        EXPECT_EQ(saves, 1);
        EXPECT_EQ(defaults->saveProblem(), "File too large");
        EXPECT_TRUE(defaults->hasUnsavedChanges());
    }
    // The limit was lifted with the end of the block. The retry comes by itself, writes the 5 and
    // clears the reported problem.
    clock.advance(UserDefaults::saveRetryDelay);
    EXPECT_EQ(defaults->saveProblem(), std::nullopt);
    EXPECT_EQ(UserDefaults::persistent("test.gatherFull")->integer("count"), 5);
}

} // namespace userdefaultstests
