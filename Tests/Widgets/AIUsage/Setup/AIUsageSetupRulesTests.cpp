/*
 * Checks the rules that turn setup facts into what the setup page shows: result lines, the
 * helper's status, account rows with their buttons, provider cards, diagnostics and the attention
 * row. The rules are plain functions from values to values, so the tests need no files, helper or
 * window. Optional inputs matter throughout: nullopt stands for something not looked at yet and
 * has a look of its own, apart from a negative answer.
 */
#include "Widgets/AIUsage/Setup/AIUsageSetupRules.h"

#include <gtest/gtest.h>

using namespace harbex;
using namespace harbex::AIUsageSetupRules;
using Check = AIUsageMaintenance::Check;
using Health = AIUsageHelperControl::Health;
using Action = AccountButton::Action;

namespace {

// Passed to the rules as the present time, so texts such as "5 min ago" come out the same on each
// run.
const Date now(1797858000.0);

std::vector<Check> checksOf(std::initializer_list<Check::Result> results) {
    std::vector<Check> checks;
    // The number is the count before the new entry is added, so names start at "Check 0".
    for (auto result : results)
        checks.push_back({"Check " + std::to_string(checks.size()), result, "detail"});
    return checks;
}

} // namespace

// Warnings don't spoil a pass, and neither does an empty list. One failure gives the singular, and
// three failures beside a warning give "3 problems".
TEST(SetupResults, TestTitleCountsOnlyFailures) {
    using R = Check::Result;
    const std::pair<std::vector<Check>, std::string> cases[] = {
        {checksOf({R::pass, R::warn, R::warn}), "Test: PASS"},
        {checksOf({}), "Test: PASS"},
        {checksOf({R::pass, R::fail, R::warn}), "Test: 1 problem"},
        {checksOf({R::fail, R::fail, R::warn, R::fail}), "Test: 3 problems"},
    };
    for (const auto& [checks, title] : cases) {
        EXPECT_EQ(testTitle(checks), title);
        // The full name is needed because the local variable checks hides the function.
        EXPECT_EQ(AIUsageSetupRules::checks(checks).title, title);
    }
}

// A step has two outcomes, a green check mark or a red cross, while a check can also be a warning
// in orange. Details pass through unchanged: nullopt stays nullopt and an empty text stays empty.
TEST(SetupResults, StepsAndChecksBecomeLinesInOrder) {
    const auto shown =
        steps("Set Up Claude", {{"AI Usage folder", true, "/x"}, {"Install the helper", false, std::nullopt}});
    EXPECT_EQ(shown.title, "Set Up Claude");
    EXPECT_EQ(shown.lines,
              (std::vector<ResultLine>{{"checkmark.circle.fill", Tint::green, "AI Usage folder", "/x"},
                                       {"xmark.circle.fill", Tint::red, "Install the helper", std::nullopt}}));

    const auto tested = checks({{"Helper running", Check::Result::warn, ""}, {"Dates", Check::Result::fail, "late"}});
    EXPECT_EQ(tested.lines,
              (std::vector<ResultLine>{{"exclamationmark.circle.fill", Tint::orange, "Helper running", ""},
                                       {"xmark.circle.fill", Tint::red, "Dates", "late"}}));

    // No steps: the title is set and the card has nothing to show.
    const auto empty = steps("Repair", {});
    EXPECT_EQ(empty.title, "Repair");
    EXPECT_TRUE(empty.lines.empty());

    EXPECT_EQ(diagnosticsCopied().lines.size(), 1u);
    EXPECT_EQ(diagnosticsCopied().lines[0].title, "Copied to the clipboard");
}

// Setup is offered while the health is unknown or the helper isn't installed. A helper that is
// stopped, silent or turned off is an error instead, since it is already installed.
TEST(SetupHelperCard, StatusFollowsTheHelpersHealth) {
    struct Case {
        // nullopt means the health hasn't been asked for yet and shows as "Checking…".
        std::optional<Health> health;
        SourceState state;
        std::string text;
        bool installs;
    };
    const Case cases[] = {
        {std::nullopt, SourceState::needsSetup, "Checking…", true},
        {Health::running(now + -300), SourceState::connected, "Running · checked in 5 min ago", false},
        {Health::running(std::nullopt), SourceState::connected, "Running", false},
        {Health::notInstalled(), SourceState::needsSetup, "Not installed", true},
        {Health::notRunning("exit status 1"), SourceState::error, "Not running (exit status 1)", false},
        {Health::unresponsive(now + -4000), SourceState::error, "Not responding", false},
        {Health::disabled(), SourceState::error, "Turned off in System Settings › General › Login Items", false},
    };
    for (const auto& item : cases) {
        // The time appears for a running helper that has checked in: 300 seconds give "5 min ago".
        // The unresponsive one leaves its 4000 seconds out of the text.
        const auto line = helper(item.health, now);
        EXPECT_EQ(line.state, item.state) << item.text;
        EXPECT_EQ(line.text, item.text);
        EXPECT_EQ(line.installs, item.installs) << item.text;
    }
    EXPECT_EQ(look(SourceState::connected).label, "Connected");
    EXPECT_EQ(look(SourceState::error).symbol, "circle.fill");
    EXPECT_EQ(look(SourceState::unavailableLocally).tint, Tint::secondary);
}

// Recheck is on each row. Enable depends on state as well as consent: a live login doesn't offer
// it even without consent, and missing permission offers it even with consent. For an expired
// login, a known tool puts Renew in the place of Repair. Antigravity has Recheck alone, whatever
// tool is passed.
TEST(SetupAccountRows, ButtonsFollowStateConsentAndTheLoginTool) {
    // The name goes into the text for an expired login, as "Codex's login"; the path and the hint
    // don't appear in the row.
    const AIProviderHub::LoginTool codex{"Codex", "/usr/local/bin/codex", "press Control-C twice"};
    struct Case {
        const char* name;
        AIProviderID provider;
        std::optional<AIProviderState> state;
        bool consent;
        std::optional<AIProviderHub::LoginTool> tool;
        std::string symbol;
        std::string text;
        // Compared in order. The flag in the middle is true for Enable when permission is missing
        // and for Renew, the buttons that solve the row's problem.
        std::vector<AccountButton> buttons;
    };
    const Case cases[] = {
        {"never asked",
         AIProviderID::claude,
         std::nullopt,
         false,
         std::nullopt,
         "circle",
         "not checked yet",
         {{"Enable", false, Action::enable}, {"Recheck", false, Action::recheck}, {"Repair", false, Action::repair}}},
        {"no login on this computer",
         AIProviderID::codex,
         AIProviderState::notSignedIn(),
         false,
         std::nullopt,
         "circle",
         "no login found on this computer",
         {{"Enable", false, Action::enable}, {"Recheck", false, Action::recheck}, {"Repair", false, Action::repair}}},
        {"needs permission",
         AIProviderID::claude,
         AIProviderState::needsPermission(),
         true,
         std::nullopt,
         "exclamationmark.triangle.fill",
         "needs your permission to read the login",
         {{"Enable", true, Action::enable}, {"Recheck", false, Action::recheck}, {"Repair", false, Action::repair}}},
        {"live without consent",
         AIProviderID::codex,
         AIProviderState::live(),
         false,
         std::nullopt,
         "checkmark.circle.fill",
         "live",
         {{"Recheck", false, Action::recheck}, {"Repair", false, Action::repair}}},
        {"expired with the tool",
         AIProviderID::codex,
         AIProviderState::loginExpired(),
         true,
         codex,
         "exclamationmark.triangle.fill",
         "Codex's login on this computer has expired. It renews it whenever it starts: Renew opens it in Terminal, and "
         "Harbex picks the new login up by itself.",
         {{"Recheck", false, Action::recheck}, {"Renew…", true, Action::renew}}},
        {"expired without the tool",
         AIProviderID::codex,
         AIProviderState::loginExpired(),
         true,
         std::nullopt,
         "exclamationmark.triangle.fill",
         "The login on this computer has expired. Sign in again in the app that uses it.",
         {{"Recheck", false, Action::recheck}, {"Repair", false, Action::repair}}},
        {"antigravity",
         AIProviderID::antigravity,
         AIProviderState::loginExpired(),
         false,
         codex,
         "exclamationmark.triangle.fill",
         "The login on this computer has expired. Sign in again in the app that uses it.",
         {{"Recheck", false, Action::recheck}}},
        {"antigravity unavailable",
         AIProviderID::antigravity,
         AIProviderState::unavailable("Antigravity isn't running"),
         false,
         std::nullopt,
         "circle",
         "Antigravity isn't running",
         {{"Recheck", false, Action::recheck}}},
    };
    for (const auto& item : cases) {
        const auto row = account(item.provider, item.state, item.consent, item.tool);
        EXPECT_EQ(row.symbol, item.symbol) << item.name;
        EXPECT_EQ(row.text, item.text) << item.name;
        EXPECT_EQ(row.buttons, item.buttons) << item.name;
    }
}

// Parts without a value are left out of a line, and the last line has no line break after it.
TEST(SetupAccountRows, HubDiagnosticsHaveOneLinePerProvider) {
    // Codex gets no entry on purpose: its line must still appear, as not checked and without
    // Keychain access. Antigravity's line says nothing about the Keychain although its flag is
    // false.
    std::map<AIProviderID, ProviderFacts> facts;
    // The fields are the state, where the login came from, the last answer and the consent; 120
    // seconds ago reads "2 min ago".
    facts[AIProviderID::claude] = {AIProviderState::live(), "Claude Code's credentials file", now + -120, true};
    facts[AIProviderID::antigravity] = {AIProviderState::unavailable("Antigravity isn't running"), std::nullopt,
                                        std::nullopt, false};
    EXPECT_EQ(
        hubDiagnostics(facts, now),
        "Claude: live · login from Claude Code's credentials file · last answer 2 min ago · Keychain access enabled\n"
        "Codex: not checked yet · Keychain access not enabled\n"
        "Antigravity: Antigravity isn't running");
}

// With neither a look nor a health, most facts are a dash, but Claude Code reads "Not detected"
// and the latest update says there is none. The cards have no status lines yet, and Set Up stands
// out on Claude's.
TEST(SetupProviderCards, BeforeTheFirstLookEverythingIsADash) {
    const auto claudeCard = claude(std::nullopt, std::nullopt, now);
    EXPECT_EQ(claudeCard.facts, (std::vector<Fact>{{"Claude Desktop", "—"},
                                                   {"Claude Code", "Not detected"},
                                                   {"Status-line integration", "—"},
                                                   {"Transcript directory", "—"},
                                                   {"Latest local update", "None yet"}}));
    EXPECT_TRUE(claudeCard.lines.empty());
    EXPECT_TRUE(claudeCard.setUpProminent);
    const auto chat = chatGPT(std::nullopt, std::nullopt, now);
    EXPECT_EQ(chat.facts, (std::vector<Fact>{{"ChatGPT Desktop", "—"},
                                             {"Local supported data source", "—"},
                                             {"Helper", "—"},
                                             {"Latest local update", "None"}}));
    EXPECT_TRUE(chat.lines.empty());
}

TEST(SetupProviderCards, FoundSourcesAreDescribed) {
    // Starts with nothing found; the test then turns on what the two cards should describe.
    Found found;
    found.claudeCode = true;
    found.claudeDesktop = true;
    found.statusLine = ClaudeIntegration::Status::active;
    found.transcriptsFolder = true;
    found.claudeCodeData = now + -600;
    found.codexSessions = true;
    found.codexData = now + -60;
    const auto card = claude(found, Health::running(now), now);
    EXPECT_FALSE(card.setUpProminent);
    // The facts keep the order listed in the test above, so 2 is the status line, 3 the
    // transcripts and 4 the latest update.
    EXPECT_EQ(card.facts[0].value, "Detected");
    EXPECT_EQ(card.facts[2].value, "Active");
    EXPECT_EQ(card.facts[3].value, "Found (~/.claude/projects)");
    EXPECT_EQ(card.facts[4].value, "10 min ago");
    // Stops here if there are fewer lines, because the next check reads index 1.
    ASSERT_EQ(card.lines.size(), 2u);
    EXPECT_EQ(card.lines[1], (StatusLine{SourceState::connected, "Claude Code · status line active"}));
    const auto chat = chatGPT(found, Health::running(now), now);
    // On this card 2 is the helper and 3 the latest update, taken from the Codex data 60 seconds
    // ago.
    EXPECT_EQ(chat.facts[2].value, "Running");
    EXPECT_EQ(chat.facts[3].value, "1 min ago");
    EXPECT_EQ(capitalizedFirst("waiting for data"), "Waiting for data");
    // An empty text has no first letter to change and comes back empty.
    EXPECT_EQ(capitalizedFirst(""), "");
}

// No row appears when things are fine, nor while the state is unknown, so the page raises no alarm
// before it has looked.
TEST(SetupAttentionRow, ShowsTheFirstProblemAndTheOneAction) {
    EXPECT_FALSE(attention(AIUsageSetupState::unknown()));
    EXPECT_FALSE(attention(AIUsageSetupState::ok()));
    const auto missing = attention(AIUsageSetupState::notSetUp());
    ASSERT_TRUE(missing);
    // The apostrophe is the curly one, and a straight one wouldn't match.
    EXPECT_EQ(missing->text, "AI Usage isn’t set up yet");
    EXPECT_EQ(missing->action, "Set Up…");
    EXPECT_FALSE(missing->repairs);
    const auto stopped = attention(AIUsageSetupState::helperProblem("Not responding"));
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->text, "AI Usage helper is not running: Not responding");
    // Tells the two kinds of action apart: a stopped helper is repaired, while a missing setup has
    // to be set up.
    EXPECT_TRUE(stopped->repairs);
    const auto problems = attention(AIUsageSetupState::needsAttention({"the history is damaged", "second"}));
    ASSERT_TRUE(problems);
    // Two problems go in and the first alone is shown.
    EXPECT_EQ(problems->text, "AI Usage needs attention: the history is damaged");
}
