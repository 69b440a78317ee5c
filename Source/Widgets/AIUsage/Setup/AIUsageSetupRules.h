#pragma once

#include "Foundation/Date.h"
#include "Usage/Engine/AIUsageHelperControl.h"
#include "Usage/Engine/AIUsageMaintenance.h"
#include "Usage/History/ClaudeIntegration.h"
#include "Usage/Providers/AIProviderHub.h"
#include "Widgets/AIUsage/Store/AIUsageSetupState.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

// What the AI-usage setup window and its settings rows show, worked out from
// the store's and the hub's state. Pure; the views only lay these out.
namespace AIUsageSetupRules {

// The colours the set-up speaks in; the views map them to the palette.
enum class Tint { secondary, tertiary, accent, green, orange, red, teal };

// How a source of usage stands.
enum class SourceState { notInstalled, installed, needsSetup, connected, waitingForData, unavailableLocally, error };

struct SourceLook {
    std::string label; // "Connected"
    Tint tint = Tint::secondary;
    std::string symbol; // "circle.fill"
};
SourceLook look(SourceState state);

// One line of the results card.
struct ResultLine {
    std::string symbol;
    Tint tint = Tint::green;
    std::string title;
    std::optional<std::string> detail;
    bool operator==(const ResultLine&) const = default;
};

struct Results {
    std::string title;
    std::vector<ResultLine> lines; // the card shows only while this is not empty
    bool operator==(const Results&) const = default;
};

Results steps(const std::string& title, const std::vector<AIUsageMaintenance::Step>& steps);
Results checks(const std::vector<AIUsageMaintenance::Check>& checks);
Results diagnosticsCopied();
// "Test: PASS", "Test: 1 problem", "Test: 3 problems": failures only count.
std::string testTitle(const std::vector<AIUsageMaintenance::Check>& checks);

// The helper card's status line.
struct HelperLine {
    SourceState state = SourceState::needsSetup;
    std::string text;
    bool installs = true; // "Install Helper" (prominent) rather than "Repair" and "Remove Helper"
};
HelperLine helper(const std::optional<AIUsageHelperControl::Health>& health, Date now);

// The Account Access card's row of a provider.
struct AccountButton {
    enum class Action { enable, recheck, renew, repair };
    std::string title;
    bool prominent = false;
    Action action = Action::recheck;
    bool enabled = true;
    bool operator==(const AccountButton&) const = default;
};

struct AccountRow {
    AIProviderID provider = AIProviderID::claude;
    std::string name;
    std::string symbol;
    Tint tint = Tint::secondary;
    std::string text;
    std::vector<AccountButton> buttons;
};

std::string stateText(const AIProviderState& state, const std::optional<AIProviderHub::LoginTool>& tool);
AccountRow account(AIProviderID provider, const std::optional<AIProviderState>& state, bool consent,
                   const std::optional<AIProviderHub::LoginTool>& tool);

// The hub's one line per provider: its state, where the login came from, its
// last answer and, for Claude and Codex, whether the Keychain may be read.
struct ProviderFacts {
    std::optional<AIProviderState> state;
    std::optional<std::string> source;
    std::optional<Date> lastAnswer;
    bool consent = false;
};
std::string hubDiagnostics(const std::map<AIProviderID, ProviderFacts>& providers, Date now);

// A label and its value in a card.
struct Fact {
    std::string label;
    std::string value;
    bool operator==(const Fact&) const = default;
};

struct StatusLine {
    SourceState state = SourceState::needsSetup;
    std::string text;
    bool operator==(const StatusLine&) const = default;
};

// What the Claude and ChatGPT cards read; none before the store's first look.
struct Found {
    bool claudeCode = false;
    bool claudeDesktop = false;
    bool chatGPT = false;
    std::optional<ClaudeIntegration::Status> statusLine;
    bool transcriptsFolder = false;
    bool codexSessions = false;
    std::optional<Date> claudeCodeData;
    std::optional<Date> claudeDesktopData;
    std::optional<Date> codexData;
};

struct Card {
    std::vector<Fact> facts;
    std::vector<StatusLine> lines;
    bool setUpProminent = false;
};
// The later of two dates, either of which may be unknown.
std::optional<Date> later(std::optional<Date> a, std::optional<Date> b);

Card claude(const std::optional<Found>& found, const std::optional<AIUsageHelperControl::Health>& health, Date now);
Card chatGPT(const std::optional<Found>& found, const std::optional<AIUsageHelperControl::Health>& health, Date now);

// The first letter upper-cased, the rest as it is.
std::string capitalizedFirst(std::string text);

// The attention row: nothing for `unknown` and `ok`.
struct Attention {
    std::string text;
    std::string symbol;
    Tint tint = Tint::orange;
    std::string action; // "Repair" or "Set Up…"
    bool repairs = true;
};
std::optional<Attention> attention(const AIUsageSetupState& state);

} // namespace AIUsageSetupRules

} // namespace harbex
