#pragma once

#include "Foundation/MainQueue.h"
#include "Foundation/Published.h"
#include "Foundation/Subscription.h"
#include "Foundation/UserDefaults.h"
#include "Settings/Pages/PermissionRow.h"
#include "Settings/Pages/SystemSettings.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace harbex {

class LoginItem;
class Permissions;
class SerialQueue;

// The one place that knows the permissions and background items the
// application uses, what state each is in, and what its button does.
// Main thread; slow checks run on a background queue one after another.
class PermissionsCenter {
public:
    enum class HelperHealth { running, notRunning, unresponsive, notInstalled, disabled };

    // What the center learns of the provider hub for one Keychain row.
    struct KeychainFacts {
        enum class State { other, accessDenied, needsPermission, notSignedIn };
        std::optional<State> state;        // none: the hub has no state for it
        std::optional<std::string> source; // where the last login came from
    };

    // Everything outside the center, so that tests hand in their own.
    struct Services {
        Permissions* permissions = nullptr;
        LoginItem* loginItem = nullptr;
        std::shared_ptr<UserDefaults> defaults; // the consent keys
        std::function<bool()> fullDiskAccess;
        std::function<void()> accessMayHaveChanged;
        std::function<bool(const std::string& bundleID)> applicationInstalled;
        std::function<bool(const std::string& bundleID)> applicationRunning;
        std::function<bool()> finderExtensionEnabled;
        std::function<void()> showExtensionManagement;
        // Where the user turns the file managers' command on and off here
        // (the desktop's files are ours to edit only then); else the system's page.
        std::function<void(bool)> setFinderExtension;
        std::function<KeychainFacts(const std::string& provider)> keychain;
        std::function<void(const std::string& provider, bool prompt)> refreshProvider;
        std::function<HelperHealth()> helperHealth; // blocks
        std::function<void(std::function<void()> done)> setUpHelper;
        std::function<void(std::function<void()> done)> removeHelper;
        std::function<std::set<std::string>()> disabledLabels; // blocks
        std::function<bool()> safetyNetArmed;
        std::string safetyNetLabel;
        std::function<void()> startBluetooth;
        std::function<void(SystemSettings::Page)> openPage;
        std::function<void()> openLoginItems;
        // Subscribes to what the watching page refreshes on (the provider hub's
        // states, the login item's state); `changed` is called on the main thread.
        std::function<std::vector<Subscription>(std::function<void()> changed)> watchChanges;
    };

    static PermissionsCenter& shared();
    // The application hands in the live services once, before the first use.
    static void setSharedServices(std::function<Services()> make);
    static void resetShared();

    explicit PermissionsCenter(Services services);
    ~PermissionsCenter();

    Published<std::map<std::string, PermissionRow::Status>> statuses;
    // What a row's button could not do here, by row id ("This desktop has no
    // settings page for Bluetooth."), until that button is pressed again.
    Published<std::map<std::string, std::string>> notes;
    bool checking = false;

    std::vector<PermissionSection> sections() const;
    void refresh();
    void startWatching();
    void stopWatching();
    bool isWatching() const { return timer.isValid(); }
    void enable(const std::string& id);
    void disable(const std::string& id);
    // The location manager's callback and the Bluetooth access notification land here.
    void locationAuthorizationChanged();

    PermissionRow::Status locationStatus() const;
    PermissionRow::Status keychainStatus(const std::string& provider) const;
    // Blocks: runs the consent check for one target.
    PermissionRow::Status automationStatus(const AutomationTarget& target, bool ask) const;

    static constexpr double watchInterval = 3.0; // seconds
    static constexpr double followUpDelay = 0.8; // seconds after a button

    static constexpr const char* bluetoothAccessChanged = "Harbex.bluetoothAccessChanged";
    static std::string keychainAccessKey(const std::string& provider) { return "aiUsageKeychainAccess." + provider; }

private:
    using Statuses = std::map<std::string, PermissionRow::Status>;
    void continueRefresh(std::shared_ptr<Statuses> working, std::size_t automationIndex);
    void finishRefresh(Statuses working);
    void followUp();
    // The steps of enable().
    void allowKeychain(const std::string& provider);
    void askAutomation(const std::string& id);
    void enableLocation(const std::string& id);
    void enableNotifications(const std::string& id);
    void enableLaunchAtLogin(const std::string& id);
    void enableFinderExtension();
    void enableHelper(const std::string& id);
    void open(SystemSettings::Page page, const std::string& row);
    void openLoginItems(const std::string& row);
    void setNote(const std::string& row, std::optional<std::string> note);

    Services services;
    Timer timer;
    int watchers = 0; // pages between their startWatching() and stopWatching()
    bool refreshPending = false;
    std::unique_ptr<SerialQueue> background;
    std::vector<Subscription> observers;
    std::vector<Subscription> watched; // while a page watches
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace harbex
