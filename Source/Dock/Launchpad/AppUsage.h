#pragma once

#include "Dock/Launchpad/AppUsageRules.h"
#include "Foundation/MainQueue.h"
#include "Foundation/Published.h"
#include "Foundation/Subscription.h"
#include "Foundation/UserDefaults.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace harbex {

class Workspace;

// Which apps the user brings to the front, kept per app path under
// "launcherAppUsage" for the launcher's suggestions. Main thread only.
class AppUsage {
public:
    struct Services {
        std::shared_ptr<UserDefaults> defaults;
        Workspace* workspace = nullptr; // activations are recorded from its notifications
        Calendar calendar;
        pid_t ownProcess = 0;
        static Services standard();
    };

    static constexpr double saveDelay = 2.0; // seconds
    static constexpr const char* launcherWillShowNotification = "Harbex.launcherWillShow";

    static AppUsage& shared();
    static void resetSharedForTesting(std::unique_ptr<AppUsage> usage = nullptr);

    explicit AppUsage(Services services);
    AppUsage(const AppUsage&) = delete;
    AppUsage& operator=(const AppUsage&) = delete;

    // Raised when suggestions must be worked out again (the launcher shows, the
    // mode changes, the history is cleared); not by a use itself.
    Published<int> revision{0};

    const std::map<std::string, AppUsageRecord>& records() const { return records_; }
    void used(const std::string& path, Date at);
    void clear();

    // The suggestion cache the library keeps here, next to what invalidates it.
    struct Cached {
        std::string key;
        std::vector<std::string> ids;
    };
    std::optional<Cached> cached;

    const Calendar& calendar() const { return services.calendar; }

    static std::optional<std::map<std::string, AppUsageRecord>> decode(const PlistValue::Data& data);
    static PlistValue::Data encode(const std::map<std::string, AppUsageRecord>& records);

private:
    void save();

    Services services;
    std::map<std::string, AppUsageRecord> records_;
    TaskHandle pendingSave;
    std::optional<std::string> lastMode;
    std::vector<Subscription> observers;
    std::shared_ptr<int> lifetime = std::make_shared<int>(0);
};

} // namespace harbex
