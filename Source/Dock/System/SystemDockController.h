#pragma once

#include "Dock/Core/DockSettings.h"
#include "Dock/Core/MacDockDomain.h"
#include "Foundation/Date.h"
#include "Foundation/PropertyList.h"
#include "Foundation/Subscription.h"
#include "Look/DockPlacement.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace harbex {

class DockRestoreSafetyNet;
class Workspace;

// What the controller needs from outside Dock/System.
struct SystemDockServices {
    Workspace* workspace = nullptr;            // Workspace::shared() when none
    DockRestoreSafetyNet* safetyNet = nullptr; // DockRestoreSafetyNet::shared() when none
    // The dock's edge and whether it floats (beside the macOS Dock, at a free
    // anchor or centred), from the dock's position settings. Without them the
    // macOS Dock hides at the bottom.
    std::function<DockPlacement()> placement;
    std::function<bool()> floats;
};

// Hides the macOS Dock while the dock replaces it, and puts it back, proven by
// reading its preferences back, when that ends or the application quits.
// Main thread.
//
// While hidden, the user's own values of six keys of "com.apple.dock" are kept
// in our settings ("systemDockBackup", "__unset__" for a key that had none),
// the restore safety net is armed, and the system may not end us suddenly.
class SystemDockController {
public:
    static constexpr const char* domain = MacDockDomain::name;
    // Our setting: the macOS Dock's values as they were before we changed them.
    // Stands for "no value" in the backup.
    static constexpr const char* unsetMarker = "__unset__";
    // Every loop over the backed-up keys goes in this order.
    static constexpr std::array<const char*, 6> backedUpKeys{"autohide",    "autohide-delay", "autohide-time-modifier",
                                                             "no-bouncing", "orientation",    "tilesize"};
    static constexpr const char* terminationReason = "Harbex has the macOS Dock hidden";
    static constexpr double toolTimeout = 3.0;        // seconds, for each "killall" and "defaults"
    static constexpr double restartSettleDelay = 1.0; // seconds between the Dock's restart and the next apply
    static constexpr double logOutWindow = 120.0;     // seconds a will-power-off counts as a log-out

    static SystemDockController& shared();
    // Replaces the shared controller (the application gives its services at
    // start; tests start over).
    static void makeShared(SystemDockServices services = {});

    explicit SystemDockController(SystemDockServices services = {});
    ~SystemDockController();
    SystemDockController(const SystemDockController&) = delete;
    SystemDockController& operator=(const SystemDockController&) = delete;

    bool isApplying = false;
    bool isQuitting = false;    // never cleared
    bool restoreFailed = false; // automatic restores stop until a hide or a verified restore
    bool blocksSuddenTermination = false;
    std::optional<Date> loggingOutSince; // the last will-power-off
    std::optional<pid_t> dockProcess;    // the macOS Dock's process id as last seen
    // Why the macOS Dock stays in sight though the mode replaces it: the last
    // hide found no safety net it could arm. Cleared by a hide that armed it.
    std::optional<std::string> staysReason;

    // Applies once, then watches the Dock's restarts and the log-out.
    void start();
    // Hides when shouldHide(), else restores unless a restore failed; nothing
    // while applying or once quitting. Both directions are idempotent.
    void apply();
    // The mode is `replace` and the first-run setup is done.
    bool shouldHide() const;
    void restore();
    // At termination, reset and uninstall: from here on nothing hides or
    // restores by itself. On a log-out while we open at login, the Dock stays
    // hidden and the safety net waits for us at the next login.
    void restoreForQuit();

    // The values that keep the macOS Dock out of sight.
    PlistValue::Dictionary hiddenValues() const;

    // The user's own value of a macOS Dock preference: from the backup when the
    // key is in it, else the domain's current value.
    static std::optional<PlistValue> userValue(const std::string& key);

    // Value equality the way the preferences compare objects: strings by text,
    // numbers (Booleans among them) by value, anything else exactly.
    static bool sameObject(const std::optional<PlistValue>& a, const std::optional<PlistValue>& b);

private:
    void hide();
    void putHiddenValuesInPlace(const PlistValue::Dictionary& hidden);
    void restoreUnverified(const std::string& reason);
    void dockMayHaveRestarted();
    void allowTermination();
    std::optional<pid_t> dockProcessID() const;
    Workspace& workspace() const;
    DockRestoreSafetyNet& safetyNet() const;

    static std::optional<int> run(const std::string& tool, const std::vector<std::string>& arguments, double timeout);
    static std::optional<PlistValue::Dictionary> storedPreferences(const std::string& domainName);
    static bool matches(const PlistValue::Dictionary& stored, const PlistValue::Dictionary& backup);

    SystemDockServices services;
    Subscription dockWatch;
    Subscription powerOffObserver;
    std::shared_ptr<SystemDockController*> self = std::make_shared<SystemDockController*>(this);
};

} // namespace harbex
