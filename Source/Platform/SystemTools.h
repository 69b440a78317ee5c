#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

struct ToolResult {
    int status = 0;          // the exit status; -1 when the tool could not be started
    std::string output;      // standard output
    std::string errorOutput; // standard error
    bool timedOut = false;
};

struct ToolRun {
    std::vector<std::string> arguments;
    std::string input;                    // standard input
    std::optional<double> timeoutSeconds; // real time
};

// The one runner of the system tools the product names by their Mac paths
// ("/bin/ps", "/usr/sbin/lsof", "/bin/sh", "/usr/bin/osascript",
// "/usr/bin/networkQuality", "/usr/sbin/system_profiler", "/bin/launchctl",
// "/usr/bin/defaults", "/usr/bin/killall"). A tool Linux has runs for real; the
// others are simulated: launchctl through Launchd, defaults through the
// preferences domains, "killall Dock" restarts the simulated macOS Dock, and
// the rest answer from the world's canned output or fail as a missing tool
// would. Tests replace any tool with a handler. Safe to use from any thread.
class SystemTools {
public:
    using Handler = std::function<ToolResult(const ToolRun&)>;

    static SystemTools& shared();

    ToolResult run(const std::string& tool, const ToolRun& run = {});

    void setHandler(const std::string& tool, Handler handler);
    void removeHandler(const std::string& tool);
    void removeAllHandlers();

private:
    std::mutex mutex;
    std::map<std::string, Handler> handlers;
};

} // namespace harbex
