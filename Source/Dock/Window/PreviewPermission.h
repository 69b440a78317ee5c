#pragma once

#include "Dock/Core/DockSettings.h"
#include "Foundation/Published.h"
#include "Foundation/SerialQueue.h"
#include "Foundation/Subscription.h"
#include "Platform/ScreenCapture.h"

#include <memory>
#include <vector>

namespace harbex {

// Whether window previews can show pictures of other apps' windows: the setting
// "windowPreviews" joined with the Screen Recording permission. Captures report
// their outcome here; probes never prompt. Main thread only.
class PreviewPermission {
public:
    enum class State { disabled, permissionRequired, enabled, changed };

    static constexpr const char* applicationDidBecomeActiveNotification = "NSApplicationDidBecomeActiveNotification";

    static PreviewPermission& shared();
    static void resetShared();

    explicit PreviewPermission(ScreenCapture& capture = ScreenCapture::shared());
    ~PreviewPermission();

    Published<State> state{State::disabled};

    // Brings `state` up to date; the answer arrives later through `state`.
    void recheck();
    // A known outcome of a capture, without probing.
    void record(bool granted);
    // Tests the permission without prompting (off the main thread).
    static bool probe(const ScreenCapture& capture);

    bool wasGranted() const { return granted; }
    bool isChecking() const { return checking; }
    int probeCount() const { return probes; }

private:
    static bool settingIsOn();

    ScreenCapture& capture;
    bool granted = false;
    bool checking = false;
    bool lastEnabled = false;
    int probes = 0;
    std::vector<Subscription> observers;
    std::shared_ptr<PreviewPermission*> self;
    std::unique_ptr<SerialQueue> queue;
};

} // namespace harbex
