#pragma once

#include "Foundation/Expected.h"

#include <functional>
#include <string>

namespace harbex {

// What the application shell's updates, reset, uninstall and clean install
// need from the rest of the application. The shell's own layer gives what it
// can do itself (the Keychain, the Trash, the safety net's files); the
// composition root adds the rest and installs the whole set once when it
// starts. A hook left empty is a step that is skipped.
struct AppShellServices {
    // Brings the application to the front.
    std::function<void()> activateApplication;
    // Quits the application; its shut-down runs.
    std::function<void()> terminate;

    // The macOS Dock gets its own settings back (the Dock controller's restore
    // for quitting).
    std::function<Status()> restoreMacDockForQuit;
    // The macOS Dock gets its own app list back from the mirror's backup.
    std::function<Status()> restoreMacDockBackup;
    std::function<Status(bool suppressed)> setDockBouncingSuppressed;

    // The safety net that restores the macOS Dock without us: whether its
    // marker says the Dock is still hidden, disarming it, and its folder (the
    // application's data folder).
    std::function<bool()> safetyNetMarkerExists;
    std::function<Status()> disarmSafetyNet;
    std::function<std::string()> safetyNetFolder;

    // Ends this Mac's feedback conversations and forgets its identity, then
    // runs the continuation, whatever happened.
    std::function<void(std::function<void()>)> forgetFeedback;
    // Stops and removes the background AI-usage helper.
    std::function<Status()> uninstallAIUsageHelper;
    // The settings file with every category, as the text to save.
    std::function<Expected<std::string>()> exportSettings;
    // Opens the setup assistant.
    std::function<void()> showSetupAssistant;
    // Moves a bundle to the user's Trash.
    std::function<Status(const std::string& path)> moveToTrash;

    // The services in use: the defaults below until the application installs its own.
    static const AppShellServices& current();
    // Replaces the services in use with a whole set.
    static void install(AppShellServices services);
    // What this layer gives by itself.
    static AppShellServices defaults();
};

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
