/*
 * Turns the reported state of the helper, the providers and the local files into the words,
 * symbols, tints and buttons of the setup cards. Each function works from its arguments, with the
 * current time passed in where ages are shown, and stores nothing between calls. An absent health
 * or finding means nothing has been learned yet and gets placeholder text instead of an error. The
 * helper line and the Claude and ChatGPT cards reduce their input to a SourceState plus a
 * sentence, and look() gives such a state its label, tint and symbol.
 */
#include "Widgets/AIUsage/Setup/AIUsageSetupRules.h"

#include "Widgets/AIUsage/Store/ClaudeUsageText.h"

#include <algorithm>
#include <cctype>

namespace harbex::AIUsageSetupRules {

namespace {

using Kind = AIUsageHelperControl::Health::Kind;
using Case = AIProviderState::Case;

std::string ago(Date date, Date now) { return ClaudeUsageText::ago(date, now); }

// The wording is lower case, and claude() passes it through capitalizedFirst, so `active` reads
// "Active" on the card. There is no default case, which lets a compiler warn when a new status is
// left out here.
std::string integrationText(ClaudeIntegration::Status status) {
    switch (status) {
    case ClaudeIntegration::Status::notInstalled: return "not installed";
    case ClaudeIntegration::Status::waitingForData: return "installed, waiting for Claude Code to run";
    case ClaudeIntegration::Status::active: return "active";
    case ClaudeIntegration::Status::installed: return "installed";
    }
    return "not installed";
}

} // namespace

// With one date unknown the other is returned, and with both unknown the result is empty, because
// `b` is then empty too. The dereferences are reached only when both dates hold a value.
std::optional<Date> later(std::optional<Date> a, std::optional<Date> b) {
    if (!a)
        return b;
    if (!b)
        return a;
    return std::max(*a, *b);
}

// The filled circle is kept for the two settled states, connected and error; the rest get a hollow
// one. Orange with a hollow circle stands for installed, needs setup and waiting alike, so only
// the label tells those three apart.
SourceLook look(SourceState state) {
    switch (state) {
    case SourceState::notInstalled: return {"Not Installed", Tint::secondary, "circle"};
    case SourceState::installed: return {"Installed", Tint::orange, "circle"};
    case SourceState::needsSetup: return {"Needs Setup", Tint::orange, "circle"};
    case SourceState::connected: return {"Connected", Tint::green, "circle.fill"};
    case SourceState::waitingForData: return {"Waiting for Data", Tint::orange, "circle"};
    case SourceState::unavailableLocally: return {"Unavailable Locally", Tint::secondary, "circle"};
    case SourceState::error: return {"Error", Tint::red, "circle.fill"};
    }
    return {"Error", Tint::red, "circle.fill"};
}

// Keeps the order of the steps, one line for each. An empty list gives a title without lines,
// which leaves the results card hidden.
Results steps(const std::string& title, const std::vector<AIUsageMaintenance::Step>& steps) {
    Results results{title, {}};
    for (const auto& step : steps) {
        results.lines.push_back({step.ok ? "checkmark.circle.fill" : "xmark.circle.fill",
                                 step.ok ? Tint::green : Tint::red, step.title, step.detail});
    }
    return results;
}

// Warnings and passes are not counted, so one failure beside two warnings reads "Test: 1 problem".
// A list without failures reads PASS, and so does an empty one.
std::string testTitle(const std::vector<AIUsageMaintenance::Check>& checks) {
    const auto failures = std::count_if(checks.begin(), checks.end(), [](const auto& check) {
        return check.result == AIUsageMaintenance::Check::Result::fail;
    });
    if (failures == 0)
        return "Test: PASS";
    return "Test: " + std::to_string(failures) + " problem" + (failures == 1 ? "" : "s");
}

// The title counts failures only, while a warning still gets its own orange line; a card headed
// "Test: PASS" can therefore hold orange lines.
Results checks(const std::vector<AIUsageMaintenance::Check>& checks) {
    using Result = AIUsageMaintenance::Check::Result;
    Results results{testTitle(checks), {}};
    for (const auto& check : checks) {
        switch (check.result) {
        case Result::pass:
            results.lines.push_back({"checkmark.circle.fill", Tint::green, check.name, check.detail});
            break;
        case Result::warn:
            results.lines.push_back({"exclamationmark.circle.fill", Tint::orange, check.name, check.detail});
            break;
        case Result::fail: results.lines.push_back({"xmark.circle.fill", Tint::red, check.name, check.detail}); break;
        }
    }
    return results;
}

// Builds the confirmation only; the copying is done elsewhere. The sentence states what the
// diagnostics text leaves out, so it must be kept in step when something is added to that text.
Results diagnosticsCopied() {
    return {"Diagnostics",
            {{"doc.on.clipboard.fill", Tint::accent, "Copied to the clipboard",
              "Status, test results and the recent log. No conversation text, prompts or credentials are in it."}}};
}

// `installs` is true while the health is unknown and when the helper is not installed. A helper
// that is there but failing gets false, so the card offers to repair or remove it instead of
// installing it again.
HelperLine helper(const std::optional<AIUsageHelperControl::Health>& health, Date now) {
    if (!health)
        return {SourceState::needsSetup, "Checking…", true};
    switch (health->kind()) {
    case Kind::running: {
        std::string text = "Running";
        // The heartbeat is optional: without one the line is just "Running", with one it gains " ·
        // checked in " and the age.
        if (auto heartbeat = health->heartbeat())
            text += " · checked in " + ago(*heartbeat, now);
        return {SourceState::connected, text, false};
    }
    case Kind::notInstalled: return {SourceState::needsSetup, "Not installed", true};
    // These three share one look, so the summary has to say which of them it is.
    case Kind::notRunning:
    case Kind::unresponsive:
    case Kind::disabled: return {SourceState::error, health->summary(), false};
    }
    return {SourceState::error, health->summary(), false};
}

// Only an expired login is worded here, since its advice depends on whether a tool can renew it;
// other states use the hub's own description, as hubDiagnostics does. The text that names a tool
// mentions Renew, and account() adds that button under the same condition, so the two must change
// together.
std::string stateText(const AIProviderState& state, const std::optional<AIProviderHub::LoginTool>& tool) {
    if (state.kind != Case::loginExpired)
        return AIProviderHub::describe(state);
    if (tool) {
        return tool->name + "'s login on this computer has expired. It renews it whenever it starts: Renew opens it in "
                            "Terminal, and "
                            "Harbex picks the new login up by itself.";
    }
    return "The login on this computer has expired. Sign in again in the app that uses it.";
}

// The state picks the symbol and tint, then the text, then the buttons. For example, Claude not
// signed in and without consent gets a grey circle and the buttons Enable (not prominent), Recheck
// and Repair. Enable is prominent only when the state itself is needsPermission.
AccountRow account(AIProviderID provider, const std::optional<AIProviderState>& known, bool consent,
                   const std::optional<AIProviderHub::LoginTool>& tool) {
    // A provider the hub has not reported on is treated as idle.
    const AIProviderState state = known.value_or(AIProviderState::idle());
    AccountRow row;
    row.provider = provider;
    row.name = title(provider);
    // A kind missing from this switch would leave the row with an empty symbol, so a new one must
    // join one of the three groups.
    switch (state.kind) {
    case Case::accessDenied:
    case Case::failed:
    case Case::needsPermission:
    case Case::loginExpired:
        row.symbol = "exclamationmark.triangle.fill";
        row.tint = Tint::orange;
        break;
    case Case::unavailable:
    case Case::idle:
    case Case::notSignedIn:
        row.symbol = "circle";
        row.tint = Tint::secondary;
        break;
    case Case::live:
        row.symbol = "checkmark.circle.fill";
        row.tint = Tint::green;
        break;
    }
    // Antigravity's login is not ours to read or renew: it only rechecks.
    const bool ownsLogin = provider != AIProviderID::antigravity;
    // Dropping the tool for Antigravity keeps stateText from mentioning a Renew button that its
    // row never gets.
    const std::optional<AIProviderHub::LoginTool> owner = ownsLogin ? tool : std::nullopt;
    row.text = stateText(state, owner);
    using Action = AccountButton::Action;
    // Offered whenever the consent is off and the provider isn't live: a login
    // made later (or one only the keychain holds) is read once it is allowed.
    if (ownsLogin && (state.kind == Case::needsPermission || (!consent && state.kind != Case::live)))
        row.buttons.push_back({"Enable", state.kind == Case::needsPermission, Action::enable});
    // Every row gets Recheck, and for Antigravity it is the only button.
    row.buttons.push_back({"Recheck", false, Action::recheck});
    if (!ownsLogin)
        return row;
    // Renew needs both an expired login and a tool to open; an expired login without a tool falls
    // back to Repair.
    if (state.kind == Case::loginExpired && owner)
        row.buttons.push_back({"Renew…", true, Action::renew});
    else
        row.buttons.push_back({"Repair", false, Action::repair});
    return row;
}

// Walks the full provider list, not the map, so the order is fixed and a provider without an entry
// still gets a line, as idle. The line break goes before each line but the first, which leaves
// none at the end.
std::string hubDiagnostics(const std::map<AIProviderID, ProviderFacts>& providers, Date now) {
    std::string text;
    for (AIProviderID provider : allAIProviders) {
        const auto found = providers.find(provider);
        const ProviderFacts facts = found == providers.end() ? ProviderFacts{} : found->second;
        if (!text.empty())
            text += "\n";
        text += title(provider) + ": " + AIProviderHub::describe(facts.state.value_or(AIProviderState::idle()));
        if (facts.source)
            text += " · login from " + *facts.source;
        if (facts.lastAnswer)
            text += " · last answer " + ago(*facts.lastAnswer, now);
        if (provider != AIProviderID::antigravity)
            text += std::string(" · Keychain access ") + (facts.consent ? "enabled" : "not enabled");
    }
    return text;
}

// The cast to unsigned char is needed because std::toupper is undefined for negative values, which
// a plain char can hold. The empty check guards text[0].
std::string capitalizedFirst(std::string text) {
    if (!text.empty())
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

Card claude(const std::optional<Found>& found, const std::optional<AIUsageHelperControl::Health>& health, Date now) {
    Card card;
    // Set before the early return, so the button's prominence is right even when nothing has been
    // found yet.
    card.setUpProminent = !health || health->kind() == Kind::notInstalled;
    if (!found) {
        card.facts = {{"Claude Desktop", "—"},
                      {"Claude Code", "Not detected"},
                      {"Status-line integration", "—"},
                      {"Transcript directory", "—"},
                      {"Latest local update", "None yet"}};
        return card;
    }
    const auto latest = later(found->claudeDesktopData, found->claudeCodeData);
    // The status line and the transcripts belong to Claude Code, so both show a dash when it is
    // not detected, whatever the other fields hold.
    card.facts = {
        {"Claude Desktop", found->claudeDesktop ? "Detected" : "Not detected"},
        {"Claude Code", found->claudeCode ? "Detected" : "Not detected"},
        {"Status-line integration",
         found->claudeCode && found->statusLine ? capitalizedFirst(integrationText(*found->statusLine)) : "—"},
        {"Transcript directory",
         found->claudeCode ? capitalizedFirst(found->transcriptsFolder ? "found (~/.claude/projects)" : "not found yet")
                           : "—"},
        {"Latest local update", latest ? ago(*latest, now) : "None yet"},
    };
    // Lines are added only for detected apps; with neither of them the card has facts and no
    // lines.
    if (found->claudeDesktop) {
        card.lines.push_back(
            {found->claudeDesktopData ? SourceState::connected : SourceState::waitingForData,
             std::string("Claude Desktop · ") +
                 (found->claudeDesktopData ? "its limits arrive while it runs" : "no usage seen yet; open it once")});
    }
    if (found->claudeCode) {
        // These defaults serve both a missing status and notInstalled. The installed and waiting
        // statuses share one line below, though the fact above words them differently.
        SourceState state = SourceState::needsSetup;
        std::string summary = "status line not installed";
        if (found->statusLine) {
            switch (*found->statusLine) {
            case ClaudeIntegration::Status::notInstalled: break;
            case ClaudeIntegration::Status::active:
                state = SourceState::connected;
                summary = "status line active";
                break;
            case ClaudeIntegration::Status::waitingForData:
            case ClaudeIntegration::Status::installed:
                state = SourceState::waitingForData;
                summary = "status line installed; limits arrive with Claude Code's next answer";
                break;
            }
        }
        card.lines.push_back({state, "Claude Code · " + summary});
    }
    return card;
}

// Unlike claude(), this leaves setUpProminent false. The helper's summary does not depend on
// `found`, so it is shown in both branches.
Card chatGPT(const std::optional<Found>& found, const std::optional<AIUsageHelperControl::Health>& health, Date now) {
    Card card;
    if (!found) {
        card.facts = {{"ChatGPT Desktop", "—"},
                      {"Local supported data source", "—"},
                      {"Helper", health ? health->summary() : "—"},
                      {"Latest local update", "None"}};
        return card;
    }
    card.facts = {
        {"ChatGPT Desktop", found->chatGPT ? "Detected (ChatGPT)" : "Not detected"},
        {"Local supported data source",
         capitalizedFirst(found->codexSessions ? "codex sessions (~/.codex/sessions)" : "none found")},
        {"Helper", health ? health->summary() : "—"},
        {"Latest local update", found->codexData ? ago(*found->codexData, now) : "None"},
    };
    // Codex sessions decide first: with them the line is connected or waiting, depending on
    // whether data was read. ChatGPT alone is unavailable locally, and with neither there is no
    // line.
    if (found->chatGPT || found->codexSessions) {
        if (found->codexSessions)
            card.lines.push_back({found->codexData ? SourceState::connected : SourceState::waitingForData,
                                  found->codexData ? "Codex records its limits locally" : "No Codex session read yet"});
        else
            card.lines.push_back({SourceState::unavailableLocally, "ChatGPT keeps no usage on this computer"});
    }
    return card;
}

// `repairs` must agree with the button's wording: true goes with "Repair", false with "Set Up…".
std::optional<Attention> attention(const AIUsageSetupState& state) {
    using StateCase = AIUsageSetupState::Case;
    switch (state.kind) {
    case StateCase::helperProblem:
        return Attention{"AI Usage helper is not running: " + state.message, "exclamationmark.triangle.fill",
                         Tint::orange, "Repair", true};
    case StateCase::needsAttention:
        // Only the first problem is shown. The empty check matters because front() on an empty
        // vector is undefined.
        return Attention{"AI Usage needs attention: " +
                             (state.problems.empty() ? std::string() : state.problems.front()),
                         "exclamationmark.triangle.fill", Tint::orange, "Repair", true};
    case StateCase::notSetUp:
        return Attention{"AI Usage isn’t set up yet", "wand.and.stars", Tint::accent, "Set Up…", false};
    case StateCase::unknown:
    case StateCase::ok: return std::nullopt;
    }
    return std::nullopt;
}

} // namespace harbex::AIUsageSetupRules
