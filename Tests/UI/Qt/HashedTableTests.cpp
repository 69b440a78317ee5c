#include "UI/Qt/HashedTable.h"

#include <gtest/gtest.h>
#include <map>
#include <random>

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

} // namespace
