#pragma once

#include "Foundation/Date.h"
#include "Foundation/Expected.h"
#include "Usage/History/ClaudeLimitSnapshot.h"
#include "Usage/History/ClaudePaths.h"

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace harbex {

class JSONObjectText;

// Makes harbex-statusline Claude Code's status-line command and takes it out
// again. Only "statusLine" and "cleanupPeriodDays" of Claude Code's
// "settings.json" are ours; every other byte stays as the user left it. Every
// edit is preceded by a dated backup, and what we replaced is remembered so
// that removal restores the user's exact previous text.
class ClaudeIntegration {
public:
    enum class Status { notInstalled, waitingForData, active, installed };

    struct InstallRecord {
        std::optional<std::string> previousStatusLine;        // raw JSON text of the replaced value
        std::optional<std::string> previousCleanupPeriodDays; // raw JSON text before we first raised it
        bool changedCleanupPeriod = false;

        nlohmann::json json() const;
        static std::optional<InstallRecord> decode(const nlohmann::json& json);

        bool operator==(const InstallRecord&) const = default;
    };

    static constexpr int retentionDays = 3650;
    static constexpr double activeWithin = 1800; // seconds since the last snapshot update

    explicit ClaudeIntegration(ClaudePaths paths);

    const ClaudePaths& paths() const { return paths_; }
    std::string installRecord() const { return paths_.bridgeFolder() + "/install-record.json"; }
    std::string backupsFolder() const { return paths_.bridgeFolder() + "/backups"; }

    bool isInstalled() const;
    Status status(const std::optional<ClaudeLimitSnapshot>& snapshot, Date now) const;

    // Both return the backup written, or nothing when the settings were
    // missing or empty. They fail with a file error or when the settings file
    // is not a JSON object (then it is not written).
    Expected<std::optional<std::string>> install(const std::string& bridge, Date now) const;
    Expected<std::optional<std::string>> uninstall(Date now) const;

    // Puts a copy of the tool at `bridgeExecutable`, replacing it in one step.
    harbex::Status installBridge(const std::string& from) const;

    static std::string shellQuote(std::string_view text);

    // The message of the failure for a settings file that is not a JSON object.
    static const char* const notAnObjectMessage;

private:
    Expected<std::optional<std::string>> backUp(const std::string& text, Date now) const;
    harbex::Status writeChained(const std::string& command) const;
    harbex::Status write(const JSONObjectText& document) const;
    std::optional<InstallRecord> readRecord() const;

    ClaudePaths paths_;
};

} // namespace harbex
