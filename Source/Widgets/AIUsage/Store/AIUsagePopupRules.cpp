/*
 * Decides what the popup shows from provider states, set-up state, settings and measured heights.
 * The functions keep no state, so equal inputs give equal answers. notice() picks at most one
 * notice and cards() an ordered list of cards, while chromeHeight() gives the height that
 * cardArea() subtracts from the maximum to decide on scrolling.
 */
#include "Widgets/AIUsage/Store/AIUsagePopupRules.h"

#include <algorithm>

namespace harbex::AIUsagePopupRules {

namespace {

// A provider missing from the map counts as needing no permission.
bool needsPermission(const std::map<AIProviderID, AIProviderState>& states, AIProviderID provider) {
    const auto found = states.find(provider);
    return found != states.end() && found->second.kind == AIProviderState::Case::needsPermission;
}

// Sets the provider and leaves repairs false; the set-up notices below carry no provider, which
// tells a consent button from the others.
Notice loginNotice(AIProviderID provider) {
    const std::string name = title(provider);
    return {"lock.shield",
            Notice::Tint::accent,
            "Allow Harbex to read your " + name + " login",
            "Harbex reads the login " + name + " already keeps on this computer to get your usage from " + name +
                " directly. It stays on this computer.",
            "Enable",
            false,
            provider};
}

} // namespace

std::optional<Notice> notice(const std::map<AIProviderID, AIProviderState>& states, const AIUsageSetupState& setup) {
    using Case = AIUsageSetupState::Case;
    // Antigravity is not checked, as its path in the refresher never reports needsPermission.
    if (needsPermission(states, AIProviderID::claude))
        return loginNotice(AIProviderID::claude);
    if (needsPermission(states, AIProviderID::codex))
        return loginNotice(AIProviderID::codex);
    switch (setup.kind) {
    case Case::helperProblem:
        return Notice{"exclamationmark.triangle.fill",
                      Notice::Tint::orange,
                      "AI Usage helper is not running",
                      setup.message,
                      "Repair",
                      true,
                      std::nullopt};
    // Only the first problem is shown; an empty list leaves the notice without a detail line.
    case Case::needsAttention:
        return Notice{"exclamationmark.triangle.fill",
                      Notice::Tint::orange,
                      "AI Usage needs attention",
                      setup.problems.empty() ? std::nullopt : std::optional<std::string>(setup.problems.front()),
                      "Repair",
                      true,
                      std::nullopt};
    case Case::notSetUp:
        return Notice{"wand.and.stars",
                      Notice::Tint::accent,
                      "AI Usage isn’t set up yet",
                      "Set it up once and Harbex keeps tracking in the background.",
                      "Set Up",
                      false,
                      std::nullopt};
    // Unknown is also the default state, so no notice appears before the set-up has been judged.
    case Case::unknown:
    case Case::ok: return std::nullopt;
    }
    return std::nullopt;
}

std::vector<Card> cards(const AIUsageValues& values, const Settings& settings, const Apps& apps) {
    // Claude is eligible through non-empty limits or merely through an installed app, but its card
    // also needs values. With the app installed and no values yet, the result can be an empty
    // list, without even the empty card.
    const bool claudeEligible =
        settings.showClaude && ((values.claude && !values.claude->limits.isEmpty()) || apps.claudeInstalled);
    const bool codex = settings.showCodex && values.codex.has_value();
    const bool antigravity = settings.showAntigravity && (values.antigravity || values.antigravityQuota);
    // Requires Codex values to be absent, so the note and the Codex card never appear together.
    const bool chatGPTNote = settings.showCodex && !values.codex && apps.chatGPTUnavailableLocally;
    std::vector<Card> shown;
    if (claudeEligible && values.claude)
        shown.push_back(Card::claude);
    if (codex)
        shown.push_back(Card::codex);
    if (antigravity)
        shown.push_back(Card::antigravity);
    if (chatGPTNote)
        shown.push_back(Card::chatGPTNote);
    // An eligible Claude card still loading counts, so no empty state flashes before it.
    const int cardCount = int(codex) + int(claudeEligible) + int(antigravity);
    if (cardCount == 0 && !chatGPTNote)
        shown.push_back(Card::empty);
    return shown;
}

// With a notice of 40 and a footer of 30 this gives 40 + 10 + 30 + 10 = 90; without the notice it
// gives 40.
double chromeHeight(double noticeHeight, bool hasNotice, double footerHeight) {
    return (hasNotice ? noticeHeight + spacing : 0) + footerHeight + spacing;
}

// With a maximum of 600 and chrome of 100, cards of 500.4 fit, while cards of 501 scroll in a
// height of 500. A maximum of 200 would leave 100, so the 120 minimum applies and the popup
// exceeds its maximum. Without a maximum the cards scroll with no fixed height.
CardArea cardArea(double cardsHeight, std::optional<double> maxHeight, double chrome) {
    if (maxHeight && cardsHeight <= *maxHeight - chrome + fitTolerance)
        return {false, std::nullopt};
    if (!maxHeight)
        return {true, std::nullopt};
    return {true, std::max(*maxHeight - chrome, minimumScrollHeight)};
}

} // namespace harbex::AIUsagePopupRules
