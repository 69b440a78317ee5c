/*
 * Joins the user's setting with the outcome of a capture probe in one published state. The
 * constructor, a change of the setting and the application becoming active each lead to recheck,
 * which runs probe on a serial queue and hands the answer to record on the main thread. A
 * capture's own outcome can go straight to record. The flags belong to the main thread; the queued
 * work gets only the capture reference.
 */
#include "Dock/Window/PreviewPermission.h"

#include "Foundation/MainQueue.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/SettingObservers.h"
#include "Foundation/UserDefaults.h"

namespace harbex {

namespace {
std::unique_ptr<PreviewPermission>& sharedPermission() {
    static std::unique_ptr<PreviewPermission> permission;
    return permission;
}
} // namespace

PreviewPermission& PreviewPermission::shared() {
    auto& permission = sharedPermission();
    if (!permission)
        permission = std::make_unique<PreviewPermission>();
    return *permission;
}

void PreviewPermission::resetShared() { sharedPermission().reset(); }

bool PreviewPermission::settingIsOn() { return DockSettings::windowPreviews.get(*UserDefaults::standard()); }

PreviewPermission::PreviewPermission(ScreenCapture& capture)
    : capture(capture), self(std::make_shared<PreviewPermission*>(this)),
      queue(std::make_unique<SerialQueue>("Harbex.previewPermission")) {
    auto& center = NotificationCenter::shared();
    observers.push_back(center.observe(
        applicationDidBecomeActiveNotification, [this](const Notification&) { recheck(); },
        NotificationCenter::Delivery::mainQueue));
    // Turning "windowPreviews" on or off is worth a probe.
    observers.push_back(observeSettingsOnMainQueue(*UserDefaults::standard(), {&DockSettings::windowPreviews}, [this] {
        const bool enabled = settingIsOn();
        // A call that finds the same value as last time starts no probe.
        if (enabled == lastEnabled)
            return;
        lastEnabled = enabled;
        recheck();
    }));
    lastEnabled = settingIsOn();
    recheck();
}

PreviewPermission::~PreviewPermission() {
    observers.clear();
    queue.reset(); // finishes a probe under way; its answer finds the object gone
}

void PreviewPermission::recheck() {
    if (!settingIsOn()) {
        state = State::disabled;
        return;
    }
    // One probe at a time: a call during a probe adds nothing, since record reads the setting anew
    // when the answer comes.
    if (checking)
        return;
    checking = true;
    ++probes;
    std::weak_ptr<PreviewPermission*> weak = self;
    queue->asyncThenMain([&capture = capture] { return probe(capture); },
                         [weak](bool result) {
                             auto permission = weak.lock();
                             if (!permission)
                                 return;
                             (*permission)->checking = false;
                             (*permission)->record(result);
                         });
}

void PreviewPermission::record(bool grantedNow) {
    if (!settingIsOn()) {
        state = State::disabled;
        return;
    }
    if (grantedNow) {
        granted = true;
        state = State::enabled;
        return;
    }
    // A refusal means changed once a grant has been seen, and permissionRequired before that:
    // true, then false gives enabled, then changed.
    state = granted ? State::changed : State::permissionRequired;
}

bool PreviewPermission::probe(const ScreenCapture& capture) {
    // Content is asked for only after preflight passes.
    if (!capture.preflight())
        return false;
    return capture.shareableContent(true).hasValue();
}

} // namespace harbex
