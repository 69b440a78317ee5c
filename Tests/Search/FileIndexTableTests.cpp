/*
 * Checks a table of file system records that is filled by walking a folder tree and then kept in
 * step with the disk. Many cases build a real tree in a temporary folder, crawl it, change the
 * disk and call relist for a whole folder or refresh for named entries; others append records by
 * hand to test removal and compaction. Records sit in parallel columns sharing one index and are
 * only marked as removed until compact renumbers them, while folderIndex maps a folder's path to
 * its record. The faster routes (refresh, the child index, several listing threads) run beside the
 * plain route, and the resulting records and folder events are compared.
 */
#include "Search/FileIndexTable.h"
#include "Support/TemporaryFolder.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

using namespace harbex;

namespace {

// Live records as path → kind, the shape most assertions want.
std::map<std::string, int> livePaths(const FileIndexTable& table) {
    // Two live records with the same path would collapse into one entry here, so tests that care
    // about duplicates also count the records themselves.
    std::map<std::string, int> paths;
    for (std::size_t i = 0; i < table.count(); ++i)
        if (!table.isRemoved(i))
            paths[table.path(std::int32_t(i))] = table.kind[i];
    return paths;
}

// Gives each test its own tree on disk and an empty table. The callback in the rules hands every
// path back unchanged, so recorded paths can be compared directly with those the tree builds.
class FileIndexTableTest : public ::testing::Test {
protected:
    harbex::testing::TemporaryFolder tree{"harbex-fileindex"};
    FileIndexRules rules{"/home/nobody", [](std::string_view path) { return std::string(path); }};
    FileIndexTable table;

    // A failed ASSERT leaves only this helper, not the test that called it, so later expectations
    // still run after a failed crawl.
    void crawlTree() {
        auto root = table.appendRoot(tree.path);
        ASSERT_TRUE(table.crawl(tree.path, root, {rules, false, nullptr}));
    }
    // Looks the record number up in folderIndex on every call, because a folder that was removed
    // and came back has a new record. An empty argument means the top of the tree. The contains
    // check comes first, since at() would throw for an unknown path.
    void relist(const std::string& relative) {
        auto path = relative.empty() ? tree.path : tree / relative;
        ASSERT_TRUE(table.folderIndex.contains(path)) << path;
        table.relist(path, table.folderIndex.at(path), {rules, false, nullptr});
    }
    std::string p(const std::string& relative) const { return tree / relative; }
};

} // namespace

// Each entry in the tree stands for one rule. Packages are recorded but not entered, so
// Example.app appears without its Contents. A link to a folder is a package when its own name ends
// in .app and a plain file otherwise, and neither is followed. Names starting with a dot,
// node_modules and DerivedData-Old leave no record, while web stays although its only child is
// left out.
TEST_F(FileIndexTableTest, CrawlRecordsWhatTheRulesKeep) {
    tree.file("Docs/report.pdf");
    tree.file("Docs/Deep/er/notes.txt");
    tree.file("Example.app/Contents/Info.plist");
    tree.folder("Target");
    tree.link("Tool.app", tree / "Target");
    tree.link("Shortcut", tree / "Target");
    tree.file(".zshrc");
    tree.file(".hidden/inside.txt");
    tree.file("web/node_modules/pkg/index.js");
    tree.file("DerivedData-Old/x.o");
    tree.file("caches/kept.txt");

    crawlTree();
    EXPECT_EQ(livePaths(table), (std::map<std::string, int>{
                                    {tree.path, FileKind::folder},
                                    {p("Docs"), FileKind::folder},
                                    {p("Docs/report.pdf"), FileKind::file},
                                    {p("Docs/Deep"), FileKind::folder},
                                    {p("Docs/Deep/er"), FileKind::folder},
                                    {p("Docs/Deep/er/notes.txt"), FileKind::file},
                                    {p("Example.app"), FileKind::package},
                                    {p("Target"), FileKind::folder},
                                    {p("Tool.app"), FileKind::package},
                                    {p("Shortcut"), FileKind::file},
                                    {p("web"), FileKind::folder},
                                    {p("caches"), FileKind::folder},
                                    {p("caches/kept.txt"), FileKind::file},
                                }));
    // A parent always comes before its children. This also holds for the root at index 0, whose
    // parent must therefore be negative. Removal in a single forward scan depends on this order.
    for (std::size_t i = 0; i < table.count(); ++i)
        EXPECT_LT(table.parent[i], std::int32_t(i));
    // folderIndex must hold exactly the folders that were entered: neither Example.app nor the
    // links are in it. Each entry must also lead to a record whose rebuilt path equals its key.
    std::set<std::string> folders;
    for (const auto& [path, index] : table.folderIndex) {
        folders.insert(path);
        EXPECT_EQ(table.path(index), path);
    }
    EXPECT_EQ(folders, (std::set<std::string>{tree.path, p("Docs"), p("Docs/Deep"), p("Docs/Deep/er"), p("Target"),
                                              p("web"), p("caches")}));
}

// The flag is already set when the walk starts, so crawl has to report false, its sign for a walk
// that did not finish.
TEST_F(FileIndexTableTest, CrawlStopsWhenCancelled) {
    tree.file("a/b/c.txt");
    std::atomic<bool> cancelled{true};
    auto root = table.appendRoot(tree.path);
    EXPECT_FALSE(table.crawl(tree.path, root, {rules, false, &cancelled}));
}

// A name's length is kept in a column that tops out at 65535, so a name of 70000 bytes is cut to
// that length, and the folded form is made from the cut name with the same length.
TEST_F(FileIndexTableTest, LongNamesAreCutAndFoldedOnce) {
    std::string longName(70000, 'A');
    auto root = table.appendRoot("/");
    auto index = table.append(longName, root, FileKind::file, 7);
    EXPECT_EQ(table.nameLength[std::size_t(index)], 65535);
    EXPECT_EQ(table.foldedName(std::size_t(index)), std::string(65535, 'a'));
    // Appending after the cut name shows that the next record still finds its own text. The root's
    // path is already a slash, so the joined path must be /Users and not //Users.
    auto child = table.append("Users", root, FileKind::folder, 0);
    EXPECT_EQ(table.path(child), "/Users");
}

// Follows one folder through the changes a relist has to notice, then deletes it and relists its
// parent, which must take the whole subtree out of the table.
TEST_F(FileIndexTableTest, RelistFollowsCreateRenameTouchAndDelete) {
    tree.file("Docs/old.txt");
    tree.file("Docs/keep.txt");
    // Fixed dates make the later touch, from 1000 to 2000, visible whatever the resolution of the
    // file system's clock.
    tree.setModified("Docs/keep.txt", 1000);
    crawlTree();

    std::filesystem::rename(p("Docs/old.txt"), p("Docs/new.txt"));
    tree.file("Docs/Fresh/inside.txt");
    tree.setModified("Docs/keep.txt", 2000);
    relist("Docs");

    auto paths = livePaths(table);
    EXPECT_FALSE(paths.contains(p("Docs/old.txt")));
    EXPECT_EQ(paths[p("Docs/new.txt")], FileKind::file);
    EXPECT_EQ(paths[p("Docs/Fresh")], FileKind::folder);
    EXPECT_EQ(paths[p("Docs/Fresh/inside.txt")], FileKind::file) << "a new folder is walked at once";
    EXPECT_TRUE(table.folderIndex.contains(p("Docs/Fresh")));
    // Counts records by name, removed ones included. Had the touch been handled as a removal and a
    // new record, the name would turn up twice, which a map of live paths would hide.
    std::size_t keepRecords = 0;
    for (std::size_t i = 0; i < table.count(); ++i) {
        if (table.name(i) != "keep.txt")
            continue;
        ++keepRecords;
        EXPECT_FALSE(table.isRemoved(i));
        EXPECT_EQ(table.modified[i], 2000u) << "touching only updates the time";
    }
    EXPECT_EQ(keepRecords, 1u);

    std::filesystem::remove_all(p("Docs"));
    // Only the top folder is listed. Docs is missing from it, and removing that record has to
    // reach everything below, including Docs/Fresh, which was added by the earlier relist.
    relist("");
    for (const auto& [path, kind] : livePaths(table))
        EXPECT_EQ(path.find(p("Docs")), std::string::npos) << path;
    EXPECT_FALSE(table.folderIndex.contains(p("Docs/Fresh")));
}

// Matching by name alone would keep the old record here. The kind has to be compared too, so that
// a file turned folder gets walked and entered in folderIndex, and a folder turned file loses its
// children and its entry.
TEST_F(FileIndexTableTest, FileReplacedByFolderOfTheSameNameIsWalked) {
    tree.file("thing");
    crawlTree();
    std::filesystem::remove(p("thing"));
    tree.file("thing/inside.txt");
    relist("");
    auto paths = livePaths(table);
    EXPECT_EQ(paths[p("thing")], FileKind::folder);
    EXPECT_EQ(paths[p("thing/inside.txt")], FileKind::file);
    EXPECT_TRUE(table.folderIndex.contains(p("thing")));

    std::filesystem::remove_all(p("thing"));
    tree.file("thing");
    relist("");
    paths = livePaths(table);
    EXPECT_EQ(paths[p("thing")], FileKind::file);
    EXPECT_FALSE(paths.contains(p("thing/inside.txt")));
    EXPECT_FALSE(table.folderIndex.contains(p("thing")));
}

// A live event names the entries that changed; looking at those alone must
// leave the children a listing of the whole folder leaves, and tell the same
// folders, while the folder's own date follows the changes in it.
TEST(FileIndexTableRefresh, TheNamedEntriesGiveWhatAListingGives) {
    harbex::testing::TemporaryFolder tree{"harbex-fileindex"};
    auto p = [&](const std::string& relative) { return tree / relative; };
    FileIndexRules rules{"/home/nobody", [](std::string_view path) { return std::string(path); }};
    tree.file("Docs/keep.txt");
    tree.setModified("Docs/keep.txt", 1000);
    tree.file("Docs/old.txt");
    tree.file("Docs/gone.txt");
    tree.file("Docs/Deep/a/b.txt");
    tree.file("Docs/thing");
    tree.file("Docs/Box/inside.txt");
    // These files are never changed. Among them, the folder holds many more entries than an event
    // names, and refresh must leave the unnamed ones alone.
    for (int i = 0; i < 20; ++i)
        tree.file("Docs/still" + std::to_string(i) + ".txt");

    // One table with the folder events it told. A set is enough here because the two routes may
    // tell the same folders in a different order.
    struct Side {
        FileIndexTable table;
        std::set<std::string> events;
    };
    Side listing, named;
    for (auto* side : {&listing, &named}) {
        auto root = side->table.appendRoot(tree.path);
        ASSERT_TRUE(side->table.crawl(tree.path, root, {rules, false, nullptr}));
        // The callbacks are set after the first crawl, so the events hold only what relist and
        // refresh tell. They are not cleared between rounds and add up over the test.
        side->table.folderAdded = [side](const std::string& path) { side->events.insert("+" + path); };
        side->table.folderRemoved = [side](const std::string& path) { side->events.insert("-" + path); };
    }
    const std::string docs = p("Docs");
    // Path → kind and date of every live record but the folder itself.
    auto children = [&](const FileIndexTable& table) {
        std::map<std::string, std::pair<int, std::uint32_t>> live;
        for (std::size_t i = 0; i < table.count(); ++i)
            if (!table.isRemoved(i) && table.path(std::int32_t(i)) != docs)
                live[table.path(std::int32_t(i))] = {table.kind[i], table.modified[i]};
        return live;
    };
    // The folder's own date is left out of the comparison above and read separately, since it is
    // checked against a fixed value.
    auto docsModified = [&](const FileIndexTable& table) {
        return table.modified[std::size_t(table.folderIndex.at(docs))];
    };

    // One step on disk: the change to make, the names the event would carry, and whether refresh
    // should move the table's revision.
    struct Round {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> names;
        bool changes;
    };
    const Round rounds[] = {
        {"rename, new folder with content, deletes, kind changes both ways, touch, left-out names",
         [&] {
             // The rename is reported as two names, one of which no longer exists. The list
             // further down also repeats keep.txt, includes names the rules leave out and has one
             // name that is not on disk at all; none of these may add a wrong or second record.
             std::filesystem::rename(p("Docs/old.txt"), p("Docs/new.txt"));
             tree.file("Docs/Fresh/Sub/one.txt");
             std::filesystem::remove(p("Docs/gone.txt"));
             std::filesystem::remove_all(p("Docs/Deep"));
             std::filesystem::remove(p("Docs/thing"));
             tree.file("Docs/thing/inside.txt");
             std::filesystem::remove_all(p("Docs/Box"));
             tree.file("Docs/Box");
             tree.setModified("Docs/keep.txt", 2000);
             tree.file("Docs/.swap");
             tree.file("Docs/node_modules/pkg.js");
             // This must come last, because creating, deleting or renaming entries in Docs sets
             // its date anew and would overwrite the 3000.
             tree.setModified("Docs", 3000);
         },
         {"old.txt", "new.txt", "Fresh", "gone.txt", "Deep", "thing", "Box", "keep.txt", "keep.txt", ".swap",
          "node_modules", "made-and-removed.tmp"},
         true},
        {"a name whose entry did not change", [] {}, {"still3.txt"}, false},
        {"the folder itself gone", [&] { std::filesystem::remove_all(p("Docs")); }, {"keep.txt"}, true},
    };
    for (const auto& round : rounds) {
        // The disk is changed once, and then both tables are brought up to date from the same
        // state.
        round.change();
        const auto before = named.table.revision();
        listing.table.relist(docs, listing.table.folderIndex.at(docs), {rules, false, nullptr});
        named.table.refresh(docs, named.table.folderIndex.at(docs), round.names, {rules, false, nullptr});
        EXPECT_EQ(children(named.table), children(listing.table)) << round.what;
        EXPECT_EQ(named.events, listing.events) << round.what;
        // The revision moves only when something in the table changed. In the second round
        // still3.txt is named but is the same as before, so the number has to stay.
        EXPECT_EQ(named.table.revision() != before, round.changes) << round.what;
        for (const auto& [path, index] : named.table.folderIndex)
            EXPECT_EQ(named.table.path(index), path) << round.what;
        // In the last round Docs itself is gone from disk, so there is no date left to compare.
        if (round.changes && std::filesystem::exists(docs)) {
            EXPECT_EQ(docsModified(named.table), 3000u) << round.what;
        }
    }
    // Two empty or equally incomplete event sets would also compare equal. These nested folders
    // prove that events are told below the top of an added or removed subtree, and not just for
    // the named entry.
    EXPECT_TRUE(listing.events.contains("+" + p("Docs/Fresh/Sub")));
    EXPECT_TRUE(listing.events.contains("-" + p("Docs/Deep/a")));
}

// Whatever a record's path says, a walk lists nothing outside its roots: a
// name with a zero byte would make the system list an ancestor, and "", "."
// or ".." another folder than the one recorded.
TEST_F(FileIndexTableTest, WalksNeverLeaveTheirRoots) {
    tree.file("root/a/inside.txt");
    tree.file("outside.txt");
    // The walk keeps a pointer to this list, so the list has to outlive every call that uses the
    // walk.
    const std::vector<std::string> roots = {p("root")};
    const FileIndexTable::Walk walk{rules, false, nullptr, &roots};
    auto root = table.appendRoot(p("root"));
    ASSERT_TRUE(table.crawl(p("root"), root, walk));
    // The root, a and inside.txt; outside.txt lies next to the root and must not be counted.
    ASSERT_EQ(table.count(), 3u);

    // The name with a zero byte needs its length given, because a string built from the bare
    // literal would end at the zero and be just the letter a.
    const std::string cases[] = {"..", "", ".", std::string("a\0b", 3), "a/..", "a/../.."};
    for (const auto& name : cases) {
        SCOPED_TRACE(::testing::PrintToString(name));
        auto record = table.append(name, root, FileKind::folder, 0);
        // Taken after the append, so the hand-made record is not mistaken for one that the walk
        // added.
        const auto before = table.count();
        table.relist(FileIndexRules::join(p("root"), name), record, walk);
        table.crawl(FileIndexRules::join(p("root"), name), record, walk);
        EXPECT_EQ(table.count(), before);
    }
    // A root record that is not one of the roots is not walked either.
    auto stray = table.appendRoot(tree.path);
    // The stray record is the parent folder of the allowed root, so walking it would reach
    // outside.txt. The refused crawl still returns true: there was nothing to do, and nobody
    // cancelled it.
    const auto before = table.count();
    EXPECT_TRUE(table.crawl(tree.path, stray, walk));
    table.relist(tree.path, stray, walk);
    EXPECT_EQ(table.count(), before);
    for (const auto& [path, kind] : livePaths(table))
        EXPECT_EQ(path.find("outside"), std::string::npos) << path;

    // Without roots to hold to, a zero byte still stops it.
    const FileIndexTable::Walk unbounded{rules, false, nullptr};
    auto cut = table.append(std::string("a\0b", 3), root, FileKind::folder, 0);
    // The path passed to relist holds the zero byte as well. Cut there, it would name the existing
    // folder a, and its inside.txt would be added under the wrong record.
    const auto beforeCut = table.count();
    table.relist(p("root") + std::string("/a\0b", 4), cut, unbounded);
    EXPECT_EQ(table.count(), beforeCut);
}

// The check works on the text alone, without asking the disk. A path must be absolute and free of
// empty, dot and double-dot parts and of zero bytes, and it must be a root or lie below one.
TEST(FileIndexRules, IsWithinReadsThePathAsWritten) {
    const std::vector<std::string> roots = {"/", "/System/Applications"};
    EXPECT_TRUE(FileIndexRules::isWithin("/", roots));
    EXPECT_TRUE(FileIndexRules::isWithin("/Users/ana", roots));
    EXPECT_FALSE(FileIndexRules::isWithin("//Users", roots));
    EXPECT_FALSE(FileIndexRules::isWithin("/Users/", roots));
    EXPECT_FALSE(FileIndexRules::isWithin("/Users/../etc", roots));
    EXPECT_FALSE(FileIndexRules::isWithin("/Users/./ana", roots));
    // The length of 11 counts six characters, the zero byte and four more; without it the view
    // would end at /Users and pass.
    EXPECT_FALSE(FileIndexRules::isWithin(std::string_view("/Users\0/ana", 11), roots));
    const std::vector<std::string> volume = {"/media/disk"};
    EXPECT_TRUE(FileIndexRules::isWithin("/media/disk", volume));
    EXPECT_TRUE(FileIndexRules::isWithin("/media/disk/a", volume));
    // A shared beginning is not enough: after the root's text the path must end or go on with a
    // slash, so disk2 is not inside disk.
    EXPECT_FALSE(FileIndexRules::isWithin("/media/disk2", volume));
    EXPECT_FALSE(FileIndexRules::isWithin("/media", volume));
    EXPECT_FALSE(FileIndexRules::isWithin("relative", volume));
}

TEST(FileIndexTableDevices, RelistDoesNotEnterAMountOfAnotherDevice) {
    // /proc is a file system of its own on every Linux machine.
    struct stat root {
    }, proc{};
    // The test needs two different devices. Where /proc shares the device of the root folder, or
    // either call fails, it is skipped and not failed.
    if (::stat("/", &root) != 0 || ::stat("/proc", &proc) != 0 || root.st_dev == proc.st_dev)
        GTEST_SKIP() << "/proc is not a mount here";
    FileIndexRules rules{"/home/nobody", [](std::string_view path) { return std::string(path); }};
    // Both routes have to notice the mount, so the same case runs once through relist and once
    // through refresh.
    for (const bool named : {false, true}) {
        FileIndexTable table;
        auto top = table.appendRoot("/");
        auto mount = table.append("proc", top, FileKind::folder, 0);
        // The records are appended by hand, as if an earlier walk had seen an ordinary folder at
        // this place. The name self exists in the real /proc, so it must go because of the device
        // and not because it is missing from disk.
        table.append("recorded before the mount", mount, FileKind::file, 0);
        table.append("self", mount, FileKind::folder, 0);
        table.rebuildFolderIndex();

        if (named)
            table.refresh("/proc", mount, {"self", "recorded before the mount"}, {rules, false, nullptr});
        else
            table.relist("/proc", mount, {rules, false, nullptr});
        // What stays is the root and the mount point; both children are removed.
        EXPECT_EQ(table.liveCount(), 2u) << "the mount point stays, empty, as a walk leaves it; named " << named;
        EXPECT_FALSE(table.isRemoved(std::size_t(mount)));
    }
}

// Removes a long chain of nested folders. As every parent has a lower index than its children, one
// pass can mark each record whose parent is already marked, however deep the chain goes.
TEST(FileIndexTableRemoval, DeepFolderGoesInOneForwardScan) {
    FileIndexTable table;
    auto root = table.appendRoot("/r");
    auto top = table.append("top", root, FileKind::folder, 0);
    // The test enters its folders in folderIndex itself, so that it can see whether removal takes
    // them out again.
    table.folderIndex["/r/top"] = top;
    table.append("sibling.txt", root, FileKind::file, 0);
    // 1,000 descendants: a chain of 100 folders with 9 files each.
    std::int32_t at = top;
    std::string path = "/r/top";
    for (int depth = 0; depth < 100; ++depth) {
        // Each round adds nine files and then one folder that becomes the parent for the next
        // round, which makes 100 times 10, or 1,000 records.
        for (int f = 0; f < 9; ++f)
            table.append("f" + std::to_string(f), at, FileKind::file, 0);
        at = table.append("d" + std::to_string(depth), at, FileKind::folder, 0);
        path += "/d" + std::to_string(depth);
        table.folderIndex[path] = at;
    }
    ASSERT_EQ(table.count(), 3u + 1000u);
    std::vector<std::string> dropped;
    table.folderRemoved = [&](const std::string& folder) { dropped.push_back(folder); };

    table.remove(top);
    // The 1,000 descendants and top itself are removed; the root and sibling.txt stay.
    EXPECT_EQ(table.removedCount, 1001u);
    EXPECT_EQ(table.liveCount(), 2u);
    EXPECT_EQ(table.folderIndex.size(), 1u);
    EXPECT_TRUE(table.folderIndex.contains("/r"));
    // One call for top and one for each of the 100 folders in the chain; the 900 files are not
    // told.
    EXPECT_EQ(dropped.size(), 101u);
}

// Two limits have to be passed, and reaching them is not enough: 50,000 removed records and a
// quarter of the first number. With 199999 a quarter is just under 50,000, yet 50000 is still
// refused, which shows the fixed limit at work. With 400000 the quarter of 100000 decides.
TEST(FileIndexTableRemoval, CompactionBoundaries) {
    EXPECT_FALSE(FileIndexTable::shouldCompact(199999, 50000));
    EXPECT_TRUE(FileIndexTable::shouldCompact(199999, 50001));
    EXPECT_FALSE(FileIndexTable::shouldCompact(400000, 100000));
    EXPECT_TRUE(FileIndexTable::shouldCompact(400000, 100001));
    EXPECT_FALSE(FileIndexTable::shouldCompact(200000, 50000));
    EXPECT_TRUE(FileIndexTable::shouldCompact(200000, 50001));
}

// Compaction drops the removed records and renumbers the rest, so every parent link and every
// folderIndex value has to be rewritten. Paths, kinds, dates and the order of parents before
// children must survive.
TEST(FileIndexTableRemoval, CompactionKeepsEveryLivePath) {
    FileIndexTable table;
    auto root = table.appendRoot("/");
    std::vector<std::int32_t> folders{root};
    for (int i = 0; i < 300; ++i) {
        // Spreads the records over all folders made so far, which gives a tree of uneven depth.
        // Every third record is a folder, 100 of the 300.
        auto parentIndex = folders[std::size_t(i) % folders.size()];
        bool folder = i % 3 == 0;
        auto index = table.append((folder ? "Dir" : "file") + std::to_string(i) + (folder ? "" : ".txt"), parentIndex,
                                  folder ? FileKind::folder : FileKind::file, std::uint32_t(i));
        if (folder)
            folders.push_back(index);
    }
    table.rebuildFolderIndex();
    // Starts at 1 to keep the root. Some calls hit records that are already gone: index 1 is Dir0
    // and takes Dir3 and its file14.txt with it, which is index 15 and comes up two steps later.
    for (std::size_t i = 1; i < table.count(); i += 7)
        table.remove(std::int32_t(i));
    auto before = livePaths(table);
    std::map<std::string, std::uint32_t> modifiedBefore;
    for (std::size_t i = 0; i < table.count(); ++i)
        if (!table.isRemoved(i))
            modifiedBefore[table.path(std::int32_t(i))] = table.modified[i];
    auto foldersBefore = table.folderIndex.size();

    table.compact();
    EXPECT_EQ(table.removedCount, 0u);
    // No removed record is left and none is duplicated, as the count equals the number of distinct
    // live paths.
    EXPECT_EQ(table.count(), before.size());
    EXPECT_EQ(livePaths(table), before);
    for (std::size_t i = 0; i < table.count(); ++i) {
        EXPECT_LT(table.parent[i], std::int32_t(i));
        // Dates are matched by path, because the index of a record may have changed.
        EXPECT_EQ(table.modified[i], modifiedBefore[table.path(std::int32_t(i))]);
    }
    EXPECT_EQ(table.folderIndex.size(), foldersBefore);
    for (const auto& [path, index] : table.folderIndex)
        EXPECT_EQ(table.path(index), path);
}

// The catch-up after a cache load re-lists every folder with the children
// index kept; it must leave exactly the table (and tell exactly the folder
// events) that re-listing by scanning does, also for records appended while it
// runs.
TEST(FileIndexTableChildIndex, RelistingEveryFolderGivesWhatScanningGives) {
    harbex::testing::TemporaryFolder tree{"harbex-fileindex"};
    auto p = [&](const std::string& relative) { return tree / relative; };
    FileIndexRules rules{"/home/nobody", [](std::string_view path) { return std::string(path); }};
    tree.file("Docs/old.txt");
    tree.file("Docs/keep.txt");
    tree.file("Docs/Deep/a/b/notes.txt");
    tree.file("Docs/Deep/a/c.txt");
    tree.file("thing");
    tree.file("Box/inside.txt");
    tree.file("Music/x.mp3");

    // The events are a list here, so the two routes must also tell them in the same order.
    struct Side {
        FileIndexTable table;
        std::vector<std::string> events;
    };
    Side scanning, indexed;
    for (auto* side : {&scanning, &indexed}) {
        auto root = side->table.appendRoot(tree.path);
        ASSERT_TRUE(side->table.crawl(tree.path, root, {rules, false, nullptr}));
        side->table.folderAdded = [side](const std::string& path) { side->events.push_back("+" + path); };
        side->table.folderRemoved = [side](const std::string& path) { side->events.push_back("-" + path); };
    }
    // Only this table gets the children index; the other one finds children by scanning, and that
    // is the sole difference between the two.
    indexed.table.indexChildren();

    // Works from a copy of the folders, because relist adds and erases entries in folderIndex
    // while the loop runs. Sorting by index gives both tables the same order, parents first. Each
    // path is looked up again just before use: an earlier relist may have removed the folder or
    // given it a new record.
    auto relistEveryFolder = [&](Side& side) {
        std::vector<std::pair<std::int32_t, std::string>> folders;
        for (const auto& [path, index] : side.table.folderIndex)
            folders.emplace_back(index, path);
        std::sort(folders.begin(), folders.end());
        for (const auto& [index, path] : folders)
            if (auto found = side.table.folderIndex.find(path); found != side.table.folderIndex.end())
                side.table.relist(path, found->second, {rules, false, nullptr});
    };
    // Compares the raw columns and not just the live paths, so removed records and the order of
    // appends must match too. The children index must also still be there after each round.
    auto expectSame = [&](const std::string& round) {
        const auto& a = scanning.table;
        const auto& b = indexed.table;
        EXPECT_EQ(a.names, b.names) << round;
        EXPECT_EQ(a.nameStart, b.nameStart) << round;
        EXPECT_EQ(a.parent, b.parent) << round;
        EXPECT_EQ(a.kind, b.kind) << round;
        EXPECT_EQ(a.modified, b.modified) << round;
        EXPECT_EQ(a.removedCount, b.removedCount) << round;
        EXPECT_EQ(a.folderIndex, b.folderIndex) << round;
        EXPECT_EQ(scanning.events, indexed.events) << round;
        EXPECT_TRUE(b.hasChildIndex()) << round;
    };

    const std::vector<std::pair<std::string, std::function<void()>>> rounds = {
        {"rename, new folders with content, deep delete, kind changes both ways, touch",
         [&] {
             std::filesystem::rename(p("Docs/old.txt"), p("Docs/new.txt"));
             tree.file("Docs/Fresh/Sub/one.txt");
             tree.file("Docs/Fresh/two.txt");
             std::filesystem::remove_all(p("Docs/Deep"));
             std::filesystem::remove(p("thing"));
             tree.file("thing/inside.txt");
             std::filesystem::remove_all(p("Box"));
             tree.file("Box");
             tree.setModified("Docs/keep.txt", 2000);
         }},
        {"changes below folders appended in the round before",
         [&] {
             std::filesystem::remove_all(p("Docs/Fresh/Sub"));
             tree.file("Docs/Fresh/three.txt");
             tree.file("thing/More/four.txt");
             std::filesystem::remove(p("thing/inside.txt"));
         }},
        {"nothing changed", [] {}},
    };
    for (const auto& [round, change] : rounds) {
        change();
        relistEveryFolder(scanning);
        relistEveryFolder(indexed);
        expectSame(round);
    }
    // Checks the result against the disk as well, since two tables could agree and both be wrong.
    EXPECT_TRUE(livePaths(indexed.table).contains(p("thing/More/four.txt")));
    EXPECT_FALSE(livePaths(indexed.table).contains(p("Docs/Fresh/Sub/one.txt")));

    for (auto* side : {&scanning, &indexed})
        side->table.removeChildren(side->table.folderIndex.at(p("Docs")));
    expectSame("children of a folder removed");

    indexed.table.compact();
    EXPECT_FALSE(indexed.table.hasChildIndex()) << "compaction renumbers the records";
}

// The walk over several listing threads must leave exactly the table the
// one-thread walk leaves, record for record, and tell the same folders in the
// same order; every folder it enters is handed to beforeListing first.
TEST(FileIndexTableParallelWalk, GivesTheRecordsOrderAndFolderEventsOfTheOneThreadWalk) {
    harbex::testing::TemporaryFolder tree{"harbex-fileindex"};
    FileIndexRules rules{"/home/nobody", [](std::string_view path) { return std::string(path); }};
    tree.file("Docs/report.pdf");
    tree.file("Docs/Deep/er/notes.txt");
    tree.file("Docs/Résumé Final.docx");
    tree.file("Example.app/Contents/Info.plist");
    tree.folder("Target/Inner");
    tree.link("Tool.app", tree / "Target");
    tree.link("Shortcut", tree / "Target");
    tree.link("Dangling", tree / "missing");
    tree.file(".hidden/inside.txt");
    tree.file("web/node_modules/pkg/index.js");
    tree.file("Locked/secret.txt");
    tree.folder("Empty");
    // Wide and deep enough that the listing threads run ahead of the appending one.
    for (int a = 0; a < 12; ++a)
        for (int b = 0; b < 6; ++b)
            tree.file("Many/f" + std::to_string(a) + "/g" + std::to_string(b) + "/leaf " + std::to_string(a * b) +
                      ".txt");
    // Takes away all access, so for an ordinary user listing this folder fails. Both kinds of walk
    // must treat it alike, hence the same setting is made again before each parallel walk.
    std::filesystem::permissions(tree / "Locked", std::filesystem::perms::none);

    struct Side {
        FileIndexTable table;
        std::vector<std::string> events;
        bool finished = false;
    };
    // Builds a fresh table for the given number of listing threads. folderAdded is set before the
    // crawl this time, so the events cover the whole walk in order.
    auto walk = [&](std::size_t workers, std::function<void(const std::string&)> beforeListing) {
        Side side;
        side.table.folderAdded = [&side](const std::string& path) { side.events.push_back(path); };
        auto root = side.table.appendRoot(tree.path);
        FileIndexTable::Walk settings{rules, false, nullptr};
        settings.workers = workers;
        settings.beforeListing = std::move(beforeListing);
        side.finished = side.table.crawl(tree.path, root, settings);
        return side;
    };
    const Side serial = walk(1, nullptr);
    // Access is given back before any ASSERT can leave the test, so the temporary folder can be
    // deleted.
    std::filesystem::permissions(tree / "Locked", std::filesystem::perms::owner_all);
    ASSERT_TRUE(serial.finished);
    // Makes sure the tree is large enough to mean something: the Many branch alone gives 1 + 12 +
    // 72 + 72 = 157 records.
    ASSERT_GT(serial.table.count(), 150u);

    for (std::size_t workers : {2u, 3u, 8u}) {
        std::mutex mutex;
        std::set<std::string> listed;
        std::filesystem::permissions(tree / "Locked", std::filesystem::perms::none);
        const Side parallel = walk(workers, [&](const std::string& path) {
            // beforeListing runs on the listing threads, so the shared set needs the lock. A
            // failed insert would mean that a folder was handed over twice.
            std::lock_guard lock(mutex);
            // Told before the appending thread tells folderAdded, or at the same time.
            EXPECT_TRUE(listed.insert(path).second) << path;
        });
        std::filesystem::permissions(tree / "Locked", std::filesystem::perms::owner_all);
        SCOPED_TRACE(std::to_string(workers) + " workers");
        ASSERT_TRUE(parallel.finished);
        const auto& a = serial.table;
        const auto& b = parallel.table;
        EXPECT_EQ(a.names, b.names);
        EXPECT_EQ(a.folded, b.folded);
        EXPECT_EQ(a.nameStart, b.nameStart);
        EXPECT_EQ(a.nameLength, b.nameLength);
        EXPECT_EQ(a.foldStart, b.foldStart);
        EXPECT_EQ(a.foldLength, b.foldLength);
        EXPECT_EQ(a.parent, b.parent);
        EXPECT_EQ(a.kind, b.kind);
        EXPECT_EQ(a.modified, b.modified);
        EXPECT_EQ(a.foldBag, b.foldBag);
        EXPECT_EQ(a.foldPairs, b.foldPairs);
        EXPECT_EQ(a.folderIndex, b.folderIndex);
        EXPECT_EQ(serial.events, parallel.events);
        // The folders told through folderAdded, with the starting folder put in by hand, must be
        // exactly those handed to beforeListing.
        std::set<std::string> entered(serial.events.begin(), serial.events.end());
        entered.insert(tree.path);
        EXPECT_EQ(listed, entered);
    }
}

// The listing threads wait once they are far enough ahead of the appending
// one, but always list the folder it waits for: with room for one entry
// ahead, the walk still ends, with the one-thread table.
TEST(FileIndexTableParallelWalk, ListingThreadsHeldBackStillGiveTheOneThreadTable) {
    harbex::testing::TemporaryFolder tree{"harbex-fileindex"};
    FileIndexRules rules{"/home/nobody", [](std::string_view path) { return std::string(path); }};
    for (int a = 0; a < 30; ++a)
        for (int b = 0; b < 4; ++b)
            tree.file("f" + std::to_string(a) + "/g" + std::to_string(b) + "/h" + std::to_string(a + b) + ".txt");
    auto walk = [&](std::size_t workers, std::size_t ahead) {
        FileIndexTable table;
        auto root = table.appendRoot(tree.path);
        FileIndexTable::Walk settings{rules, false, nullptr};
        settings.workers = workers;
        settings.listedAhead = ahead;
        // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns
        // nothing.
        EXPECT_TRUE(table.crawl(tree.path, root, settings));
        return table;
    };
    const FileIndexTable serial = walk(1, 1);
    // The root, then for each of the 30 folders the folder itself and four subfolders with one
    // file each: 1 + 30 * 9 = 271.
    ASSERT_EQ(serial.count(), 1u + 30 * (1 + 4 * 2));
    // The last pair leaves no room ahead at all; the walk must still end, since the folder being
    // waited for is listed regardless.
    for (auto [workers, ahead] : {std::pair<std::size_t, std::size_t>{2, 1}, {8, 1}, {3, 5}, {2, 0}}) {
        SCOPED_TRACE(std::to_string(workers) + " workers, " + std::to_string(ahead) + " ahead");
        const FileIndexTable parallel = walk(workers, ahead);
        EXPECT_EQ(serial.names, parallel.names);
        EXPECT_EQ(serial.folded, parallel.folded);
        EXPECT_EQ(serial.parent, parallel.parent);
        EXPECT_EQ(serial.kind, parallel.kind);
        EXPECT_EQ(serial.modified, parallel.modified);
        EXPECT_EQ(serial.folderIndex, parallel.folderIndex);
    }
}

TEST(FileIndexTableParallelWalk, StopsWhenCancelled) {
    harbex::testing::TemporaryFolder tree{"harbex-fileindex"};
    FileIndexRules rules{"/home/nobody", [](std::string_view path) { return std::string(path); }};
    for (int a = 0; a < 20; ++a)
        tree.file("f" + std::to_string(a) + "/g/h.txt");
    // Set from a listing thread while other threads read it, so it has to be atomic, as does the
    // counter below.
    std::atomic<bool> cancelled{false};
    FileIndexTable table;
    auto root = table.appendRoot(tree.path);
    FileIndexTable::Walk settings{rules, false, &cancelled};
    settings.workers = 4;
    std::atomic<int> listings{0};
    settings.beforeListing = [&](const std::string&) {
        // The increment and the comparison use one atomic step, so exactly one thread sees the 5.
        // There are 41 folders to list, so the flag is raised well before the end.
        if (++listings == 5)
            cancelled = true;
    };
    EXPECT_FALSE(table.crawl(tree.path, root, settings));
    // A full walk gives 61 records, the root and three for each of the 20 branches. Fewer shows
    // that the walk really stopped early.
    EXPECT_LT(table.count(), 61u);
}

// More subfolders in one folder than the listing threads keep open at once:
// those past the limit are opened again by their path, and the table is still
// the one-thread walk's.
TEST(FileIndexTableParallelWalk, AFolderWiderThanTheOpenFolderLimitGivesTheOneThreadTable) {
    harbex::testing::TemporaryFolder tree{"harbex-fileindex"};
    FileIndexRules rules{"/home/nobody", [](std::string_view path) { return std::string(path); }};
    for (int a = 0; a < 400; ++a)
        tree.file("Wide/f" + std::to_string(a) + "/leaf.txt");
    auto walk = [&](std::size_t workers) {
        FileIndexTable table;
        auto root = table.appendRoot(tree.path);
        FileIndexTable::Walk settings{rules, false, nullptr};
        settings.workers = workers;
        EXPECT_TRUE(table.crawl(tree.path, root, settings));
        return table;
    };
    const FileIndexTable serial = walk(1);
    // The root, Wide, and 400 folders with one file each, 802 records in all.
    ASSERT_EQ(serial.count(), 1u + 1 + 400 * 2);
    for (std::size_t workers : {2u, 8u}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        const FileIndexTable parallel = walk(workers);
        EXPECT_EQ(serial.names, parallel.names);
        EXPECT_EQ(serial.parent, parallel.parent);
        EXPECT_EQ(serial.kind, parallel.kind);
        EXPECT_EQ(serial.modified, parallel.modified);
        EXPECT_EQ(serial.folderIndex, parallel.folderIndex);
    }
}
