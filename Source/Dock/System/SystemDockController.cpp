#include "Dock/System/SystemDockController.h"

#include "Dock/Core/DockMode.h"
#include "Dock/System/DockRestoreSafetyNet.h"
#include "Dock/System/MainAppLoginItem.h"
#include "Foundation/FileSystem.h"
#include "Foundation/Log.h"
#include "Foundation/MainQueue.h"
#include "Foundation/UUID.h"
#include "Foundation/UserDefaults.h"
#include "Platform/PreferencesDomains.h"
#include "Platform/ProcessTermination.h"
#include "Platform/SystemTools.h"
#include "Platform/Workspace.h"
#include "Shell/ShellSettings.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace harbex {

namespace {

const Log& controllerLog() {
    static const Log dockLog = Log::make("SystemDock");
    return dockLog;
}

std::unique_ptr<SystemDockController>& sharedController() {
    static std::unique_ptr<SystemDockController> controller;
    return controller;
}

std::optional<double> numeric(const PlistValue& value) {
    if (auto flag = value.asBool())
        return *flag ? 1.0 : 0.0;
    if (auto whole = value.asInteger())
        return static_cast<double>(*whole);
    return value.asReal();
}

// nothing for an absent value or the unset marker.
std::optional<PlistValue> originalValue(const std::optional<PlistValue>& value) {
    if (!value || value->asString() == SystemDockController::unsetMarker)
        return std::nullopt;
    return value;
}

std::optional<PlistValue::Dictionary> backup() {
    return DockSettings::systemDockBackup.dictionary(*UserDefaults::standard());
}

// A fresh folder only we can enter (mkdtemp makes it 0700) in the temporary folder.
std::optional<std::string> privateTemporaryFolder() {
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / "Harbex-XXXXXX").string();
    if (error || !::mkdtemp(pattern.data()))
        return std::nullopt;
    return pattern;
}

} // namespace

SystemDockController& SystemDockController::shared() {
    auto& controller = sharedController();
    if (!controller)
        controller = std::make_unique<SystemDockController>();
    return *controller;
}

void SystemDockController::makeShared(SystemDockServices newServices) {
    sharedController() = std::make_unique<SystemDockController>(std::move(newServices));
}

SystemDockController::SystemDockController(SystemDockServices services) : services(std::move(services)) {}

SystemDockController::~SystemDockController() { self.reset(); }

Workspace& SystemDockController::workspace() const {
    return services.workspace ? *services.workspace : Workspace::shared();
}

DockRestoreSafetyNet& SystemDockController::safetyNet() const {
    return services.safetyNet ? *services.safetyNet : DockRestoreSafetyNet::shared();
}

bool SystemDockController::sameObject(const std::optional<PlistValue>& a, const std::optional<PlistValue>& b) {
    if (!a || !b)
        return !a && !b;
    auto first = numeric(*a);
    auto second = numeric(*b);
    if (first || second)
        return first && second && *first == *second;
    return *a == *b;
}

PlistValue::Dictionary SystemDockController::hiddenValues() const {
    std::string orientation = "bottom";
    const bool floats = services.floats && services.floats();
    if (!floats && services.placement) {
        const DockPlacement placement = services.placement();
        if (placement == DockPlacement::left)
            orientation = "left";
        else if (placement == DockPlacement::right)
            orientation = "right";
    }
    return {
        {"autohide", true},    {"autohide-delay", 1000.0},   {"autohide-time-modifier", 0.0},
        {"no-bouncing", true}, {"orientation", orientation}, {"tilesize", 16.0},
    };
}

bool SystemDockController::shouldHide() const {
    return DockModes::current() == DockMode::replace &&
           ShellSettings::onboardingCompleted.get(*UserDefaults::standard());
}

void SystemDockController::start() {
    // The desktop has no macOS Dock: nothing to hide, watch or arm a net for.
    if (!DockModes::besideMacDock())
        return;
    apply();
    dockProcess = dockProcessID();
    std::weak_ptr<SystemDockController*> weak = self;
    dockWatch = workspace().runningApplications.observeDidChange([weak](const auto&) {
        MainQueue::shared().post([weak] {
            if (auto controller = weak.lock())
                (*controller)->dockMayHaveRestarted();
        });
    });
    powerOffObserver = workspace().notificationCenter.observe(
        WorkspaceNotification::willPowerOff,
        [weak](const Notification&) {
            if (auto controller = weak.lock())
                (*controller)->loggingOutSince = MainQueue::shared().now();
        },
        NotificationCenter::Delivery::mainQueue);
}

void SystemDockController::apply() {
    if (isApplying || isQuitting || !DockModes::besideMacDock())
        return;
    if (shouldHide()) {
        hide();
        return;
    }
    staysReason.reset();
    if (!restoreFailed)
        restore();
}

namespace {

// Adds to the backup the keys it lacks, as the Dock has them now (or unset),
// and answers which those were.
std::vector<std::string> backUpMissingKeys(PreferencesDomains& domains, PlistValue::Dictionary& saved,
                                           const PlistValue::Dictionary& hidden) {
    constexpr const char* domain = SystemDockController::domain;
    constexpr const char* unsetMarker = SystemDockController::unsetMarker;
    std::vector<std::string> missing;
    for (const char* key : SystemDockController::backedUpKeys) {
        if (!saved.contains(key))
            missing.push_back(key);
    }
    if (!missing.empty()) {
        domains.synchronize(domain);
        for (const auto& key : missing) {
            auto current = domains.copyValue(domain, key);
            // A value that hides the Dock is never the user's to restore: it can
            // only be ours, left from a run whose backup is gone. The Dock's own
            // default stands in for it. The edge is the exception: ours follows
            // the dock's, which is often the user's own, and never hides anything.
            const bool ours =
                current && key != "orientation" && SystemDockController::sameObject(current, hidden.at(key));
            saved[key] = current && !ours ? *current : PlistValue(unsetMarker);
        }
    }
    return missing;
}

} // namespace

void SystemDockController::hide() {
    isApplying = true;
    auto& domains = PreferencesDomains::shared();
    const auto hidden = hiddenValues();

    const auto earlier = backup();
    auto saved = earlier.value_or(PlistValue::Dictionary{});
    const std::vector<std::string> missing = backUpMissingKeys(domains, saved, hidden);
    // The Dock hides only with a way back that works without us. The backup
    // is kept only then too: a refusal writes no setting, so the next change
    // of the settings does not come back here for nothing.
    Status armed;
    if (!missing.empty() || !safetyNet().isArmed())
        armed = safetyNet().arm(saved, unsetMarker, domain);
    if (!armed || !safetyNet().isArmed()) {
        const std::string why = armed ? std::string("its restore watcher isn't running") : armed.error().message;
        staysReason = "The macOS Dock stays: Harbex can't keep a way to put it back without it (" + why + ").";
        controllerLog().fault("Left the macOS Dock as it is: " + why);
        // The net logs a file it couldn't remove; nothing more to do while the
        // Dock stays as it is.
        (void)safetyNet().disarm();
        isApplying = false;
        // Hidden by an earlier run, it comes back now rather than stay hidden
        // without a net.
        if (earlier)
            restore();
        return;
    }
    staysReason.reset();
    if (!missing.empty())
        DockSettings::systemDockBackup.set(*UserDefaults::standard(), saved);

    if (!blocksSuddenTermination) {
        blocksSuddenTermination = true;
        ProcessTermination::shared().disableSuddenTermination();
        ProcessTermination::shared().disableAutomaticTermination(terminationReason);
    }
    restoreFailed = false;

    putHiddenValuesInPlace(hidden);
    isApplying = false;
}

// Writes the values that hide the Dock and restarts it, unless they are there already.
void SystemDockController::putHiddenValuesInPlace(const PlistValue::Dictionary& hidden) {
    auto& domains = PreferencesDomains::shared();
    domains.synchronize(domain);
    bool inPlace = true;
    for (const auto& [key, value] : hidden) {
        if (!sameObject(domains.copyValue(domain, key), value)) {
            inPlace = false;
            break;
        }
    }
    if (!inPlace) {
        for (const auto& [key, value] : hidden)
            domains.setValue(domain, key, value);
        domains.synchronize(domain);
        run("/usr/bin/killall", {"Dock"}, toolTimeout);
        controllerLog().notice("Hid the macOS Dock");
    }
}

void SystemDockController::restore() {
    if (isApplying)
        return;
    auto saved = backup();
    if (!saved)
        return;
    isApplying = true;
    auto& domains = PreferencesDomains::shared();
    for (const char* key : backedUpKeys) {
        if (auto it = saved->find(key); it != saved->end())
            domains.setValue(domain, key, originalValue(it->second));
    }
    domains.synchronize(domain);
    run("/usr/bin/killall", {"Dock"}, toolTimeout);

    // The Dock is read back twice, and only then is the backup let go: a backup
    // dropped before every check passed would leave a later hide nothing but
    // our own values to save.
    for (int reading = 0; reading < 2; ++reading) {
        auto stored = storedPreferences(domain);
        if (!stored || !matches(*stored, *saved)) {
            restoreUnverified(reading == 0 ? "the Dock's settings didn't read back as the saved originals"
                                           : "the backup was still there, or the Dock was hidden again");
            isApplying = false;
            return;
        }
    }

    auto defaults = UserDefaults::standard();
    DockSettings::systemDockBackup.remove(*defaults);
    auto ownDomain = storedPreferences(UserDefaults::applicationDomain);
    if (DockSettings::systemDockBackup.object(*defaults) || !ownDomain ||
        ownDomain->contains(DockSettings::systemDockBackup.key())) {
        restoreUnverified("the backup was still there, or the Dock was hidden again");
        isApplying = false;
        return;
    }

    const Status disarmed = safetyNet().disarm();
    allowTermination();
    restoreFailed = false;
    if (disarmed)
        controllerLog().notice("Restored the macOS Dock and disarmed the safety net");
    else
        controllerLog().error("Restored the macOS Dock; part of the safety net stays: " + disarmed.error().message);
    isApplying = false;
}

void SystemDockController::allowTermination() {
    if (!blocksSuddenTermination)
        return;
    blocksSuddenTermination = false;
    ProcessTermination::shared().enableSuddenTermination();
    ProcessTermination::shared().enableAutomaticTermination(terminationReason);
}

void SystemDockController::restoreForQuit() {
    isQuitting = true;
    if (!DockModes::besideMacDock())
        return;
    const bool loggingOut = loggingOutSince && MainQueue::shared().now() - *loggingOutSince < logOutWindow;
    if (loggingOut && shouldHide() && backup() && MainAppLoginItem::isEnabled() && safetyNet().keepForLogin()) {
        controllerLog().notice("Logging out: left the macOS Dock hidden for Harbex at login");
        return;
    }
    restore();
}

void SystemDockController::restoreUnverified(const std::string& reason) {
    controllerLog().fault("Couldn't verify the Dock restore (" + reason + "); leaving the safety net armed");
    restoreFailed = true;
}

std::optional<PlistValue> SystemDockController::userValue(const std::string& key) {
    PreferencesDomains::shared().synchronize(domain);
    if (auto saved = backup()) {
        if (auto it = saved->find(key); it != saved->end())
            return originalValue(it->second);
    }
    return PreferencesDomains::shared().copyValue(domain, key);
}

void SystemDockController::dockMayHaveRestarted() {
    const auto current = dockProcessID();
    if (!current) {
        dockProcess.reset();
        return;
    }
    if (dockProcess == current)
        return;
    dockProcess = current;
    std::weak_ptr<SystemDockController*> weak = self;
    MainQueue::shared().postAfter(restartSettleDelay, [weak] {
        if (auto controller = weak.lock())
            (*controller)->apply();
    });
}

std::optional<pid_t> SystemDockController::dockProcessID() const {
    auto docks = workspace().runningApplicationsWithIdentifier("com.apple.dock");
    if (docks.empty())
        return std::nullopt;
    return docks.front()->processIdentifier();
}

std::optional<int> SystemDockController::run(const std::string& tool, const std::vector<std::string>& arguments,
                                             double timeout) {
    auto result = SystemTools::shared().run(tool, {.arguments = arguments, .timeoutSeconds = timeout});
    if (result.status < 0 || result.timedOut)
        return std::nullopt;
    return result.status;
}

std::optional<PlistValue::Dictionary> SystemDockController::storedPreferences(const std::string& domainName) {
    // A private folder and a file made by us alone, so nobody can put a file of
    // theirs where we read the Dock's settings from.
    auto folder = privateTemporaryFolder();
    if (!folder)
        return std::nullopt;
    const std::string file = *folder + "/Harbex-" + UUID::random().uuidString() + ".plist";
    std::optional<PlistValue::Dictionary> result;
    if (const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); descriptor >= 0) {
        ::close(descriptor);
        if (run("/usr/bin/defaults", {"export", domainName, file}, toolTimeout) == 0) {
            if (auto plist = readPropertyListFile(file); plist && plist->isDictionary())
                result = *plist->asDictionary();
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(*folder, ignored);
    return result;
}

bool SystemDockController::matches(const PlistValue::Dictionary& stored, const PlistValue::Dictionary& saved) {
    for (const char* key : backedUpKeys) {
        auto it = saved.find(key);
        if (it == saved.end())
            continue;
        auto storedValue = stored.find(key);
        const std::optional<PlistValue> current =
            storedValue == stored.end() ? std::nullopt : std::optional(storedValue->second);
        if (!sameObject(current, originalValue(it->second)))
            return false;
    }
    return true;
}

} // namespace harbex
