#pragma once

#include "Usage/History/ClaudePaths.h"

#include <string>

namespace harbex {

// Every location of the AI-usage feature. Composed only, never tested against
// the disk. The application makes it with the current user's home folder.
struct AIUsagePaths {
    std::string home;
    ClaudePaths claude;

    explicit AIUsagePaths(const std::string& home);

    static constexpr const char* helperLabel = "QZ.Harbex.ai-usage-helper";

    std::string database() const { return claude.database(); }
    std::string folder() const { return claude.harbexData() + "/AI Usage"; }
    std::string log() const { return folder() + "/AI Usage.log"; }
    std::string helperExecutable() const { return folder() + "/bin/harbex"; }
    std::string helperStatus() const { return folder() + "/helper-status.json"; }
    // Held by the one helper that serves this folder for as long as it runs.
    std::string helperLock() const { return folder() + "/helper.lock"; }
    std::string claudeDesktopSupport() const;
    std::string claudeDesktopPlanHistory() const { return claudeDesktopSupport() + "/plan-usage-history.json"; }
    std::string codexSessions() const;
    std::string launchAgent(const std::string& label) const;

    bool operator==(const AIUsagePaths&) const = default;
};

} // namespace harbex
