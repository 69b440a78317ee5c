#pragma once

#include "Usage/Engine/LocalUsage.h"
#include "Usage/ProviderModel/AIProviderID.h"
#include "Usage/ProviderModel/ProviderSnapshot.h"
#include "Widgets/AIUsage/Store/AgentActivity.h"
#include "Widgets/AIUsage/Store/ClaudeUsage.h"
#include "Widgets/AIUsage/Store/CodexLimitReading.h"
#include "Widgets/AIUsage/Store/CodexUsage.h"
#include "Widgets/AIUsage/Store/LiveModelWindow.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

// One reading of everything the AI-usage views show, taken from the store at
// once: what the share content, the widget and the popup's cards are made of.
struct AIUsageValues {
    std::optional<ClaudeUsage> claude;
    std::optional<CodexUsage> codex;
    std::optional<CodexLimits> codexLimits;
    std::optional<AgentActivity> antigravity;
    std::optional<ProviderSnapshot> antigravityQuota;
    std::map<AIProviderID, LocalUsage> localUsage;
    std::map<AIProviderID, std::vector<LiveModelWindow>> modelWindows;
    std::map<AIProviderID, std::string> plans;          // AIUsageStore::plan of each provider that has one
    std::map<AIProviderID, ProviderSnapshot> snapshots; // the hub's, for credits, shares and freshness

    std::optional<std::string> plan(AIProviderID provider) const {
        const auto found = plans.find(provider);
        return found == plans.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    const LocalUsage* local(AIProviderID provider) const {
        const auto found = localUsage.find(provider);
        return found == localUsage.end() ? nullptr : &found->second;
    }
    std::vector<LiveModelWindow> models(AIProviderID provider) const {
        const auto found = modelWindows.find(provider);
        return found == modelWindows.end() ? std::vector<LiveModelWindow>{} : found->second;
    }
    const ProviderSnapshot* snapshot(AIProviderID provider) const {
        const auto found = snapshots.find(provider);
        return found == snapshots.end() ? nullptr : &found->second;
    }

    bool operator==(const AIUsageValues&) const = default;
};

} // namespace harbex
