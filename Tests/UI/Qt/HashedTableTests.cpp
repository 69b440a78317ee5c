#include "UI/Qt/HashedTable.h"

#include <gtest/gtest.h>
#include <map>
#include <random>
#include <vector>

using namespace harbex::ui;

namespace {

struct Item {
    int key = 0;
    int value = 0;
};

// Frames fill, empty and fill the same table again, growing it now and then: after any
// such run it holds exactly what was added since it was last emptied, whatever the keys'
// hashes share. Few distinct hashes make every lookup walk past other keys' slots,
// among them slots filled before the last emptying.
TEST(HashedTable, HoldsWhatWasAddedSinceItWasLastEmptied) {
    std::mt19937 random(7);
    for (const int hashes : {1, 5, 1000}) {
        HashedTable<Item> table;
        std::map<int, int> expected;
        auto hashOf = [&](int key) { return std::uint64_t(key % hashes) * 0x51ed27u; };
        for (int round = 0; round < 60; ++round) {
            if (round % 3 == 0)
                table.reserve(std::size_t(random() % 40));
            const int adds = int(random() % (round % 10 == 9 ? 300 : 40));
            for (int i = 0; i < adds; ++i) {
                const int key = int(random() % 120);
                table
                    .findOrAdd(
                        hashOf(key), [&](const Item& item) { return item.key == key; },
                        [&] {
                            return Item{key, 0};
                        })
                    .value = round * 1000 + i;
                expected[key] = round * 1000 + i;
            }
            ASSERT_EQ(table.size(), expected.size()) << "hashes " << hashes << ", round " << round;
            for (int key = 0; key < 120; ++key) {
                const Item* found = table.find(hashOf(key), [&](const Item& item) { return item.key == key; });
                const auto wanted = expected.find(key);
                if (wanted == expected.end()) {
                    EXPECT_EQ(found, nullptr) << "key " << key << " left from before, round " << round;
                } else {
                    ASSERT_NE(found, nullptr) << "key " << key << ", round " << round;
                    EXPECT_EQ(found->value, wanted->second);
                }
            }
            std::map<int, int> walked;
            table.forEach([&](const Item& item) { walked[item.key] = item.value; });
            EXPECT_EQ(walked, expected);
            if (random() % 2) {
                table.clear();
                expected.clear();
            }
        }
    }
}

// A run of another table's entries added in one go lands as the same entries added one by one
// would: each copy a key of its own was added, each whose key was here already (added before,
// or earlier in the run) replaced that one in its place, in a table that grew on the way or not.
TEST(HashedTable, CopiesAddedInOneGoLandAsAddedOneByOne) {
    std::mt19937 random(11);
    for (const int hashes : {1, 5, 1000}) {
        auto hashOf = [&](int key) { return std::uint64_t(key % hashes) * 0x51ed27u; };
        for (int round = 0; round < 40; ++round) {
            HashedTable<Item> from, oneByOne, inOneGo;
            auto add = [&](HashedTable<Item>& table, const Item& item) {
                table.findOrAdd(
                    hashOf(item.key), [&](const Item& kept) { return kept.key == item.key; },
                    [&] {
                        return Item{item.key, 0};
                    }) = item;
            };
            const int run = int(random() % 60), here = int(random() % (round % 2 ? 60 : 4));
            for (int i = 0; i < run; ++i)
                add(from, {int(random() % 80), 1000 + i});
            for (int i = 0; i < here; ++i) {
                const Item item{int(random() % 80), i};
                add(oneByOne, item);
                add(inOneGo, item);
            }
            const std::size_t sizeBefore = inOneGo.size();
            std::vector<Item> copies;
            from.forEach([&](const Item& item) { copies.push_back(item); });
            for (const Item& item : copies)
                add(oneByOne, {item.key, item.value + 1});
            const std::size_t added = inOneGo.addCopies(
                copies.data(), copies.data() + copies.size(), [&](const Item& item) { return hashOf(item.key); },
                [](const Item& kept, const Item& copy) { return kept.key == copy.key; },
                [](Item& placed) { ++placed.value; });
            EXPECT_EQ(added, inOneGo.size() - sizeBefore);
            ASSERT_EQ(inOneGo.size(), oneByOne.size()) << "hashes " << hashes << ", round " << round;
            for (std::size_t i = 0; i < oneByOne.size(); ++i) {
                EXPECT_EQ(inOneGo.at(i).key, oneByOne.at(i).key) << "entry " << i << ", round " << round;
                EXPECT_EQ(inOneGo.at(i).value, oneByOne.at(i).value) << "entry " << i << ", round " << round;
            }
            for (int key = 0; key < 80; ++key) {
                const Item* found = inOneGo.find(hashOf(key), [&](const Item& item) { return item.key == key; });
                const Item* wanted = oneByOne.find(hashOf(key), [&](const Item& item) { return item.key == key; });
                ASSERT_EQ(found == nullptr, wanted == nullptr) << "key " << key << ", round " << round;
                if (found) {
                    EXPECT_EQ(found->value, wanted->value);
                }
            }
        }
    }
}

} // namespace
