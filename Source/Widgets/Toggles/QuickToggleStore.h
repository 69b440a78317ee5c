#pragma once

#include "Foundation/Date.h"
#include "Foundation/MainQueue.h"
#include "Foundation/Published.h"
#include "Widgets/Toggles/QuickToggle.h"
#include "Widgets/Toggles/QuickToggleSystem.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace harbex {

class PreferencesDomains;

// The quick toggles' one model: reads the six switches, flips them, holds the
// keep-awake assertion and publishes the states, the switches that cannot be
// used, the keep-awake end and the last problem. Polls every 2 s while a view
// watches. Main thread only.
class QuickToggleStore {
public:
    static constexpr double pollInterval = 2.0;  // seconds
    static constexpr double settleRefresh = 1.2; // seconds after a switch, for changes the system applies late
    static constexpr const char* desktopIconsDomain = "com.apple.WindowManager";
    static constexpr const char* desktopIconsKey = "StandardHideDesktopIcons";
    static constexpr const char* assertionName = "Harbex Quick Toggles: Keep Awake";

    QuickToggleStore(std::shared_ptr<QuickToggleSystem> system, PreferencesDomains& preferences);
    ~QuickToggleStore();

    // The one store: the one the application installed (the desktop's), else
    // one on the simulated machine (tests, the demo world).
    static QuickToggleStore& shared();
    static void install(std::unique_ptr<QuickToggleStore> store);
    static void resetSharedForTesting(std::unique_ptr<QuickToggleStore> store = nullptr);

    Published<std::map<QuickToggle, bool>> states;
    Published<std::set<QuickToggle>> unavailable;
    Published<std::optional<Date>> awakeUntil;
    Published<std::optional<std::string>> problem;

    bool isOn(QuickToggle toggle) const;
    void refresh();
    void set(QuickToggle toggle, bool on);
    // None ends keep-awake; infinity keeps the machine awake until turned off.
    void setKeepAwake(std::optional<double> seconds);
    // The system's theme changed (the distributed notification's handler).
    void themeChanged() { refresh(); }

    void startWatching();
    void stopWatching();
    int watcherCount() const { return watchers; }
    // Whether the application may use Bluetooth at all: the unavailable text differs.
    bool bluetoothAllowed() const { return system->bluetoothAllowed(); }
    bool isPolling() const { return refreshTimer.isValid(); }
    std::size_t refreshCount() const { return refreshes; }

private:
    std::shared_ptr<QuickToggleSystem> system;
    PreferencesDomains& preferences;
    std::optional<std::uint32_t> awakeAssertion;
    TaskHandle awakeTimer;
    Timer refreshTimer;
    int watchers = 0;
    std::size_t refreshes = 0;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace harbex
