#include "UI/Qt/LayerCache.h"

#include <gtest/gtest.h>
#include <string>

using namespace harbex::ui;

namespace {

// A value stands for a picture of that many bytes.
struct Picture {
    std::size_t bytes = 0;
};
struct PictureBytes {
    std::size_t operator()(const Picture& picture) const { return picture.bytes; }
};
using Cache = LayerCache<Picture, PictureBytes>;

constexpr std::size_t megabyte = 1 << 20;

// A window fading in over changing pixels makes a new layer at every frame: however many
// are put in, the cache holds no more bytes than its budget, and the newest is there.
TEST(LayerCache, HoldsNoMoreBytesThanItsBudgetHoweverManyArePutIn) {
    struct Case {
        std::size_t each;
        std::size_t budget;
    };
    for (const Case c :
         {Case{3 * megabyte, 12 * megabyte}, Case{megabyte / 3, 8 * megabyte}, Case{5 * megabyte, 8 * megabyte}}) {
        SCOPED_TRACE(std::to_string(c.each) + " of " + std::to_string(c.budget));
        Cache cache(c.budget);
        for (std::uint64_t key = 1; key <= 1000; ++key) {
            cache.insert(key, {c.each});
            EXPECT_LE(cache.byteSize(), c.budget);
            ASSERT_NE(cache.find(key), nullptr);
        }
        EXPECT_EQ(cache.byteSize(), cache.size() * c.each);
    }
}

// What was asked for lately stays; what has not been asked for the longest goes first.
TEST(LayerCache, DropsTheLeastRecentlyUsedFirst) {
    Cache cache(10 * megabyte);
    for (std::uint64_t key = 1; key <= 5; ++key)
        cache.insert(key, {2 * megabyte});
    ASSERT_NE(cache.find(1), nullptr); // 2 is now the oldest use
    cache.insert(6, {2 * megabyte});
    EXPECT_EQ(cache.find(2), nullptr);
    EXPECT_NE(cache.find(1), nullptr);
    EXPECT_NE(cache.find(6), nullptr);
    EXPECT_LE(cache.byteSize(), 10 * megabyte);
}

// Putting in a key again replaces its value and counts its bytes once.
TEST(LayerCache, AKeyPutInAgainIsCountedOnce) {
    Cache cache(10 * megabyte);
    for (int i = 0; i < 20; ++i)
        cache.insert(7, {megabyte});
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.byteSize(), megabyte);
}

// Small values are bounded by count as before; a value larger than the whole budget is kept alone.
TEST(LayerCache, BoundsTheCountAndKeepsAnOversizedValueAlone) {
    Cache cache(megabyte, 8);
    for (std::uint64_t key = 1; key <= 100; ++key)
        cache.insert(key, {16});
    EXPECT_LE(cache.size(), 8u);
    cache.insert(200, {4 * megabyte});
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_NE(cache.find(200), nullptr);
    cache.insert(201, {16});
    EXPECT_EQ(cache.find(200), nullptr);
    EXPECT_NE(cache.find(201), nullptr);
}

// A closed window lets go of what it was the last to ask for; what another window asked for
// since stays.
TEST(LayerCache, AnOwnerLetsGoOfWhatItWasTheLastToAskFor) {
    const int launcher = 0, dock = 0;
    Cache cache(64 * megabyte);
    cache.insert(1, {3 * megabyte}, &launcher);
    cache.insert(2, {3 * megabyte}, &launcher);
    cache.insert(3, {megabyte}, &dock);
    ASSERT_NE(cache.find(2, &dock), nullptr); // shared: the dock asked last
    cache.dropOwnedBy(&launcher);
    EXPECT_EQ(cache.find(1), nullptr);
    EXPECT_NE(cache.find(2, &dock), nullptr);
    EXPECT_NE(cache.find(3, &dock), nullptr);
    EXPECT_EQ(cache.byteSize(), 4 * megabyte);
    cache.dropOwnedBy(&dock);
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.byteSize(), 0u);
}

} // namespace
