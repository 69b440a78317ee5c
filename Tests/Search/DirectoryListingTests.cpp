/*
 * Checks that listing a folder gives the same facts for an entry whether a subfolder is opened on
 * the way or just looked up by name. A listing asks one callback whether to open a folder and
 * hands each entry to another, together with an OpenFolder that may be open. The tests compare
 * both ways with each other, with fixed times and with lstat, on small and large folders, on a
 * mount point and on paths that cannot be opened. Opened folders are listed after the outer
 * listing has returned, since one listing may not start another on the same thread.
 */
#include "Foundation/DirectoryEntries.h"
#include "Search/DirectoryListing.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace harbex;

namespace {

// What one listing told about an entry. The set inside stays empty for an entry that was not
// opened, so it shows that an open folder really is the one named.
struct Seen {
    Listed entry;
    bool opened = false;
    std::set<std::string> inside; // what the opened folder lists
};

// Lists a folder and, if openFolders is set, each subfolder that came back open, one level deep.
// The result is keyed by name, so the folder's order is lost. A given asked set receives the names
// the listing wanted a decision on, whatever the answer was.
std::map<std::string, Seen> listAll(const std::string& path, bool openFolders, std::set<std::string>* asked = nullptr) {
    std::map<std::string, Seen> seen;
    const auto opens = [&](const Listed& entry) {
        if (asked)
            asked->insert(entry.name);
        return openFolders;
    };
    // Holds the open folders beyond the visit that delivered them, until the outer listing is
    // over.
    std::map<std::string, OpenFolder> kept;
    EXPECT_TRUE(listOpenFolder(OpenFolder::open(path), opens, [&](const Listed& entry, OpenFolder& opened) {
        Seen& one = seen[entry.name];
        one.entry = entry;
        // Has to be read before the folder is moved into kept below.
        one.opened = opened.isOpen();
        if (opened.isOpen())
            kept[entry.name] = std::move(opened);
    }));
    // Listed afterwards: a listing may not start another on the same thread.
    for (auto& [name, folder] : kept) {
        Seen& one = seen[name];
        // Without a callback to decide on opening, the folders inside are reported but not opened.
        listOpenFolder(folder, nullptr, [&](const Listed& inner, OpenFolder&) { one.inside.insert(inner.name); });
    }
    return seen;
}

} // namespace

// A folder opened by its parent's listing must read exactly as a stat of its
// name reads, and be open on the folder itself; nothing else is opened.
TEST(DirectoryListing, AnOpenedFolderReadsAsItsStatAndListsItsOwnEntries) {
    harbex::testing::TemporaryFolder tree{"harbex-listing"};
    tree.file("Sub/inside.txt");
    tree.file("Sub/Deeper/more.txt");
    tree.file("plain.txt");
    tree.file(".dotted/secret.txt");
    tree.link("LinkToSub", tree / "Sub");
    tree.link("Dangling", tree / "missing");
    // Set after the files were made, because creating an entry in a folder changes that folder's
    // own time.
    tree.setModified("Sub", 1'600'000'000);
    tree.setModified("plain.txt", 1'500'000'000);
    // This time belongs to the link itself: the table below expects 1400000000 for LinkToSub and
    // still 1600000000 for Sub.
    tree.setModified("LinkToSub", 1'400'000'000);

    std::set<std::string> asked;
    const auto opened = listAll(tree.path, true, &asked);
    // The same tree with each opening refused, as the reference for the facts read by name.
    const auto byName = listAll(tree.path, false);
    EXPECT_EQ(asked, std::set<std::string>{"Sub"}) << "only folders by their listed type, never a dot name";

    struct Case {
        const char* name;
        bool isFolder, isLink, open;
        long modified; // −1: whatever the clock said when it was made
        std::set<std::string> inside;
    };
    // The row for .dotted expects a folder with time 0: its type comes from the listing, but a dot
    // name is not stat'ed. A link to a folder counts as a link and not as a folder.
    const Case cases[] = {
        {"Sub", true, false, true, 1'600'000'000, {"inside.txt", "Deeper"}},
        {"plain.txt", false, false, false, 1'500'000'000, {}},
        {"LinkToSub", false, true, false, 1'400'000'000, {}},
        {"Dangling", false, true, false, -1, {}},
        {".dotted", true, false, false, 0, {}},
    };
    ASSERT_EQ(opened.size(), std::size(cases));
    ASSERT_EQ(byName.size(), std::size(cases));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Guards the lookups below, where at() would throw for a missing name.
        ASSERT_TRUE(opened.contains(c.name));
        const Seen& seen = opened.at(c.name);
        const Listed& plain = byName.at(c.name).entry;
        EXPECT_EQ(seen.entry.isFolder, c.isFolder);
        EXPECT_EQ(seen.entry.isLink, c.isLink);
        EXPECT_EQ(seen.opened, c.open);
        EXPECT_EQ(seen.inside, c.inside);
        if (c.modified >= 0) {
            EXPECT_EQ(long(seen.entry.modified), c.modified);
        }
        EXPECT_FALSE(seen.entry.otherDevice);
        EXPECT_EQ(seen.entry.isFolder, plain.isFolder);
        EXPECT_EQ(seen.entry.isLink, plain.isLink);
        // Also covers Dangling, whose time the table leaves open: both listings must still agree
        // on it.
        EXPECT_EQ(seen.entry.modified, plain.modified);
        EXPECT_FALSE(byName.at(c.name).opened);
    }
}

// A mount point opened through its parent must still read as another device.
TEST(DirectoryListing, AMountPointOpenedFromItsParentIsOfAnotherDevice) {
    // Opens what it can in the root folder, so proc is reached through its parent and not by its
    // own path.
    const auto root = listAll("/", true);
    if (!root.contains("proc") || !root.at("proc").opened)
        GTEST_SKIP() << "/proc cannot be opened here";
    struct stat top {
    }, proc{};
    // Equal device numbers mean that /proc is an ordinary folder here, and there is no mount to
    // test.
    if (::stat("/", &top) != 0 || ::stat("/proc", &proc) != 0 || top.st_dev == proc.st_dev)
        GTEST_SKIP() << "/proc is not a mount here";
    EXPECT_TRUE(root.at("proc").entry.otherDevice);
    EXPECT_FALSE(listAll("/", false).at("usr").entry.otherDevice);
    // The same answer is required when proc is not opened but looked up by name.
    EXPECT_TRUE(listAll("/", false).at("proc").entry.otherDevice);
}

// Covers a missing path and a plain file. Both give a folder that is not open, and listing it
// returns false without a single visit.
TEST(DirectoryListing, AFolderThatCannotBeOpenedListsNothing) {
    harbex::testing::TemporaryFolder tree{"harbex-listing"};
    const auto file = tree.file("plain.txt");
    for (const auto& path : {tree / "missing", file}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(OpenFolder::open(path).isOpen());
        int visits = 0;
        EXPECT_FALSE(listOpenFolder(OpenFolder::open(path), nullptr, [&](const Listed&, OpenFolder&) { ++visits; }));
        EXPECT_EQ(visits, 0);
        EXPECT_TRUE(listFolder(path).empty());
    }
}

// A large folder has its entries stat'ed together, in more than one batch; each
// must still read as a stat of its own name, in the order the folder lists them.
TEST(DirectoryListing, EveryEntryOfALargeFolderReadsAsItsOwnStat) {
    harbex::testing::TemporaryFolder tree{"harbex-listing"};
    for (int i = 0; i < 600; ++i) {
        const std::string name = "file " + std::to_string(i) + ".txt";
        tree.file(name);
        // Steps of 7919 seconds give each file a time of its own, so a result assigned to the
        // wrong entry shows up. The last file, number 599, gets 1500000000 + 4743481 = 1504743481.
        tree.setModified(name, 1'500'000'000L + i * 7919L);
    }
    tree.file("Sub/inside.txt");
    tree.setModified("Sub", 1'234'567'890);
    tree.link("LinkToSub", tree / "Sub");
    tree.link("Dangling", tree / "missing");
    tree.file(".hidden");

    // Both ways must give the same facts and the same order; the sole difference allowed is that
    // Sub comes back open.
    for (const bool openFolders : {true, false}) {
        SCOPED_TRACE(openFolders ? "folders opened" : "folders stat'ed");
        std::vector<std::string> order;
        std::map<std::string, Listed> seen;
        std::set<std::string> opened;
        ASSERT_TRUE(listOpenFolder(
            OpenFolder::open(tree.path), [&](const Listed&) { return openFolders; },
            [&](const Listed& entry, OpenFolder& open) {
                order.push_back(entry.name);
                seen[entry.name] = entry;
                if (open.isOpen())
                    opened.insert(entry.name);
            }));
        EXPECT_EQ(opened, openFolders ? std::set<std::string>{"Sub"} : std::set<std::string>{});
        // 600 files, Sub, the two links and .hidden make 604.
        ASSERT_EQ(seen.size(), 604U);
        std::vector<std::string> listed;
        // Reads the names again through a second opening of the folder. Comparing lists, not sets,
        // also finds an entry reported twice, which the map above would hide.
        const auto folder = OpenFolder::open(tree.path);
        forEachDirectoryEntry(folder.descriptor(), [&](const char* name, unsigned char) { listed.push_back(name); });
        EXPECT_EQ(order, listed) << "each entry once, in the folder's order";
        for (const auto& [name, entry] : seen) {
            SCOPED_TRACE(name);
            if (name[0] == '.') {
                EXPECT_EQ(entry.modified, 0U) << "a dot name is not stat'ed";
                continue;
            }
            struct stat own {};
            // lstat describes a link itself, so it also succeeds for Dangling, whose target does
            // not exist.
            ASSERT_EQ(::lstat((tree / name).c_str(), &own), 0);
            EXPECT_EQ(long(entry.modified), long(own.st_mtim.tv_sec));
            EXPECT_EQ(entry.isFolder, S_ISDIR(own.st_mode));
            EXPECT_EQ(entry.isLink, S_ISLNK(own.st_mode));
            EXPECT_FALSE(entry.otherDevice);
        }
        // Fixed values back up the comparison with lstat, so the two cannot agree on a wrong time.
        EXPECT_EQ(seen.at("file 599.txt").modified, 1'500'000'000U + 599U * 7919U);
        EXPECT_EQ(seen.at("Sub").modified, 1'234'567'890U);
        EXPECT_TRUE(seen.at("Dangling").isLink);
    }
}
