/*
 * Joins the home folder with the fixed places of Claude Desktop, Codex and the launch agents.
 */
#include "Usage/Engine/AIUsagePaths.h"

namespace harbex {

namespace {

std::string inHome(std::string home, const std::string& relative) {
    // Trailing slashes go, so "/Users/me//" gives "/Users/me/.codex/sessions"; a lone "/" is kept
    // and gets no second slash.
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    return (home == "/" ? home : home + "/") + relative;
}

} // namespace

AIUsagePaths::AIUsagePaths(const std::string& home) : home(home), claude(home) {}

std::string AIUsagePaths::claudeDesktopSupport() const { return inHome(home, "Library/Application Support/Claude"); }

std::string AIUsagePaths::codexSessions() const { return inHome(home, ".codex/sessions"); }

std::string AIUsagePaths::launchAgent(const std::string& label) const {
    return inHome(home, "Library/LaunchAgents/" + label + ".plist");
}

} // namespace harbex
