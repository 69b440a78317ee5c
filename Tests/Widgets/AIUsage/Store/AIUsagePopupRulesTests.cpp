/*
 * Checks the rules behind the AI usage popup as plain functions of their inputs: which notice is
 * shown, how tall the card area gets and which cards appear. The first three tests call these
 * functions directly, mostly with tables of rows whose name or height is printed on a failure. The
 * last one drives the widget's page navigator through a fixture with a manual clock, so the timing
 * of its dots is exact and needs no real waiting.
 */
#include "Dock/Widgets/AIUsageWidgetNavigator.h"
#include "Widgets/AIUsage/Store/AIUsagePopupRules.h"

#include <gtest/gtest.h>

using namespace harbex;
using namespace harbex::AIUsagePopupRules;

namespace {

TEST(AIUsagePopupNotice, ProviderLoginsComeFirstThenTheHelperThenProblemsThenTheSetUp) {
    using States = std::map<AIProviderID, AIProviderState>;
    // Both providers need permission here, yet one notice is expected, the one for Claude. With
    // Claude live, as in the next map, the same rule gives Codex.
    const States both{{AIProviderID::claude, AIProviderState::needsPermission()},
                      {AIProviderID::codex, AIProviderState::needsPermission()}};
    const States codexOnly{{AIProviderID::claude, AIProviderState::live()},
                           {AIProviderID::codex, AIProviderState::needsPermission()}};
    struct Row {
        const char* name;
        States states;
        AIUsageSetupState setup;
        std::optional<std::string> title;
        std::optional<std::string> detail;
    };
    // The rows pair a login state with a setup state to fix the priority. "both logins" also has a
    // helper problem and "codex login" is also not set up, but the login notice wins in both. "ok"
    // shows that a login is asked for even when the setup itself has nothing to report.
    const Row rows[] = {
        {"both logins", both, AIUsageSetupState::helperProblem("Not running (x)"),
         "Allow Harbex to read your Claude login",
         "Harbex reads the login Claude already keeps on this computer to get your usage from Claude directly. It "
         "stays on this computer."},
        {"codex login", codexOnly, AIUsageSetupState::notSetUp(), "Allow Harbex to read your Codex login",
         "Harbex reads the login Codex already keeps on this computer to get your usage from Codex directly. It stays "
         "on this computer."},
        {"helper",
         {},
         AIUsageSetupState::helperProblem("Not responding"),
         "AI Usage helper is not running",
         "Not responding"},
        {"attention", {}, AIUsageSetupState::needsAttention({"a", "b"}), "AI Usage needs attention", "a"},
        {"attention without problems",
         {},
         AIUsageSetupState::needsAttention({}),
         "AI Usage needs attention",
         std::nullopt},
        {"not set up",
         {},
         AIUsageSetupState::notSetUp(),
         "AI Usage isn’t set up yet",
         "Set it up once and Harbex keeps tracking in the background."},
        {"unknown", {}, AIUsageSetupState::unknown(), std::nullopt, std::nullopt},
        {"ok", codexOnly, AIUsageSetupState::ok(), "Allow Harbex to read your Codex login",
         "Harbex reads the login Codex already keeps on this computer to get your usage from Codex directly. It stays "
         "on this computer."},
        {"ok and live", {}, AIUsageSetupState::ok(), std::nullopt, std::nullopt},
    };
    for (const Row& row : rows) {
        // An empty result counts as a missing title, so rows that expect no notice go through the
        // same comparison. The detail is compared just when there is a notice to read it from.
        const auto shown = notice(row.states, row.setup);
        EXPECT_EQ(shown ? std::optional<std::string>(shown->title) : std::nullopt, row.title) << row.name;
        if (shown) {
            EXPECT_EQ(shown->detail, row.detail) << row.name;
        }
    }
    EXPECT_EQ(notice(both, AIUsageSetupState::ok())->provider, AIProviderID::claude);
    // A helper problem offers a repair, while a setup that was never done does not, though both
    // produce a notice.
    EXPECT_TRUE(notice({}, AIUsageSetupState::helperProblem("x"))->repairs);
    EXPECT_FALSE(notice({}, AIUsageSetupState::notSetUp())->repairs);
}

TEST(AIUsagePopupCardArea, CardsScrollOnlyWhenMoreThanHalfAPointTooTall) {
    const double chrome = chromeHeight(40, true, 30); // 40 + 10 + 30 + 10
    EXPECT_EQ(chrome, 90);
    // Without the middle flag the 30 and both gaps of 10 drop out, which leaves the bare 40.
    EXPECT_EQ(chromeHeight(40, false, 30), 40);
    struct Row {
        double cards;
        std::optional<double> max;
        CardArea expected;
    };
    // The room is the maximum less the chrome of 90, so 500 leaves 410. Cards of 410.5 are exactly
    // half a point over and stay still, while 410.6 scrolls within 410. With no maximum the area
    // scrolls and has no fixed height. A maximum of 180 leaves 90, which is raised to 120 for
    // cards of 300, but cards of 30 fit and need no scrolling.
    const Row rows[] = {
        {410.5, 500, {false, std::nullopt}},       {410.6, 500, {true, 410}},
        {300, std::nullopt, {true, std::nullopt}}, {300, 180, {true, 120}}, // room of 90 is under 120
        {30, 180, {false, std::nullopt}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(cardArea(row.cards, row.max, chrome), row.expected) << row.cards;
}

TEST(AIUsagePopupCards, AnEligibleClaudeCardStillLoadingHoldsBackTheEmptyState) {
    AIUsageValues values;
    Settings settings;
    EXPECT_EQ(cards(values, settings, {}), std::vector<Card>{Card::empty});
    // No card at all is different from the empty card: while the first flag is set, the popup
    // shows neither usage nor the claim that there is none.
    EXPECT_TRUE(cards(values, settings, {true, false}).empty());
    EXPECT_EQ(cards(values, settings, {false, true}), std::vector<Card>{Card::chatGPTNote});
    values.codex = CodexUsage{};
    values.antigravity = AgentActivity{};
    // Once there is real usage the note gives way to it, although its flag is still set. Both
    // values are default-made, so it is their presence that counts and not their numbers.
    EXPECT_EQ(cards(values, settings, {false, true}), (std::vector<Card>{Card::codex, Card::antigravity}));
    settings.showCodex = false;
    settings.showAntigravity = false;
    // Hiding both providers leads to the empty card. The note does not come back, even with its
    // flag set.
    EXPECT_EQ(cards(values, settings, {false, true}), std::vector<Card>{Card::empty});
}

class NavigatorTest : public ::testing::Test {
protected:
    // Declared before the navigator, so the clock exists when the navigator is made and outlives
    // it.
    ManualClock clock;
    AIUsageWidgetNavigator navigator;
};

TEST_F(NavigatorTest, StepsWrapAroundWithTwoOrMorePagesAndDotsHideAfterTheLastStep) {
    navigator.setPageCount(1);
    // With a single page a step changes nothing and must not bring up the dots either.
    navigator.step(1);
    EXPECT_EQ(navigator.selection(), 0);
    EXPECT_FALSE(navigator.showsDots());

    navigator.setPageCount(3);
    // Stepping back from page 0 of 3 wraps to page 2. The later step of 2 goes from 2 to 4, which
    // wraps to 1.
    navigator.step(-1);
    EXPECT_EQ(navigator.selection(), 2);
    EXPECT_TRUE(navigator.showsDots());
    // The second step comes one second after the first and restarts the wait. The dots still show
    // 1.39 seconds after it, 2.39 after the first step, and are gone at 1.4.
    clock.advance(1.0);
    navigator.step(2);
    EXPECT_EQ(navigator.selection(), 1);
    clock.advance(1.39);
    EXPECT_TRUE(navigator.showsDots());
    clock.advance(0.01);
    EXPECT_FALSE(navigator.showsDots());

    // Fewer pages pull the selection back into range: page 1 no longer exists, so it becomes 0.
    navigator.setPageCount(1);
    EXPECT_EQ(navigator.selection(), 0);
}

} // namespace
