#include "Platform/HotKeys.h"

#include <gtest/gtest.h>
#include <memory>
#include <set>

using namespace harbex;

namespace {

// A desktop whose key grabs a test sees: one combination belongs to another program.
struct Desktop final : HotKeys::System {
    // Points to the test's own set, since HotKeys takes ownership of the Desktop and the test
    // watches the grabs from outside.
    std::set<std::uint32_t>* grabbed;
    std::uint32_t heldElsewhere;
    Desktop(std::set<std::uint32_t>& grabbed, std::uint32_t heldElsewhere)
        : grabbed(&grabbed), heldElsewhere(heldElsewhere) {}
    bool grab(const HotKeys::HotKey& key) override {
        // Only the key code is compared; the modifiers play no part in the refusal.
        if (key.keyCode == heldElsewhere)
            return false;
        grabbed->insert(key.keyCode);
        return true;
    }
    void release(const HotKeys::HotKey& key) override { grabbed->erase(key.keyCode); }
};

} // namespace

TEST(HotKeysOnTheDesktop, AKeyAnotherProgramHoldsIsRefusedAndReleasingLetsGo) {
    HotKeys keys;
    std::set<std::uint32_t> grabbed;
    const HotKeys::HotKey one{18, HotKeys::controlKey | HotKeys::optionKey, 1, 1};
    const HotKeys::HotKey two{19, HotKeys::controlKey | HotKeys::optionKey, 1, 2};
    // A key registered before the desktop took over is grabbed there too.
    const auto first = keys.registerHotKey(one);
    ASSERT_TRUE(first);
    keys.useSystem(std::make_unique<Desktop>(grabbed, 19));
    EXPECT_EQ(grabbed, std::set<std::uint32_t>{18});

    EXPECT_FALSE(keys.registerHotKey(two)) << "the desktop says another program holds it";
    // A refused key must not stay behind in the registry: of 18 and 19 only 18 is listed.
    EXPECT_EQ(keys.registered().size(), 1u);

    std::vector<std::uint32_t> pressed;
    keys.installHandler([&](std::uint32_t, std::uint32_t id) { pressed.push_back(id); });
    EXPECT_TRUE(keys.press(18, HotKeys::controlKey | HotKeys::optionKey));
    // The handler receives the id given at registration, 1, and not the key code 18.
    EXPECT_EQ(pressed, std::vector<std::uint32_t>{1});

    keys.unregisterHotKey(*first);
    EXPECT_TRUE(grabbed.empty()) << "the desktop lets the key go";
    keys.unregisterHotKey(*first); // twice: nothing more
    EXPECT_TRUE(keys.registered().empty());
}
