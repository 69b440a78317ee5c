#include "Search/FileIndexFolders.h"
#include "Search/FileIndexTable.h"

#include <gtest/gtest.h>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace harbex;

namespace {

std::map<std::string, std::int32_t> contentsOf(const FileIndexFolders& folders) {
    std::map<std::string, std::int32_t> contents;
    for (const auto& [path, record] : folders)
        EXPECT_TRUE(contents.emplace(path, record).second) << "listed twice: " << path;
    return contents;
}

} // namespace

// Random entries and erasures over paths that do and do not join with a
// folder already entered ("//x", a trailing "/", relative ones), checked
// against a plain map after every step: lookups, iteration and size agree.
TEST(FileIndexFolders, BehavesLikeAMapOfPathsToRecords) {
    const std::vector<std::string> paths = {"/",
                                            "/a",
                                            "/a/b",
                                            "/a/b/c",
                                            "/a/bc",
                                            "/ab",
                                            "/x",
                                            "//x",
                                            "/a//b",
                                            "/a/",
                                            "rel",
                                            "rel/a",
                                            "/System/Applications",
                                            "/System/Applications/Maps.app",
                                            "/System",
                                            ""};
    std::mt19937 random(7);
    FileIndexFolders folders;
    std::map<std::string, std::int32_t> model;
    for (int step = 0; step < 4000; ++step) {
        const std::string& path = paths[random() % paths.size()];
        if (random() % 3 == 0) {
            if (auto found = folders.find(path); found != folders.end())
                folders.erase(found);
            model.erase(path);
        } else {
            folders[path] = std::int32_t(step);
            model[path] = std::int32_t(step);
        }
        ASSERT_EQ(folders.size(), model.size()) << step;
        for (const auto& probe : paths) {
            auto found = folders.find(probe);
            ASSERT_EQ(found != folders.end(), model.contains(probe)) << step << " " << probe;
            ASSERT_EQ(folders.contains(probe), model.contains(probe));
            if (found != folders.end()) {
                EXPECT_EQ(found->first, probe);
                EXPECT_EQ(found->second, model.at(probe));
                EXPECT_EQ(folders.at(probe), model.at(probe));
            } else {
                EXPECT_THROW((void)folders.at(probe), std::out_of_range);
            }
        }
        if (step % 100 == 0) {
            ASSERT_EQ(contentsOf(folders), model) << step;
        }
    }
    folders.clear();
    EXPECT_TRUE(folders.empty());
    EXPECT_EQ(folders.begin(), folders.end());
}

// Built from a table (linked, as after a cache load) or entered path by path
// (as a walk does), the index holds the same paths, which are the records'
// paths; removed folders are left out while the live folders below a removed
// one would still be found by their paths.
TEST(FileIndexFolders, BuiltFromATableHoldsEveryLiveFoldersPath) {
    for (const std::string rootPath : {"/", "/home/ana"}) {
        FileIndexTable table;
        auto root = table.appendRoot(rootPath);
        auto docs = table.append("Docs", root, FileKind::folder, 1);
        auto deep = table.append("Deep", docs, FileKind::folder, 1);
        table.append("file.txt", deep, FileKind::file, 1);
        auto old = table.append("Old", root, FileKind::folder, 1);
        table.append("Inner", old, FileKind::folder, 1);
        table.append("Maps.app", root, FileKind::package, 1);
        table.markRemoved(old);

        FileIndexFolders byPath;
        for (std::int32_t i : {root, docs, deep})
            byPath[table.path(i)] = i;
        byPath[table.path(old + 1)] = old + 1;
        table.rebuildFolderIndex();
        EXPECT_EQ(table.folderIndex, byPath) << rootPath;
        for (const auto& [path, record] : table.folderIndex)
            EXPECT_EQ(path, table.path(record));
        EXPECT_FALSE(table.folderIndex.contains(table.path(old)));
        EXPECT_TRUE(table.folderIndex.contains(table.path(old + 1)));
        EXPECT_EQ(table.folderIndex.size(), 4u);
    }
}
