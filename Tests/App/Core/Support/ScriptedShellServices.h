/*
 * Lets a test replace single operations of the shell's services with its own callables. A test
 * assigns members of the public hooks struct; each override looks at its own hook at the moment of
 * the call, runs it if it holds a callable, and otherwise passes the call on to the one
 * AppShellServices::defaults() object. Hooks can therefore be set, swapped or emptied between
 * calls, and the next call follows the change.
 */
#pragma once

#include "App/Core/AppShellServices.h"

#include <functional>
#include <string>

namespace harbex::testing {

// The shell's services as a test sets them: each hook set stands in for its
// service, and one left empty does what the shell's layer does by itself
// (AppShellServices::defaults(): a step it has no service for is skipped).
class ScriptedShellServices final : public AppShellServices {
public:
    struct Hooks {
        std::function<void()> activateApplication;
        std::function<void()> terminate;
        // Returns a plain Status although the override returns an optional one, so a set hook
        // always yields a value. To get whatever the default layer answers, including an empty
        // optional, leave the hook unset.
        std::function<Status()> restoreMacDockForQuit;
        std::function<Status()> restoreMacDockBackup;
        std::function<Status(bool suppressed)> setDockBouncingSuppressed;
        std::function<bool()> safetyNetMarkerExists;
        std::function<Status()> disarmSafetyNet;
        std::function<std::string()> safetyNetFolder;
        // The hook receives the continuation and decides when, or whether, it runs; the override
        // does not call it afterwards.
        std::function<void(std::function<void()>)> forgetFeedback;
        std::function<Status()> uninstallAIUsageHelper;
        std::function<Expected<std::string>()> exportSettings;
        std::function<void()> showSetupAssistant;
        std::function<Status(const std::string& path)> moveToTrash;
    };
    Hooks hooks;

    void activateApplication() override {
        hooks.activateApplication ? hooks.activateApplication() : layer().activateApplication();
    }
    bool terminate() override {
        // The hook returns nothing, so the override reports true for it. The default layer's own
        // answer is returned only while the hook is empty.
        if (!hooks.terminate)
            return layer().terminate();
        hooks.terminate();
        return true;
    }
    std::optional<Status> restoreMacDockForQuit() override {
        return hooks.restoreMacDockForQuit ? hooks.restoreMacDockForQuit() : layer().restoreMacDockForQuit();
    }
    std::optional<Status> restoreMacDockBackup() override {
        return hooks.restoreMacDockBackup ? hooks.restoreMacDockBackup() : layer().restoreMacDockBackup();
    }
    std::optional<Status> setDockBouncingSuppressed(bool suppressed) override {
        return hooks.setDockBouncingSuppressed ? hooks.setDockBouncingSuppressed(suppressed)
                                               : layer().setDockBouncingSuppressed(suppressed);
    }
    bool safetyNetMarkerExists() override {
        return hooks.safetyNetMarkerExists ? hooks.safetyNetMarkerExists() : layer().safetyNetMarkerExists();
    }
    Status disarmSafetyNet() override {
        return hooks.disarmSafetyNet ? hooks.disarmSafetyNet() : layer().disarmSafetyNet();
    }
    std::string safetyNetFolder() override {
        return hooks.safetyNetFolder ? hooks.safetyNetFolder() : layer().safetyNetFolder();
    }
    void forgetFeedback(std::function<void()> then) override {
        // Only one arm of the conditional is evaluated, so the continuation is moved from once
        // even though both arms name it.
        hooks.forgetFeedback ? hooks.forgetFeedback(std::move(then)) : layer().forgetFeedback(std::move(then));
    }
    Status uninstallAIUsageHelper() override {
        return hooks.uninstallAIUsageHelper ? hooks.uninstallAIUsageHelper() : layer().uninstallAIUsageHelper();
    }
    Expected<std::string> exportSettings() override {
        return hooks.exportSettings ? hooks.exportSettings() : layer().exportSettings();
    }
    void showSetupAssistant() override {
        hooks.showSetupAssistant ? hooks.showSetupAssistant() : layer().showSetupAssistant();
    }
    Status moveToTrash(const std::string& path) override {
        return hooks.moveToTrash ? hooks.moveToTrash(path) : layer().moveToTrash(path);
    }

private:
    static AppShellServices& layer() { return AppShellServices::defaults(); }
};

} // namespace harbex::testing
