#include "Dock/System/DockOverlapGuard.h"
#include "Dock/System/SystemDockController.h"
#include "DockSystemTestSupport.h"

using namespace harbex;
using namespace harbex::testing;
using Position = DockOverlapGuard::Position;

class DockOverlapGuardTests : public DockSystemFixture {
protected:
    std::vector<DockOverlapGuard::Question> asked;
    // The index of the button to press, read anew at each question, so a test can change it
    // between calls. 0 is the first button, 1 is Cancel, and no value means the question ended
    // without a choice.
    std::optional<int> answer = 0;
    // Replies before it returns, which is why the tests can check results right after the call
    // without running a queue.
    DockOverlapGuard::Ask ask = [this](const DockOverlapGuard::Question& question,
                                       std::function<void(std::optional<int>)> reply) {
        asked.push_back(question);
        reply(answer);
    };

    void TearDown() override {
        // The default asker is static and may hold a lambda that captures this fixture, so it has
        // to go before the fixture does.
        DockOverlapGuard::setDefaultAsk(nullptr);
        DockSystemFixture::TearDown();
    }
};

TEST_F(DockOverlapGuardTests, OnlyAVisibleMacOSDocksOwnEdgeCollides) {
    struct Case {
        std::optional<PlistValue> orientation;
        Position position;
        DockMode mode;
        bool beside;
        bool overlaps;
    };
    // With the Dock on the left, left collides in both modes that show it, but not in replace mode
    // or when Harbex moves beside it. A missing orientation, an unknown word and a number all
    // count as bottom. Center and top are free in these rows.
    for (const Case& c : std::vector<Case>{
             {PlistValue("left"), Position::left, DockMode::alongside, false, true},
             {PlistValue("left"), Position::left, DockMode::widgetsOnly, false, true},
             {PlistValue("left"), Position::left, DockMode::replace, false, false},
             {PlistValue("left"), Position::left, DockMode::alongside, true, false},
             {PlistValue("left"), Position::bottom, DockMode::alongside, false, false},
             {std::nullopt, Position::bottom, DockMode::alongside, false, true},
             {PlistValue("sideways"), Position::bottom, DockMode::alongside, false, true},
             {PlistValue(1), Position::bottom, DockMode::alongside, false, true},
             {std::nullopt, Position::center, DockMode::alongside, false, false},
             {std::nullopt, Position::top, DockMode::alongside, false, false},
             {PlistValue("right"), Position::right, DockMode::alongside, false, true},
         }) {
        // A row without an orientation has to clear the one before it: the first such row expects
        // bottom to collide, which a leftover "left" would prevent.
        setSystemDock("orientation", c.orientation);
        defaults->set("moveBesideMacDock", c.beside);
        EXPECT_EQ(DockOverlapGuard::overlaps(c.position, c.mode), c.overlaps)
            << DockOverlapGuard::rawValue(c.position) << " " << rawValue(c.mode) << (c.beside ? " beside" : "");
    }
}

TEST_F(DockOverlapGuardTests, TheUsersEdgeCountsWhileTheMacOSDockIsHidden) {
    setSystemDock("orientation", "bottom"); // ours, while hidden
    // The backup holds what the user had before Harbex hid the Dock, so its "left" wins over the
    // live "bottom".
    defaults->set(DockSettings::systemDockBackup.name, PlistValue::Dictionary{{"orientation", "left"}});
    EXPECT_EQ(DockOverlapGuard::systemDockEdge(), DockPlacement::left);
    EXPECT_TRUE(DockOverlapGuard::overlaps(Position::left, DockMode::alongside));
}

TEST_F(DockOverlapGuardTests, AtLaunchACollidingDockMovesToTheTopWithoutAsking) {
    DockOverlapGuard::setDefaultAsk(ask);
    defaults->set("dockMode", "alongside");
    defaults->set("dockPlacement", "bottom");
    // No orientation is set here, so the macOS Dock counts as being at the bottom and collides
    // with the stored placement.
    DockOverlapGuard::resolveAtLaunch();
    EXPECT_EQ(defaults->string("dockPlacement"), "top");
    EXPECT_TRUE(asked.empty());

    // The first call moved the dock to the top, so the collision has to be set up again.
    defaults->set("dockPlacement", "bottom");
    defaults->set("freePosition", true);
    defaults->set("freeAnchorX", 0.3);
    DockOverlapGuard::resolveAtLaunch();
    EXPECT_EQ(defaults->string("dockPlacement"), "bottom") << "a dock at a free place stays";

    // With the free position off again, only replace mode can explain why the dock stays.
    defaults->set("freePosition", false);
    defaults->set("dockMode", "replace");
    DockOverlapGuard::resolveAtLaunch();
    EXPECT_EQ(defaults->string("dockPlacement"), "bottom");
}

TEST_F(DockOverlapGuardTests, PickingTheMacOSDocksEdgeAsksWhetherToReplaceIt) {
    setSystemDock("orientation", "left");
    std::vector<std::optional<DockMode>> answers;
    auto record = [&](std::optional<DockMode> mode) { answers.push_back(mode); };

    // The Dock is on the left, so bottom is free and the requested mode goes straight to the
    // callback.
    DockOverlapGuard::confirmPosition(Position::bottom, DockMode::alongside, ask, record);
    EXPECT_TRUE(asked.empty());
    DockOverlapGuard::confirmPosition(Position::left, DockMode::alongside, ask, record);
    answer = 1;
    DockOverlapGuard::confirmPosition(Position::left, DockMode::alongside, ask, record);
    answer = std::nullopt;
    DockOverlapGuard::confirmPosition(Position::left, DockMode::widgetsOnly, ask, record);
    // In call order: no collision keeps alongside, button 0 gives replace, and both Cancel and no
    // choice give nothing, which tells the caller to change nothing.
    EXPECT_EQ(answers, (std::vector<std::optional<DockMode>>{DockMode::alongside, DockMode::replace, std::nullopt,
                                                             std::nullopt}));

    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].messageText, "The macOS Dock is on the left of the screen too");
    EXPECT_EQ(
        asked[0].informativeText,
        "Harbex would appear on top of it. Replace the macOS Dock with Harbex? The macOS Dock is hidden while Harbex "
        "runs, and comes back as it was when you switch modes or quit Harbex.");
    EXPECT_EQ(asked[0].buttons, (std::vector<std::string>{"Replace macOS Dock", "Cancel"}));
}

TEST_F(DockOverlapGuardTests, PickingAModeThatShowsTheMacOSDockAsksToMoveToTheTop) {
    defaults->set("dockPlacement", "bottom");
    std::vector<std::optional<Position>> answers;
    auto record = [&](std::optional<Position> position) { answers.push_back(position); };

    // Without a new position the stored one counts, here bottom. Replace mode hides the macOS
    // Dock, so bottom is kept without a question.
    DockOverlapGuard::confirmMode(DockMode::replace, std::nullopt, ask, record);
    // A position passed in takes the place of the stored one, and right is free.
    DockOverlapGuard::confirmMode(DockMode::alongside, Position::right, ask, record);
    DockOverlapGuard::confirmMode(DockMode::alongside, std::nullopt, ask, record);
    answer = 1;
    DockOverlapGuard::confirmMode(DockMode::widgetsOnly, std::nullopt, ask, record);
    EXPECT_EQ(answers,
              (std::vector<std::optional<Position>>{Position::bottom, Position::right, Position::top, std::nullopt}));
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].messageText, "Harbex is on the bottom, where the macOS Dock is");
    EXPECT_EQ(asked[0].informativeText,
              "With the macOS Dock showing, Harbex would appear on top of it. Move Harbex to the top of the screen?");
    EXPECT_EQ(asked[0].buttons, (std::vector<std::string>{"Move to Top", "Cancel"}));

    // A dock at a free place keeps its position without a question.
    defaults->set("freePosition", true);
    defaults->set("freeAnchorX", 0.5);
    // The answer is still 1, so a question would have given no value; getting bottom shows that
    // none was asked.
    DockOverlapGuard::confirmMode(DockMode::alongside, std::nullopt, ask, record);
    EXPECT_EQ(answers.back(), Position::bottom);
    EXPECT_EQ(asked.size(), 2u);
}

TEST_F(DockOverlapGuardTests, WithoutAnAskerACollisionGivesNoAnswer) {
    // Two layers: the outer one tells whether the callback ran, the inner one is its result. A
    // plain optional couldn't tell "no answer" from "never called".
    std::optional<std::optional<DockMode>> received;
    DockOverlapGuard::confirmPosition(Position::bottom, DockMode::alongside, nullptr,
                                      [&](auto mode) { received = mode; });
    ASSERT_TRUE(received);
    EXPECT_EQ(*received, std::nullopt);

    DockOverlapGuard::setDefaultAsk(ask);
    // With a null asker the default one is used, and its answer of 0 means replace.
    DockOverlapGuard::confirmPosition(Position::bottom, DockMode::alongside, nullptr,
                                      [&](auto mode) { received = mode; });
    EXPECT_EQ(*received, DockMode::replace);
    EXPECT_EQ(asked.size(), 1u);
}
