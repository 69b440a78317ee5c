#pragma once

#include "Platform/SoftwareUpdater.h"

#include <functional>
#include <memory>
#include <string>

namespace harbex {

// Formats the versions the update windows show.
class VersionDisplayer {
public:
    virtual ~VersionDisplayer() = default;
    // Sets `installedVersion` to the installed version as shown and answers the
    // offered one; `installedBuild` is the installed bundle version.
    virtual std::string formatUpdateVersion(const UpdateItem& item, std::string& installedVersion,
                                            const std::string& installedBuild) = 0;
};

// The application's answers to the standard windows.
class StandardUserDriverDelegate {
public:
    virtual ~StandardUserDriverDelegate() = default;
    // Whether the application may keep a scheduled update from showing at once.
    virtual bool supportsGentleScheduledUpdateReminders() { return false; }
    // Asked for an update found by a scheduled check (with gentle reminders):
    // whether the standard window shows it now.
    virtual bool shouldHandleShowingScheduledUpdate(const UpdateItem&, bool /*immediateFocus*/) { return true; }
    // Told whether the standard window will show an update.
    virtual void willHandleShowingUpdate(bool /*handleShowingUpdate*/, const UpdateItem&, UpdateUserState) {}
    virtual std::shared_ptr<VersionDisplayer> versionDisplayer() { return nullptr; }
};

// The update framework's standard windows, as alerts through the UI layer's
// alert presenter: an update found, nothing found, a failure, and the
// relaunch into the same build that stands in for an installation here.
class StandardUserDriver : public UpdateUserDriver {
public:
    explicit StandardUserDriver(StandardUserDriverDelegate* delegate) : delegate(delegate) {}

    void showUpdateFound(const UpdateItem& item, UpdateUserState state,
                         std::function<void(UpdateChoice)> reply) override;
    void showUpdateNotFound(const UpdateError& error, std::function<void()> acknowledgement) override;
    void showUpdaterError(const UpdateError& error, std::function<void()> acknowledgement) override;
    void showRelaunchingIntoSameBuild(const UpdateItem& item, std::function<void()> relaunch) override;
    void dismissUpdateInstallation() override;

    // How often the installation windows were dismissed (tests).
    int dismissCount() const { return dismissals; }

    inline static const std::string installButton = "Install Update";
    inline static const std::string laterButton = "Remind Me Later";

protected:
    StandardUserDriverDelegate* delegate;

private:
    int dismissals = 0;
};

} // namespace harbex
