#pragma once

#include <optional>
#include <string>

namespace harbex {

// Every folder and file of the Claude usage feature, derived from two roots.
// The application and the status-line tool both build their paths here, so the
// two processes agree on the bridge folder they share. Composes paths only:
// it never looks at the disk.
class ClaudePaths {
public:
    // `home` holds Claude Code's ".claude" folder; without `harbexData` the data
    // folder is our own in that home (AppPlaces::dataFolder).
    explicit ClaudePaths(const std::string& home, std::optional<std::string> harbexData = std::nullopt);

    const std::string& claudeHome() const { return claudeHome_; }
    const std::string& harbexData() const { return harbexData_; }

    std::string projects() const { return claudeHome_ + "/projects"; }
    std::string settings() const { return claudeHome_ + "/settings.json"; }
    std::string bridgeFolder() const { return claudeHome_ + "/harbex"; }
    std::string bridgeExecutable() const { return bridgeFolder() + "/bin/harbex-statusline"; }
    std::string chainedStatusLine() const { return bridgeFolder() + "/chained-statusline.json"; }
    std::string bridgeStatus() const { return bridgeFolder() + "/bridge-status.json"; }
    std::string snapshot() const { return bridgeFolder() + "/usage-snapshot.json"; }
    std::string pendingSamples() const { return bridgeFolder() + "/limit-samples.jsonl"; }
    std::string lock() const { return bridgeFolder() + "/.lock"; }
    std::string database() const;

    bool operator==(const ClaudePaths&) const = default;

private:
    std::string claudeHome_;
    std::string harbexData_;
};

} // namespace harbex
