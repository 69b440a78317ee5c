/*
 * Exercises the cache of file and folder sizes. The request tests ask for a path, let the
 * fixture's ManualClock run until the answer is in, and then look at the stored value and at the
 * count of computations started, which shows whether a repeated request did new work. The folder
 * tests skip the cache and call folderSize directly with a time source passed as an argument, so a
 * slow machine can be imitated exactly. Files are made in a temporary folder owned by the fixture.
 */
#include "Support/TemporaryFolder.h"
#include "Widgets/Search/ItemSizes.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace harbex {
namespace {

class ItemSizesTest : public ::testing::Test {
protected:
    ManualClock clock;
    testing::TemporaryFolder folder;

    std::string file(const std::string& name, std::size_t bytes = 10) {
        auto path = folder / name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << std::string(bytes, 'x');
        return path;
    }
    // Expected values come from fileSize itself, because space on disk depends on the file system
    // and need not equal the bytes written. An unreadable file gives -1, which no real size can
    // equal.
    static std::int64_t allocated(const std::string& path) {
        return ItemSizes::fileSize(path).value_or(ItemSizes::Size{-1, false}).bytes;
    }
};

TEST_F(ItemSizesTest, TwoRequestsBeforeTheAnswerStartOneComputation) {
    ItemSizes sizes;
    auto path = file("a.txt", 5000);
    sizes.request(path, false);
    sizes.request(path, false);
    EXPECT_TRUE(sizes.isPending(path));
    ASSERT_TRUE(clock.runUntil([&] { return sizes.size(path).has_value(); }));
    EXPECT_EQ(sizes.computationsStarted(), 1u);
    EXPECT_FALSE(sizes.isPending(path));
    EXPECT_GE(sizes.size(path)->bytes, 5000);
    // A stored path is not computed again, so the count stays at one.
    sizes.request(path, false);
    EXPECT_EQ(sizes.computationsStarted(), 1u);
}

TEST_F(ItemSizesTest, AFileThatCannotBeReadStoresNothingAndMayBeAskedAgain) {
    ItemSizes sizes;
    auto missing = folder / "missing";
    sizes.request(missing, false);
    // Waiting for a size would not end here, since a failure stores none; the end of the pending
    // state is the signal.
    ASSERT_TRUE(clock.runUntil([&] { return !sizes.isPending(missing); }));
    EXPECT_FALSE(sizes.size(missing));
    sizes.request(missing, false);
    EXPECT_EQ(sizes.computationsStarted(), 2u);
}

TEST_F(ItemSizesTest, AFolderCountsEverythingInsideAndSkipsWhatItCannotRead) {
    auto a = file("tree/a", 100), b = file("tree/.hidden/b", 9000), c = file("tree/App.app/Contents/c", 300);
    std::filesystem::create_symlink(folder / "nowhere", folder / "tree/dangling");
    auto locked = file("tree/locked/inside", 100);
    std::filesystem::permissions(folder / "tree/locked", std::filesystem::perms::none);
    auto size = ItemSizes::folderSize(folder / "tree", ItemSizes::steadySeconds);
    // Rights are given back before the first ASSERT, which would otherwise leave the test with the
    // folder still locked.
    std::filesystem::permissions(folder / "tree/locked", std::filesystem::perms::owner_all);
    ASSERT_TRUE(size);
    EXPECT_FALSE(size->isPartial);
    auto readable = allocated(a) + allocated(b) + allocated(c);
    EXPECT_GE(size->bytes, readable);
    EXPECT_LE(size->bytes, readable + allocated(locked)); // the locked folder is skipped unless we may read it anyway
    EXPECT_FALSE(ItemSizes::folderSize(folder / "no-such-folder", ItemSizes::steadySeconds));
}

TEST_F(ItemSizesTest, ALargeFolderStopsAtTheFirstMultipleOfFiveHundredPastOneSecond) {
    for (int i = 0; i < 1700; ++i)
        file("big/f" + std::to_string(i), 1);
    // Each look at the clock finds 0.6 s more gone: 0.6 at 500 items, 1.2 at 1000.
    int looks = 0;
    auto slowClock = [&] { return 0.6 * looks++; };
    auto size = ItemSizes::folderSize(folder / "big", slowClock);
    ASSERT_TRUE(size);
    EXPECT_TRUE(size->isPartial);
    EXPECT_EQ(looks, 3); // the start, 500 and 1000
    // The files are equal in size, so the total does not depend on the order in which the folder
    // is walked.
    EXPECT_EQ(size->bytes, 1000 * allocated(folder / "big/f0"));

    looks = 0;
    auto small = ItemSizes::folderSize(folder / "big", [&] { return looks++ == 0 ? 0.0 : 0.9; });
    EXPECT_FALSE(small->isPartial); // never more than a second, counted to the end
    EXPECT_EQ(small->bytes, 1700 * allocated(folder / "big/f0"));
}

TEST_F(ItemSizesTest, TheTwoThousandFirstEntryEvictsTheLeastRecentNotEverything) {
    ItemSizes sizes;
    std::vector<std::string> paths;
    // The bound is inclusive: this makes capacity + 1 files, the last being the one that overflows
    // the cache.
    for (std::size_t i = 0; i <= ItemSizes::capacity; ++i)
        paths.push_back(file("many/" + std::to_string(i)));
    for (std::size_t i = 0; i < ItemSizes::capacity; ++i)
        sizes.request(paths[i], false);
    ASSERT_TRUE(clock.runUntil([&] { return sizes.sizes->size() == ItemSizes::capacity; }));
    // Without this request paths[0] would be the oldest entry and be evicted; with it, paths[1]
    // is.
    sizes.request(paths[0], false); // asked again: now the most recent
    sizes.request(paths.back(), false);
    ASSERT_TRUE(clock.runUntil([&] { return sizes.size(paths.back()).has_value(); }));
    EXPECT_EQ(sizes.sizes->size(), ItemSizes::capacity);
    EXPECT_TRUE(sizes.size(paths[0]));
    EXPECT_FALSE(sizes.size(paths[1]));
}

} // namespace
} // namespace harbex
