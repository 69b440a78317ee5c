#pragma once

#include "Foundation/Expected.h"

#include <functional>
#include <optional>
#include <string>

namespace harbex {

// What the application shell's updates, reset, uninstall and clean install
// need from the rest of the application, installed once by the composition
// root when it starts. This layer gives what it can do itself (the Keychain,
// the Trash, the safety net's files, the export) as AppShellDefaults, and
// stands in with those alone until the root installs its own.
class AppShellServices {
public:
    // Brings the application to the front.
    virtual void activateApplication() = 0;
    // Quits the application; its shut-down runs. False where this shell can't
    // quit: nothing happens, and a clean-up skips its "Quit" step.
    virtual bool terminate() = 0;

    // The macOS Dock gets its own settings back (the Dock controller's restore
    // for quitting), its own app list back from the mirror's backup, and
    // bouncing back. None where this shell has no macOS Dock to give back to:
    // nothing happens, and a clean-up skips the step.
    virtual std::optional<Status> restoreMacDockForQuit() = 0;
    virtual std::optional<Status> restoreMacDockBackup() = 0;
    virtual std::optional<Status> setDockBouncingSuppressed(bool suppressed) = 0;

    // The safety net that restores the macOS Dock without us: whether its
    // marker says the Dock is still hidden, disarming it, and its folder (the
    // application's data folder).
    virtual bool safetyNetMarkerExists() = 0;
    virtual Status disarmSafetyNet() = 0;
    virtual std::string safetyNetFolder() = 0;

    // Ends this computer's feedback conversations and forgets its identity,
    // then runs the continuation, whatever happened.
    virtual void forgetFeedback(std::function<void()> then) = 0;
    // Stops and removes the background AI-usage helper.
    virtual Status uninstallAIUsageHelper() = 0;
    // The settings file with every category, as the text to save.
    virtual Expected<std::string> exportSettings() = 0;
    // Opens the setup assistant.
    virtual void showSetupAssistant() = 0;
    // Moves a bundle to the user's Trash.
    virtual Status moveToTrash(const std::string& path) = 0;

    // The services in use: this layer's own until the application installs its own.
    static AppShellServices& current();
    // Puts `services` in use; they stay in use until another set is installed,
    // and must outlive that.
    static void install(AppShellServices& services);
    // What this layer gives by itself: AppShellDefaults, and no macOS Dock,
    // no quitting, no AI-usage helper, no setup assistant and nothing to bring
    // to the front.
    static AppShellServices& defaults();

protected:
    ~AppShellServices() = default;
};

// This layer's own set: AppShellDefaults, and no macOS Dock, no quitting, no
// AI-usage helper, no setup assistant and nothing to bring to the front. A
// shell that can do more overrides what it can.
class AppShellLayerServices : public AppShellServices {
public:
    void activateApplication() override {}
    bool terminate() override { return false; }
    std::optional<Status> restoreMacDockForQuit() override { return std::nullopt; }
    std::optional<Status> restoreMacDockBackup() override { return std::nullopt; }
    std::optional<Status> setDockBouncingSuppressed(bool) override { return std::nullopt; }
    bool safetyNetMarkerExists() override;
    Status disarmSafetyNet() override;
    std::string safetyNetFolder() override;
    void forgetFeedback(std::function<void()> then) override;
    Status uninstallAIUsageHelper() override { return {}; }
    Expected<std::string> exportSettings() override;
    void showSetupAssistant() override {}
    Status moveToTrash(const std::string& path) override;

protected:
    ~AppShellLayerServices() = default;
};

// What the shell's layer does by itself, for the services that take it as it is.
namespace AppShellDefaults {
bool safetyNetMarkerExists();
// Each file goes on its own; the first failure is the one reported.
Status disarmSafetyNet();
std::string safetyNetFolder();
// The identity is only forgotten here: closing the conversations at the
// feedback service is its client's part.
void forgetFeedback(std::function<void()> then);
// The stored settings as they are.
Expected<std::string> exportSettings();
Status moveToTrash(const std::string& path);
} // namespace AppShellDefaults

// The safety net's files, where the macOS Dock's restore keeps them.
namespace DockSafetyNetFiles {
std::string folder();      // ~/Library/Application Support/Harbex
std::string marker();      // <folder>/dock-hidden
std::string script();      // <folder>/restore-dock.sh
std::string launchAgent(); // ~/Library/LaunchAgents/<identifier>.restore-dock.plist
} // namespace DockSafetyNetFiles

// This Mac's anonymous feedback identity in the Keychain.
namespace FeedbackKeychainItem {
inline constexpr const char* service = "QZ.Harbex.feedback-replies";
inline constexpr const char* account = "anonymous-installation";
} // namespace FeedbackKeychainItem

} // namespace harbex
