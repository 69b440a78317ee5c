/*
 * Builds a small folder tree on the real disk, runs a FileIndex over it and checks the records it
 * holds, the cache file it writes and the answers it gives to searches. The table belongs to the
 * index's own queue, so the fixture reads it through work passed to performOnQueue, while search
 * answers come back through a callback awaited with the clock. Changes made on disk after the
 * start reach the table some time later, so the tests poll for them instead of looking once. The
 * cache tests decode the file with the same root list the index was given.
 */
#include "Search/FileIndex.h"
#include "Search/FileIndexCache.h"
#include "Support/TemporaryFolder.h"

#include <algorithm>
#include <future>
#include <gtest/gtest.h>
#include <map>

using namespace harbex;

namespace {

class FileIndexTest : public ::testing::Test {
protected:
    // The home lies beside the walked root, not inside it. The package with a file in it and the
    // dot file are there to be left out: neither Info.plist nor .profile is expected among the
    // records.
    void SetUp() override {
        tree.folder("home");
        tree.folder("root");
        tree.file("root/Docs/report.pdf");
        tree.file("root/Docs/Deep/a/b/c/notes.txt");
        tree.file("root/Example.app/Contents/Info.plist");
        tree.file("root/.profile");
    }

    FileIndexEnvironment environment() const {
        FileIndexEnvironment env;
        env.homeFolder = tree / "home";
        // The cache file also lies outside "root", so writing it does not change the folder being
        // indexed.
        env.cacheFile = tree / "FileIndex.bin";
        env.fullDiskAccess = [] { return false; };
        env.resolveSystemPath = [](std::string_view path) { return std::string(path); };
        // The root's path is captured by value, so the callback does not depend on the fixture
        // after this function returns.
        env.roots = [root = tree / "root"](bool) { return std::vector<std::string>{root}; };
        env.eventLatency = 0.02;
        return env;
    }

    // An ASSERT in a helper leaves the helper but not the test that called it. The assignment
    // constructs the new index before it destroys one still held, so a test that starts twice
    // resets the old one first.
    void startIndex() {
        index = std::make_unique<FileIndex>(environment());
        index->start();
        ASSERT_TRUE(clock.runUntil([&] { return index->status().phase.get() == FileIndex::Phase::ready; }));
    }

    // Live records as path → kind, read on the index queue.
    std::map<std::string, int> paths() {
        // The task writes to a promise on this stack frame, which holds because get() does not
        // return until the value is set. The task runs on the index queue, so a call made while a
        // test holds that queue blocks until it is released.
        std::promise<std::map<std::string, int>> done;
        index->performOnQueue([&](const FileIndexTable& table) {
            std::map<std::string, int> result;
            // Removed records keep their place in the table and count() includes them, so they
            // have to be skipped by their mark.
            for (std::size_t i = 0; i < table.count(); ++i)
                if (!table.isRemoved(i))
                    result[table.path(std::int32_t(i))] = table.kind[i];
            done.set_value(std::move(result));
        });
        return done.get_future().get();
    }

    // Each poll takes a new snapshot through the queue, so a condition that names two paths sees
    // both at the same moment.
    bool waitFor(const std::function<bool(const std::map<std::string, int>&)>& condition) {
        return clock.runUntil([&] { return condition(paths()); });
    }

    std::vector<std::string> search(const std::string& text, std::size_t limit = 20) {
        std::optional<std::vector<FileIndex::Hit>> result;
        index->search(text, limit, [&](std::vector<FileIndex::Hit> hits) { result = std::move(hits); });
        EXPECT_TRUE(clock.runUntil([&] { return result.has_value(); }));
        std::vector<std::string> found;
        // If no answer came, the expectation above has already failed and the helper returns an
        // empty list. Tests that expect nothing found therefore still tell "answered with nothing"
        // from "did not answer".
        for (const auto& hit : result.value_or(std::vector<FileIndex::Hit>{}))
            found.push_back(hit.path);
        return found;
    }

    std::string p(const std::string& relative) const { return tree / ("root/" + relative); }

    ManualClock clock;
    harbex::testing::TemporaryFolder tree{"harbex-fileindex"};
    // Declared last and so destroyed first: the index is gone before the folder tree and the clock
    // are.
    std::unique_ptr<FileIndex> index;
};

} // namespace

TEST_F(FileIndexTest, StartWalksPublishesAndWritesTheCache) {
    startIndex();
    // The root is a record itself, and the package is one record with nothing below it: root,
    // Docs, report.pdf, Deep, a, b, c, notes.txt and Example.app make nine.
    const std::map<std::string, int> expected = {
        {tree / "root", FileKind::folder},        {p("Docs"), FileKind::folder},
        {p("Docs/report.pdf"), FileKind::file},   {p("Docs/Deep"), FileKind::folder},
        {p("Docs/Deep/a"), FileKind::folder},     {p("Docs/Deep/a/b"), FileKind::folder},
        {p("Docs/Deep/a/b/c"), FileKind::folder}, {p("Docs/Deep/a/b/c/notes.txt"), FileKind::file},
        {p("Example.app"), FileKind::package}};
    EXPECT_EQ(paths(), expected);
    // A map cannot show a path recorded twice, so the published count is checked on its own.
    EXPECT_EQ(index->status().count.get(), 9);
    EXPECT_FALSE(index->status().hasFullDiskAccess.get());
    EXPECT_TRUE(index->status().updatedAt.get().has_value());

    // There is no wait between the ready phase and this read, so the file has to be written by the
    // time ready is published.
    auto bytes = FileIndexCache::readFile(tree / "FileIndex.bin");
    ASSERT_TRUE(bytes);
    ASSERT_TRUE(FileIndexCache::decode(*bytes, {tree / "root"}));
    struct stat info {};
    ::stat((tree / "FileIndex.bin").c_str(), &info);
    // The mask drops the file type bits from st_mode. What is left must be read and write for the
    // owner and nothing for anyone else.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(FileIndexTest, DamagedCacheIsReplacedByAWalk) {
    // The file has to be there before startIndex(), which makes the index and starts it.
    tree.file("FileIndex.bin", "\x03\x00\x00\x00garbage");
    startIndex();
    EXPECT_EQ(search("notes"), (std::vector<std::string>{p("Docs/Deep/a/b/c/notes.txt")}));
    auto bytes = FileIndexCache::readFile(tree / "FileIndex.bin");
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(FileIndexCache::decode(*bytes, {tree / "root"}));
}

// A cache with a name no file can have is not loaded: the disks are walked
// again and the file is replaced. Here a live folder named ".." below a
// removed one (so no re-listing of its parent drops it first): re-listing it
// would list the root again, and every folder below, under it.
TEST_F(FileIndexTest, CacheWithANameNoFileCanHaveIsReplacedByAWalk) {
    FileIndexTable table;
    auto root = table.appendRoot(tree / "root");
    // append() takes the parent's number in the table, so parents are added before their children.
    auto old = table.append("Old", root, FileKind::folder, 1);
    table.append("..", old, FileKind::folder, 1);
    table.markRemoved(old);
    table.rebuildFolderIndex();
    // Encoded for the same root list the index will ask for, so a difference in roots cannot be
    // the reason the cache is turned down.
    ASSERT_TRUE(FileIndexCache::writeFile(tree / "FileIndex.bin", FileIndexCache::encode(table, {tree / "root"}, 1)));
    // "Old" is marked removed in the planted cache but exists on disk, so a walk has to bring it
    // in as a live folder, without the ".." below it.
    tree.folder("root/Old");
    startIndex();
    const std::map<std::string, int> expected = {{tree / "root", FileKind::folder},
                                                 {p("Old"), FileKind::folder},
                                                 {p("Docs"), FileKind::folder},
                                                 {p("Docs/report.pdf"), FileKind::file},
                                                 {p("Docs/Deep"), FileKind::folder},
                                                 {p("Docs/Deep/a"), FileKind::folder},
                                                 {p("Docs/Deep/a/b"), FileKind::folder},
                                                 {p("Docs/Deep/a/b/c"), FileKind::folder},
                                                 {p("Docs/Deep/a/b/c/notes.txt"), FileKind::file},
                                                 {p("Example.app"), FileKind::package}};
    EXPECT_TRUE(waitFor([&](const auto& live) { return live == expected; }));
    // Repeats the comparison so that a failure prints both maps, which the wait above cannot do.
    EXPECT_EQ(paths(), expected);
    auto bytes = FileIndexCache::readFile(tree / "FileIndex.bin");
    ASSERT_TRUE(bytes);
    auto loaded = FileIndexCache::decode(*bytes, {tree / "root"});
    ASSERT_TRUE(loaded);
    // count() includes removed records, so ten here means the new file carries nothing over from
    // the planted table, not even a record marked removed.
    EXPECT_EQ(loaded->table.count(), expected.size());
}

TEST_F(FileIndexTest, CachedTableIsUsedAndCaughtUpWithTheDisk) {
    startIndex();
    // Destroying the index before touching the disk means no running index can see these changes,
    // so the second start has to find them by comparing its cache with the disk.
    index.reset();
    // Changes while the application is not running.
    std::filesystem::remove(p("Docs/report.pdf"));
    tree.file("root/Docs/added.txt");
    startIndex();
    // The index may report ready from the cached table before it has caught up, so the result is
    // awaited.
    EXPECT_TRUE(waitFor(
        [&](const auto& live) { return live.contains(p("Docs/added.txt")) && !live.contains(p("Docs/report.pdf")); }));
}

TEST_F(FileIndexTest, LiveEventsCreateRenameDeleteAndTouch) {
    startIndex();

    tree.file("root/Docs/new file.txt");
    // Two folders and a file appear together here, so the index has to pick up what is inside a
    // new folder as well as the folder itself.
    tree.file("root/Fresh/Inner/deep.txt");
    EXPECT_TRUE(waitFor([&](const auto& live) {
        return live.contains(p("Docs/new file.txt")) && live.contains(p("Fresh/Inner/deep.txt"));
    }));

    // The new folders are followed too.
    tree.file("root/Fresh/Inner/later.txt");
    EXPECT_TRUE(waitFor([&](const auto& live) { return live.contains(p("Fresh/Inner/later.txt")); }));

    std::filesystem::rename(p("Docs/new file.txt"), p("Docs/renamed.txt"));
    EXPECT_TRUE(waitFor([&](const auto& live) {
        return live.contains(p("Docs/renamed.txt")) && !live.contains(p("Docs/new file.txt"));
    }));

    std::filesystem::remove_all(p("Docs/Deep"));
    EXPECT_TRUE(waitFor([&](const auto& live) {
        // The prefix covers the folder and all that was below it. One record left behind keeps the
        // condition false.
        for (const auto& [path, kind] : live)
            if (path.starts_with(p("Docs/Deep")))
                return false;
        return true;
    }));

    tree.setModified("root/Docs/renamed.txt", 1234567);
    // paths() carries no modification times, so the table is read directly. "seen" stays 0 while
    // no live record has the name, which cannot be mistaken for 1234567.
    EXPECT_TRUE(clock.runUntil([&] {
        std::promise<std::uint32_t> done;
        index->performOnQueue([&](const FileIndexTable& table) {
            std::uint32_t seen = 0;
            for (std::size_t i = 0; i < table.count(); ++i)
                if (!table.isRemoved(i) && table.name(i) == "renamed.txt")
                    seen = table.modified[i];
            done.set_value(seen);
        });
        return done.get_future().get() == 1234567;
    }));

    // A file replaced by a folder of the same name becomes a walked folder.
    std::filesystem::remove(p("Docs/renamed.txt"));
    tree.file("root/Docs/renamed.txt/inside.txt");
    EXPECT_TRUE(waitFor([&](const auto& live) { return live.contains(p("Docs/renamed.txt/inside.txt")); }));
    EXPECT_EQ(paths().at(p("Docs/renamed.txt")), FileKind::folder);

    // save() writes what changed.
    index->save();
    auto bytes = FileIndexCache::readFile(tree / "FileIndex.bin");
    ASSERT_TRUE(bytes);
    auto loaded = FileIndexCache::decode(*bytes, {tree / "root"});
    ASSERT_TRUE(loaded);
    // folderIndex is looked up by path. The name belonged to a file earlier in this test, so
    // finding it here shows that the change of kind reached the saved file.
    EXPECT_TRUE(loaded->table.folderIndex.contains(p("Docs/renamed.txt")));
}

TEST_F(FileIndexTest, NewerSearchSupersedesAnOlderOne) {
    startIndex();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Holds the index queue, so both searches are asked before either can run. A shared future is
    // used because it can be copied into the task, which a plain future cannot.
    index->performOnQueue([released](const FileIndexTable&) { released.wait(); });

    bool olderCompleted = false;
    index->search("report", 10, [&](std::vector<FileIndex::Hit>) { olderCompleted = true; });
    std::optional<std::vector<FileIndex::Hit>> newer;
    index->search("notes", 10, [&](std::vector<FileIndex::Hit> hits) { newer = std::move(hits); });
    // Has to come before the wait below: the newer search cannot finish while the queue is held.
    release.set_value();

    ASSERT_TRUE(clock.runUntil([&] { return newer.has_value(); }));
    ASSERT_EQ(newer->size(), 1u);
    EXPECT_EQ(newer->front().name, "notes.txt");
    // That something did not happen can be checked only after everything has had its turn: paths()
    // waits for the queue, then runDue() runs what is due on the clock.
    paths(); // everything queued has run
    clock.runDue();
    EXPECT_FALSE(olderCompleted);
}

TEST_F(FileIndexTest, SaveDoesNotWaitBehindAWalk) {
    startIndex();
    tree.file("root/Docs/changed.txt"); // something for save() to write
    ASSERT_TRUE(waitFor([&](const auto& live) { return live.contains(p("Docs/changed.txt")); }));

    // A rebuild queued behind held work: its walk has not begun when save() runs.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    index->performOnQueue([released](const FileIndexTable&) { released.wait(); });
    index->rebuild();
    // Runs on another thread, because a save() that did block would keep this one from reaching
    // the release.
    auto saved = std::async(std::launch::async, [&] { index->save(); });
    // EXPECT and not ASSERT: leaving the test here would destroy "saved" first, whose destructor
    // waits for save(), while the queue it might be waiting for was still held.
    EXPECT_EQ(saved.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "save() waited for the walk";
    release.set_value();
    saved.get();

    // The walk writes its own file when it finishes; afterwards save() waits as usual.
    tree.file("root/after.txt");
    EXPECT_TRUE(waitFor([&](const auto& live) { return live.contains(p("after.txt")); }));
    index->save();
    auto bytes = FileIndexCache::readFile(tree / "FileIndex.bin");
    ASSERT_TRUE(bytes);
    auto loaded = FileIndexCache::decode(*bytes, {tree / "root"});
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->table.folderIndex.contains(p("Docs")));
    bool after = false;
    // Looks through the records by name and passes over removed ones, so a leftover record does
    // not count as the file.
    for (std::size_t i = 0; i < loaded->table.count(); ++i)
        after = after || (!loaded->table.isRemoved(i) && loaded->table.name(i) == "after.txt");
    EXPECT_TRUE(after);
}

TEST_F(FileIndexTest, EmptyQueryCompletesWithNothing) {
    startIndex();
    EXPECT_TRUE(search("").empty());
    // A folder named Docs is in the index, yet a query made of this term alone returns nothing.
    EXPECT_TRUE(search("in:Docs").empty());
}

// The desktop's layout in small: a machine root holding the home and a demo
// world that is no part of the machine. The home is a root of its own, its
// Desktop, Documents and Downloads are walked without Full Disk Access, and a
// file saved to Downloads after the start is found by its name.
TEST_F(FileIndexTest, TheHomesOwnFoldersAreIndexedAndFollowed) {
    tree.file("machine/home/ana/Documents/Tax Return.pdf");
    tree.file("machine/home/ana/Desktop/holiday photo.jpg");
    tree.folder("machine/home/ana/Downloads");
    tree.file("machine/opt/demo/SystemRoot/Applications/Notes.app/Contents/Info.plist");
    tree.file("machine/srv/shared notes.txt");
    const std::string machine = tree / "machine";
    const std::string home = tree / "machine/home/ana";
    FileIndexEnvironment env = environment();
    env.homeFolder = home;
    env.roots = [machine, home](bool) {
        auto roots = desktopFileIndexRoots(home, {});
        roots.front() = machine; // the machine's "/"
        return roots;
    };
    // The home is both a root and a skipped folder: the walk of the machine passes it by and its
    // own root covers it, so its files get one record. The demo world is skipped and is no root,
    // so it gets none.
    env.skippedFolders = {home, tree / "machine/opt/demo"};
    // startIndex() would use the plain environment(), so the start and the wait for ready are
    // repeated here with the changed one.
    index = std::make_unique<FileIndex>(env);
    index->start();
    ASSERT_TRUE(clock.runUntil([&] { return index->status().phase.get() == FileIndex::Phase::ready; }));

    EXPECT_EQ(search("tax return"), (std::vector<std::string>{home + "/Documents/Tax Return.pdf"}));
    EXPECT_EQ(search("holiday"), (std::vector<std::string>{home + "/Desktop/holiday photo.jpg"}));
    EXPECT_EQ(search("shared notes"), (std::vector<std::string>{tree / "machine/srv/shared notes.txt"}));
    EXPECT_TRUE(search("Notes.app").empty()) << "nothing of the demo world";
    const auto live = paths();
    EXPECT_EQ(
        std::count_if(live.begin(), live.end(), [](const auto& e) { return e.first.ends_with("/Tax Return.pdf"); }), 1)
        << "the home is walked once, as its own root";

    // Downloads was empty at the start, so this record can come only from following the folder.
    tree.file("machine/home/ana/Downloads/Boarding Pass.pdf", "%PDF-1.4\n");
    EXPECT_TRUE(waitFor([&](const auto& records) { return records.contains(home + "/Downloads/Boarding Pass.pdf"); }));
    EXPECT_EQ(search("boarding"), (std::vector<std::string>{home + "/Downloads/Boarding Pass.pdf"}));
}
