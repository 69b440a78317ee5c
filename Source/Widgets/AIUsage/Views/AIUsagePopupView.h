#pragma once

#include "UI/View.h"
#include "Usage/ProviderModel/AIProviderState.h"
#include "Widgets/AIUsage/Store/AIUsagePopupRules.h"
#include "Widgets/AIUsage/Store/AIUsageSetupState.h"
#include "Widgets/AIUsage/Store/AIUsageShare.h"
#include "Widgets/AIUsage/Store/AIUsageValues.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace harbex {

// Everything the AI-usage popup draws, read from the store, the hub and the
// settings by its host at each redraw.
struct AIUsagePopupModel {
    AIUsageValues values;
    std::map<AIProviderID, AIProviderState> states;
    AIUsageSetupState setupState;
    AIUsagePopupRules::Settings settings; // the show… settings and "aiPopupDetailed"
    AIUsagePopupRules::Apps apps;
    bool claudeDesktopNotInstalled = false;
    std::string chatGPTName = "ChatGPT";
    bool showsRemaining = false;                   // "aiUsageShowsRemaining"
    bool showClaudeDetails = true;                 // "showClaudeCodeDetails"
    bool showCodexDetails = true;                  // "showCodexDetails"
    AIVisualization style = AIVisualization::bars; // "aiUsagePopupStyle"
    bool costsExpanded = false;                    // "aiCostsExpanded"
    std::set<std::string> expandedRows;
    bool hasLoaded = false;
    bool isRefreshing = false;
    bool isRepairing = false;
    std::optional<Date> lastRefresh;
    Date now;
    // The greatest height of the content, and the measured heights of the
    // card stack, the notice and the footer (the host measures them).
    std::optional<double> maxHeight;
    double cardsHeight = 0;
    double noticeHeight = 0;
    double footerHeight = 0;
};

struct AIUsagePopupActions {
    std::function<void(const AIUsagePopupRules::Notice&)> notice; // Enable, Set Up or Repair
    std::function<void()> toggleDetailed;
    std::function<void()> share;
    std::function<void()> refresh;
    std::function<void(const std::string&)> toggleRow;
    std::function<void()> toggleCosts;
};

// The AI-usage popup: the notice, one card per provider (or the empty
// state), and the footer with the last refresh and its three buttons.
namespace AIUsagePopupView {

// The width the popup is drawn at where its host offers none (it fills what a host offers).
inline constexpr double width = 380; // points
// The margin the popup keeps inside its host, on every side.
inline constexpr double margin = 14; // points

ui::View body(const AIUsagePopupModel& model, const AIUsagePopupActions& actions = {});

// The parts, for hosts that measure them.
ui::View cards(const AIUsagePopupModel& model, const AIUsagePopupActions& actions = {});
ui::View notice(const AIUsagePopupRules::Notice& notice, bool isRepairing, const AIUsagePopupActions& actions = {});
ui::View footer(const AIUsagePopupModel& model, const AIUsagePopupActions& actions = {});

} // namespace AIUsagePopupView

} // namespace harbex
