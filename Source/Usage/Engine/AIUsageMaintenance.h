#pragma once

#include "Foundation/Date.h"
#include "Usage/Engine/AIUsagePaths.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harbex {

class AIUsageHelperControl;
class AIUsageLog;
class DarwinNotifications;

// The user's maintenance actions of the AI-usage feature (set-up, repair,
// removal of the helper) and the steps they are made of. Every action runs to
// its end and reports each step; nothing fails outright. Keeps no state between
// calls. Blocks for seconds (launchctl, database checks, a scan): run it off the
// main thread.
class AIUsageMaintenance {
public:
    struct Step {
        std::string title;
        bool ok = false;
        std::optional<std::string> detail;

        bool operator==(const Step&) const = default;
    };

    struct Check {
        enum class Result { pass, warn, fail };

        std::string name;
        Result result = Result::pass;
        std::string detail;

        // "PASS", "WARN", "FAIL" and back; another text is no result.
        static std::string_view text(Result result);
        static std::optional<Result> resultNamed(std::string_view text);

        bool operator==(const Check&) const = default;
    };

    AIUsageMaintenance(AIUsagePaths paths, AIUsageLog& log, std::string label = AIUsagePaths::helperLabel);

    const AIUsagePaths& paths() const { return paths_; }
    AIUsageLog& log() const { return *log_; }

    std::optional<std::string> helperProgram;
    std::optional<std::string> bridgeProgram;
    std::string label;
    // The bus the refresh request goes out on; the user's shared one when none.
    DarwinNotifications* notifications = nullptr;
    // The current time of each step; the main queue's clock unless set.
    std::function<Date()> clock;
    // How the helper control waits between bootstrap attempts; real time unless set.
    std::function<void(double seconds)> pause;

    std::vector<Step> setUp(bool claudeStatusLine) const;
    std::vector<Step> repair() const;
    Step uninstallHelper() const;

    Step makeFolders() const;
    Step installHelper() const;
    Step installStatusLine() const;
    Step scanNow() const;
    Step repairDatabase() const;

    // The self-test, in a fixed order; never fails.
    std::vector<Check> test(Date now) const;
    static std::string summary(const std::vector<Check>& checks);

private:
    AIUsageHelperControl helperControl() const;
    Date now() const;
    bool claudeCodePresent() const;
    void logSteps(const std::string& action, const std::vector<Step>& steps) const;

    Check helperRunningCheck(const AIUsageHelperControl& control, Date now) const;
    Check launchAgentCheck(const AIUsageHelperControl& control) const;
    Check historyCheck() const;
    Check futureDataCheck(Date now) const;
    Check claudeFolderCheck() const;
    Check transcriptsCheck() const;
    Check bridgeCheck() const;
    Check snapshotCheck() const;
    Check claudeDesktopCheck() const;
    Check folderWritableCheck() const;

    AIUsagePaths paths_;
    AIUsageLog* log_;
};

} // namespace harbex
