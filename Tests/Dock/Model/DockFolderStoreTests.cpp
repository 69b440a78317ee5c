/*
 * Checks how folder records are written, reloaded, located on disk and watched for availability.
 * DockFolderStore is one shared object that loads from the "dockFolders" default, so the fixture
 * resets it around each test, and some tests reset it midway to force a reload from the stored
 * text. The locating tests mostly work on FinderFolder values alone, which look for their item
 * through a bookmark or the recorded path. The availability tests mix a virtual clock with work
 * done in real time, so they wait through settle or drain the locating queue before they look at
 * results.
 */
#include "Dock/Core/DockOrder.h"
#include "Dock/Core/FileBookmark.h"
#include "Dock/Model/DockFolderStore.h"
#include "DockModelTestSupport.h"
#include "Foundation/Json.h"
#include "Platform/Workspace.h"
#include "Support/WaitUntil.h"

namespace harbex::testing {
namespace {

using Kind = FinderFolder::Location::Kind;

// The leading digits 0, 5 and C make the sorted order A, B, C, so a test can save in another order
// and see the sorting. The results of parse are dereferenced unchecked, so each literal must be a
// valid UUID.
const UUID idA = *UUID::parse("0AAAAAAA-0000-4000-8000-000000000001");
const UUID idB = *UUID::parse("5BBBBBBB-0000-4000-8000-000000000002");
const UUID idC = *UUID::parse("C0000000-0000-4000-8000-000000000003");

class DockFolderStoreTests : public DockModelFixture {
protected:
    // The base fixture comes first here and last in TearDown, so the shared store is always reset
    // while what the base provides is in place.
    void SetUp() override {
        DockModelFixture::SetUp();
        DockFolderStore::resetShared();
    }
    void TearDown() override {
        DockFolderStore::resetShared();
        DockModelFixture::TearDown();
    }

    // Gives the raw text under the key. A missing value and an empty one both come back as "".
    std::string stored() {
        auto data = defaults->data("dockFolders");
        return data ? std::string(data->begin(), data->end()) : "";
    }
    // Goes around the store and writes the default directly. Tests call it before they next ask
    // for shared(), so that the new store loads this text.
    void store(const std::string& json) { defaults->set("dockFolders", PlistValue::Data(json.begin(), json.end())); }

    // Both optionals start out empty; a test that needs an anchor or origin sets it on the result.
    static DockFolder apps(UUID id, std::vector<std::string> list) {
        return DockFolder{id, "Apps", DockFolder::Apps(std::move(list)), std::nullopt, std::nullopt};
    }
    std::string makeFolder(const std::string& relative) {
        const std::string path = home + "/" + relative;
        EXPECT_TRUE(FileSystem::createDirectories(path));
        return path;
    }
    // Runs the main queue until `condition` holds, while the watcher and the
    // locating queue work in real time: virtual time moves in 0.1 s steps up to
    // `virtualSeconds`, well before the 30-second timer, so what a test sees
    // comes from the trigger it tests.
    bool settle(const std::function<bool()>& condition, double virtualSeconds = 10) {
        // Counts virtual time for this call alone. The default 10 seconds takes about 100 steps of
        // 0.1; after that the clock stands still and only real time passes while the polling goes
        // on.
        double elapsed = 0;
        return waitUntil(
            [&] {
                // Work already due runs before the condition is looked at, so results that other
                // threads have handed to the main queue are seen without moving the clock.
                clock.runDue();
                if (condition())
                    return true;
                if (elapsed < virtualSeconds) {
                    clock.advance(0.1);
                    elapsed += 0.1;
                }
                // Looked at again because advancing the clock can itself run the work that makes
                // the condition true.
                return condition();
            },
            std::chrono::seconds(10), std::chrono::milliseconds(20));
    }
};

TEST_F(DockFolderStoreTests, WritesCompactJsonOrderedByIdWithOptionalsLeftOut) {
    auto& folders = DockFolderStore::shared();
    // The paths are deliberately not in alphabetical order: folders are sorted by id, but the apps
    // inside one keep the order they were given.
    DockFolder appFolder = apps(idC, {"/B.app", "/A.app"});
    DockFolder anchored = apps(idA, {"/X.app"});
    anchored.anchor = "/X.app";
    anchored.origin = idB;
    FinderFolder record;
    record.path = "/Users/me/Documents";
    // The three bytes 1, 2, 3 appear as "AQID" in the expected JSON, which is their Base64 form.
    record.bookmark = std::vector<std::uint8_t>{1, 2, 3};
    record.volumeID = "VOL";
    record.view = FinderFolder::View::list;
    record.sort = FinderFolder::Sort::dateModified;
    record.ascending = false;
    record.isFile = false;
    DockFolder finder{idB, "Docs", record, std::nullopt, std::nullopt};

    // Saved in the order C, B, A, so the expected A, B, C cannot come from the order of insertion.
    folders.save(appFolder);
    folders.save(finder);
    folders.save(anchored);
    const std::string a = "0AAAAAAA-0000-4000-8000-000000000001", b = "5BBBBBBB-0000-4000-8000-000000000002",
                      c = "C0000000-0000-4000-8000-000000000003";
    // The comparison is exact, down to the order of the keys. foldersFirst appears although the
    // test never set it, because the record's default is written too; an empty anchor or origin
    // leaves no key at all, not even a null.
    EXPECT_EQ(
        stored(),
        "["
        R"({"id":")" +
            a + R"(","name":"Apps","content":{"apps":{"_0":["/X.app"]}},"anchor":"/X.app","origin":")" + b +
            R"("},)"
            R"({"id":")" +
            b +
            R"(","name":"Docs","content":{"finder":{"_0":{"bookmark":"AQID","path":"/Users/me/Documents","volumeID":"VOL","view":"list","sort":"dateModified","ascending":false,"foldersFirst":true,"isFile":false}}}},)"
            R"({"id":")" +
            c + R"(","name":"Apps","content":{"apps":{"_0":["/B.app","/A.app"]}}}])");

    // Drops the copy in memory, so the comparisons below look at records decoded from the stored
    // text.
    DockFolderStore::resetShared();
    auto& reloaded = DockFolderStore::shared();
    EXPECT_EQ(reloaded.folders->size(), 3u);
    EXPECT_EQ(reloaded.folders->at(idC), appFolder);
    EXPECT_EQ(reloaded.folders->at(idA), anchored);
    EXPECT_EQ(reloaded.folders->at(idB), finder);
    EXPECT_EQ(reloaded.folder("folder:" + idB.uuidString())->name, "Docs");
    // A lookup needs the whole token, "folder:" and then a valid UUID. Text that is no UUID finds
    // nothing, and neither does the bare id of a folder that exists.
    EXPECT_FALSE(reloaded.folder("folder:nope"));
    EXPECT_FALSE(reloaded.folder(idB.uuidString()));
}

TEST_F(DockFolderStoreTests, OneBadObjectEmptiesTheStoreAndKeepsTheValueAside) {
    // Valid on its own, so an empty store below shows that one bad neighbour discards the whole
    // list and not just itself.
    const std::string good = R"({"id":")" + idA.uuidString() + R"(","name":"A","content":{"apps":{"_0":[]}}})";
    // In order: an object without a name, one with both apps and finder as content, one whose apps
    // value is an array and not an object with "_0", and a finder record whose view is "icons".
    for (
        const std::string& bad : {
            std::string(R"({"id":")") + idB.uuidString() + R"(","content":{"apps":{"_0":[]}}})",
            std::string(R"({"id":")") + idB.uuidString() +
                R"(","name":"B","content":{"apps":{"_0":[]},"finder":{"_0":{}}}})",
            std::string(R"({"id":")") + idB.uuidString() + R"(","name":"B","content":{"apps":[]}})",
            std::string(R"({"id":")") + idB.uuidString() +
                R"(","name":"B","content":{"finder":{"_0":{"path":"/x","view":"icons","sort":"name","ascending":true,"foldersFirst":true}}}})",
        }) {
        // Each round needs a new store, since the one from the round before has already loaded and
        // then replaced the value.
        DockFolderStore::resetShared();
        store("[" + good + "," + bad + "]");
        EXPECT_TRUE(DockFolderStore::shared().folders->empty()) << bad;
        // Loading alone must leave the unreadable text in place; it is the save below that
        // overwrites it.
        EXPECT_EQ(stored(), "[" + good + "," + bad + "]");
        // The next edit replaces the value; the copy keeps what it held.
        DockFolderStore::shared().save(apps(idC, {}));
        EXPECT_TRUE(keptAside("dockFolders", "[" + good + "," + bad + "]")) << bad;
    }
}

// The first object also carries a null anchor, which has to be read as no anchor and not as a
// malformed object.
TEST_F(DockFolderStoreTests, TheFirstOfTwoEqualIdsWins) {
    store(R"([{"id":")" + idA.uuidString() + R"(","name":"First","content":{"apps":{"_0":[]}},"anchor":null},)" +
          R"({"id":")" + idA.uuidString() + R"(","name":"Second","content":{"apps":{"_0":[]}}}])");
    auto& folders = DockFolderStore::shared();
    ASSERT_EQ(folders.folders->size(), 1u);
    EXPECT_EQ(folders.folders->at(idA).name, "First");
    // A save writes out the whole set of folders, so the dropped duplicate disappears from the
    // stored text as well.
    folders.save(apps(idB, {}));
    EXPECT_EQ(stored().find("Second"), std::string::npos);
}

TEST_F(DockFolderStoreTests, ReplaceAllAndForgetUnused) {
    auto& folders = DockFolderStore::shared();
    folders.save(apps(idA, {}));
    folders.save(apps(idB, {}));
    folders.save(apps(idC, {}));

    int changes = 0;
    auto subscription = folders.folders.observeDidChange([&](const auto&) { ++changes; });
    // Putting back an equal set must not publish, or observers would react to a change that did
    // not happen.
    folders.replaceAll(folders.folders.get());
    EXPECT_EQ(changes, 0);

    auto& profiles = DockProfileStore::shared();
    // This profile is not the active one, yet its reference has to keep folder B. The entry
    // "folder:garbage" names no valid id and must neither keep a folder nor disturb the clean-up.
    const auto other = profiles.add("Other", "star", ProfileColor::red, {DockEntry::folder(idB), "folder:garbage"});
    // A is kept by the active profile and B by the other one, which leaves C as the only folder
    // that no profile mentions.
    profiles.setPinnedPaths({DockEntry::folder(idA)}, profiles.active().id);
    folders.forgetUnused();
    EXPECT_EQ(folders.folders->size(), 2u);
    EXPECT_FALSE(folders.folders->contains(idC));
    EXPECT_EQ(changes, 1);
    // With nothing left to drop, the second call must not publish, so the count stays at 1.
    folders.forgetUnused();
    EXPECT_EQ(changes, 1);
    (void)other;
}

TEST_F(DockFolderStoreTests, AFolderWhoseNameIsNotUTF8IsKeptByItsBytes) {
    // A name from another system's tools: Latin-1 "é" and a stray byte.
    const std::string folder = makeFolder("caf\xE9 \xFF");
    DockFolder finder{idA, FileSystem::lastPathComponent(folder), FinderFolder::make(folder), std::nullopt,
                      std::nullopt};
    DockFolderStore::shared().save(finder);
    ASSERT_TRUE(parseJson(stored())) << "the stored value is UTF-8 JSON";

    // Reloading makes the path come from the JSON. The raw bytes have to survive that trip,
    // although they are not valid UTF-8 and the JSON text is.
    DockFolderStore::resetShared();
    const auto kept = DockFolderStore::shared().folder("folder:" + idA.uuidString());
    ASSERT_TRUE(kept && kept->finder());
    EXPECT_EQ(kept->finder()->path, folder);
    EXPECT_EQ(kept->finder()->locate().kind, Kind::found) << "the tile names the folder that is there";
    ASSERT_TRUE(kept->finder()->bookmark);
    EXPECT_EQ(FileBookmark::resolve(*kept->finder()->bookmark), folder);
}

// Shows which defaults FinderFolder::make picks for each kind of item, and how the recorded path
// and the isFile mark steer a later locate.
TEST_F(DockFolderStoreTests, NewRecordsForFoldersFilesPackagesAndDownloads) {
    const std::string documents = makeFolder("Documents");
    const std::string downloads = makeFolder("Downloads");
    const std::string package = makeFolder("Tools/Thing.app");
    write(home + "/notes.txt", "x");

    // The trailing slash must be dropped, so that the same folder is recorded under one spelling.
    auto plain = FinderFolder::make(documents + "/");
    EXPECT_EQ(plain.path, documents);
    // Asks whether the optional is empty, not whether it holds false. A held false would be
    // written to the JSON, as in the first test, while here the key is absent.
    EXPECT_FALSE(plain.isFile);
    EXPECT_TRUE(plain.bookmark);
    EXPECT_EQ(plain.view, FinderFolder::View::grid);
    EXPECT_EQ(plain.sort, FinderFolder::Sort::name);
    EXPECT_TRUE(plain.ascending && plain.foldersFirst);
    EXPECT_EQ(plain.toJson().contains("isFile"), false);

    // Downloads gets its own defaults, with the newest items on top: sorted by date added,
    // descending, and folders mixed in with files.
    auto newest = FinderFolder::make(downloads);
    EXPECT_EQ(newest.sort, FinderFolder::Sort::dateAdded);
    EXPECT_FALSE(newest.ascending || newest.foldersFirst);

    EXPECT_EQ(FinderFolder::make(home + "/notes.txt").isFile, true);
    // A path with nothing at it is recorded as a file as well, so isFile being true does not prove
    // that a file was there.
    EXPECT_EQ(FinderFolder::make(home + "/gone").isFile, true);

    // A package is a directory shown as one item: only its bookmark finds it.
    auto app = FinderFolder::make(package);
    EXPECT_EQ(app.isFile, true);
    EXPECT_EQ(app.locate().kind, Kind::found);
    // Without the bookmark only the path is left. It leads to a directory while the record says
    // file, so the kinds disagree and the answer is missing.
    app.bookmark.reset();
    EXPECT_EQ(app.locate().kind, Kind::missing);
}

TEST_F(DockFolderStoreTests, LocateFollowsMovesButNotIntoTheTrash) {
    const std::string original = makeFolder("Projects/Report");
    makeFolder("Archive");
    auto record = FinderFolder::make(original);
    ASSERT_TRUE(FileSystem::moveItem(original, home + "/Archive/Report 2024"));

    // Nothing is at the recorded path any more, so the new place can only come from the bookmark.
    auto location = record.locate();
    EXPECT_EQ(location.kind, Kind::found);
    EXPECT_EQ(location.path, home + "/Archive/Report 2024");
    EXPECT_EQ(record.path, original); // locating never writes the record back

    makeFolder(".Trash");
    ASSERT_TRUE(FileSystem::moveItem(home + "/Archive/Report 2024", home + "/.Trash/Report 2024"));
    // The folder still exists inside .Trash, but a trashed item has to count as missing even
    // though a bookmark follows moves.
    EXPECT_EQ(record.locate().kind, Kind::missing);

    // Something of the right kind at the old path is found by its path.
    makeFolder("Projects/Report");
    EXPECT_EQ(record.locate().kind, Kind::found);
    EXPECT_EQ(record.locate().path, original);

    FinderFolder file = record;
    // Clearing the bookmark leaves just the path check, so that the mismatch of kinds alone
    // decides the result.
    file.bookmark.reset();
    file.isFile = true; // a folder at the path is not the file we kept
    EXPECT_EQ(file.locate().kind, Kind::missing);
}

// A file system hands a freed inode to the next new entry, so a kept folder's
// number can come to name something else. The bookmarks here are rewritten to
// that number, as the file system would make it happen.
TEST_F(DockFolderStoreTests, AFreedInodeTakenByANewItemIsNotTheKeptFolder) {
    struct Case {
        const char* name;
        bool newItemIsFile;
        bool keepBirthTime; // false: as on a file system that keeps none
    };
    // The first two cases keep the old birth time in the bookmark, which the new item does not
    // share. The third has none to compare, so there the new item differs by being a file where a
    // folder was kept.
    for (const Case& c : {Case{"a new folder", false, true}, Case{"a new file", true, true},
                          Case{"a new file, no birth times", true, false}}) {
        SCOPED_TRACE(c.name);
        const std::string original = makeFolder("Projects/Report");
        auto record = FinderFolder::make(original);
        ASSERT_TRUE(record.bookmark);
        ASSERT_TRUE(FileSystem::removeItem(original));
        const std::string other = home + "/Projects/" + (c.newItemIsFile ? "Taxes.txt" : "Taxes");
        if (c.newItemIsFile)
            ASSERT_TRUE(FileSystem::writeAtomically(other, "numbers"));
        else
            makeFolder("Projects/Taxes");

        // The bookmark's bytes are JSON text, so the test can decode it, swap single keys and
        // encode it again. It depends on the key names "inode", "birth" and "birthNanoseconds".
        auto bookmark = parseJsonObject(std::string(record.bookmark->begin(), record.bookmark->end()));
        ASSERT_TRUE(bookmark);
        (*bookmark)["inode"] = FileSystem::fileInfo(other, false)->inode;
        if (!c.keepBirthTime) {
            bookmark->erase("birth");
            bookmark->erase("birthNanoseconds");
        }
        const std::string text = compactText(*bookmark);
        record.bookmark = std::vector<std::uint8_t>(text.begin(), text.end());

        EXPECT_EQ(record.locate().kind, Kind::missing);
        // Clears the way for the next round, since the second and third cases both use the name
        // Taxes.txt.
        ASSERT_TRUE(FileSystem::removeItem(other));
    }
}

TEST_F(DockFolderStoreTests, LocateReportsMissingDisksByVolumeName) {
    FinderFolder record;
    record.path = resolved("/Volumes/Backup/Photos");
    // The disk's name is the path component right after Volumes, here "Backup". The path in the
    // answer is empty because nothing was found.
    EXPECT_EQ(record.locate(), (FinderFolder::Location{Kind::diskMissing, "", "Backup"}));
    record.path = resolved("/Volumes/");
    // With no component after Volumes there is no name to report, and the optional stays empty
    // rather than holding "".
    EXPECT_EQ(record.locate(), (FinderFolder::Location{Kind::diskMissing, "", std::nullopt}));
    // A mounted volume from which the folder was deleted answers the same.
    EXPECT_TRUE(FileSystem::createDirectories(resolved("/Volumes/Backup")));
    record.path = resolved("/Volumes/Backup/Photos");
    EXPECT_EQ(record.locate().kind, Kind::diskMissing);
    EXPECT_TRUE(FileSystem::createDirectories(record.path));
    EXPECT_EQ(record.locate().kind, Kind::found);
}

TEST_F(DockFolderStoreTests, AnotherVolumeAtTheSamePathIsNotTheFolder) {
    const std::string path = makeFolder("Shared");
    // Every volume here is named alike; the one at the path is what counts.
    FileBookmark::setVolumeUUIDForTesting([](const std::string&) { return std::string("6F1B2C3D-HOME-VOLUME"); });
    // The record has no bookmark, so the path and the volume's id decide. The folder does exist at
    // that path, and only the id that differs makes it missing.
    FinderFolder record;
    record.path = path;
    record.volumeID = "00000000-NOT-THIS-VOLUME";
    EXPECT_EQ(record.locate().kind, Kind::missing);
    record.volumeID = FileBookmark::volumeUUID(path);
    EXPECT_EQ(record.locate().kind, Kind::found);
    // The override outlives this test's objects, so it has to be taken out again before other
    // tests ask for a volume's id.
    FileBookmark::setVolumeUUIDForTesting(nullptr);
}

TEST_F(DockFolderStoreTests, AvailabilityFollowsAFolderThatDisappearsAndComesBack) {
    const std::string path = makeFolder("Work");
    auto& folders = DockFolderStore::shared();
    DockFolder folder{idA, "Work", FinderFolder::make(path), std::nullopt, std::nullopt};
    folders.save(folder);
    // Saving is enough to start a check. Its result arrives later, so the test waits for the
    // watched path before it changes anything on disk.
    ASSERT_TRUE(settle([&] { return folders.watchedPaths().size() == 1; }));
    EXPECT_TRUE(folders.unavailable->empty());
    EXPECT_EQ(folders.watchedPaths().at(idA), path);

    // A rename is followed to the new place through the bookmark.
    const std::string renamed = home + "/Work Renamed";
    ASSERT_TRUE(FileSystem::moveItem(path, renamed));
    // The count test comes first because at() throws when the id has no entry, which may be so at
    // some polls.
    ASSERT_TRUE(settle([&] { return folders.watchedPaths().count(idA) && folders.watchedPaths().at(idA) == renamed; }));
    EXPECT_TRUE(folders.unavailable->empty());

    // The watcher notices the deletion; its check follows 0.3 s later.
    ASSERT_TRUE(FileSystem::removeItem(renamed));
    ASSERT_TRUE(settle([&] { return folders.unavailable->contains(idA); }));
    // An unavailable folder has no watched path, so its return has to be noticed by another
    // trigger, such as the mount notification below.
    EXPECT_TRUE(folders.watchedPaths().empty());

    // Something at the recorded path again, noticed when a volume is mounted.
    EXPECT_TRUE(FileSystem::createDirectories(path));
    Workspace::shared().notificationCenter.post(DockFolderStore::didMountNotification);
    ASSERT_TRUE(settle([&] { return folders.unavailable->empty(); }));
    EXPECT_EQ(folders.watchedPaths().at(idA), path);
}

// Two checks are made to finish before either result is delivered, so that both are waiting when
// the main queue runs.
TEST_F(DockFolderStoreTests, OnlyTheNewestCheckPublishes) {
    const std::string path = makeFolder("Work");
    auto& folders = DockFolderStore::shared();
    folders.save(DockFolder{idA, "Work", FinderFolder::make(path), std::nullopt, std::nullopt});
    ASSERT_TRUE(settle([&] { return folders.watchedPaths().size() == 1; }));

    int changes = 0;
    auto subscription = folders.unavailable.observeDidChange([&](const auto&) { ++changes; });
    EXPECT_TRUE(FileSystem::removeItem(path));
    // The clock is never advanced from here on, so the watcher's own check, which needs 0.3 s of
    // virtual time, cannot mix in.
    folders.checkAvailability();
    folders.waitForLocatingForTesting(); // the older check found it missing…
    EXPECT_TRUE(FileSystem::createDirectories(path));
    folders.checkAvailability();
    folders.waitForLocatingForTesting(); // …the newer one found it again
    // Both results are delivered only now. If the older one were published too, unavailable would
    // briefly hold the folder and the count would not stay at 0.
    clock.runDue();
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(folders.unavailable->empty());
}

TEST_F(DockFolderStoreTests, ChecksWithoutFinderFoldersClearStaleState) {
    const std::string path = makeFolder("Gone");
    auto& folders = DockFolderStore::shared();
    folders.save(DockFolder{idA, "Gone", FinderFolder::make(path), std::nullopt, std::nullopt});
    EXPECT_TRUE(FileSystem::removeItem(path));
    ASSERT_TRUE(settle([&] { return folders.unavailable->contains(idA); }));

    folders.remove(idA);
    // No Finder folder is left to locate, but a check must still publish empty results, or the
    // removed id would stay in unavailable.
    folders.checkAvailability();
    ASSERT_TRUE(settle([&] { return folders.unavailable->empty(); }));
    EXPECT_TRUE(folders.watchedPaths().empty());
}

} // namespace
} // namespace harbex::testing
