#pragma once

#include "Usage/ProviderModel/AIProviderID.h"
#include "Usage/ProviderModel/AIProviderState.h"
#include "Widgets/AIUsage/Store/AIUsageSetupState.h"
#include "Widgets/AIUsage/Store/AIUsageValues.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

// The AI-usage popup's decisions, apart from its drawing: the one notice, the
// cards and their order, and whether the cards scroll in the room left.
namespace AIUsagePopupRules {

struct Notice {
    enum class Tint { orange, accent };
    std::string symbol;
    Tint tint = Tint::accent;
    std::string title;
    std::optional<std::string> detail;
    std::string action;
    bool repairs = false;
    std::optional<AIProviderID> provider; // the button allows reading this provider's login

    bool operator==(const Notice&) const = default;
};

// A provider login waiting for consent comes first (Claude, then Codex), then
// a helper problem, then problems of the overview, then a missing set-up.
std::optional<Notice> notice(const std::map<AIProviderID, AIProviderState>& states, const AIUsageSetupState& setup);

// The settings the popup reads, and what the overview reports of the apps.
struct Settings {
    bool showClaude = true;
    bool showCodex = true;
    bool showAntigravity = true;
    bool detailed = false;
};
struct Apps {
    bool claudeInstalled = false;           // Claude Code or the Claude app is on this Mac
    bool chatGPTUnavailableLocally = false; // the ChatGPT app is here, its usage is not
};

enum class Card { claude, codex, antigravity, chatGPTNote, empty };
std::vector<Card> cards(const AIUsageValues& values, const Settings& settings, const Apps& apps);

inline constexpr double fitTolerance = 0.5;        // points in the cards' favour
inline constexpr double minimumScrollHeight = 120; // points
inline constexpr double spacing = 10;              // points around the card area

// Everything but the cards: the notice and its spacing when there is one, the footer and its spacing.
double chromeHeight(double noticeHeight, bool hasNotice, double footerHeight);

struct CardArea {
    bool scrolls = false;
    std::optional<double> height; // the scroll view's fixed height, when the popup gives a maximum
    bool operator==(const CardArea&) const = default;
};
CardArea cardArea(double cardsHeight, std::optional<double> maxHeight, double chromeHeight);

} // namespace AIUsagePopupRules

} // namespace harbex
