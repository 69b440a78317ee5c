#pragma once

#include "Foundation/SerialQueue.h"
#include "Foundation/Subscription.h"
#include "Widgets/Toggles/QuickToggleSystem.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace harbex {

class DesktopBus;

// Where a Linux desktop keeps the switches.
struct DesktopToggleTools {
    DesktopBus* session = nullptr; // the settings portal, the idle inhibitor
    DesktopBus* system = nullptr;  // NetworkManager, BlueZ
    std::string rfkillFolder = "/sys/class/rfkill";
    std::string rfkillDevice = "/dev/rfkill";
    // Asks before Bluetooth goes off; none: it goes off without asking.
    std::function<bool()> confirmBluetoothOff;

    static DesktopToggleTools live();
};

// The quick toggles on a Linux desktop:
//  - dark mode: the settings portal's "color-scheme", switched through the
//    desktop's own setting ("gsettings", org.gnome.desktop.interface);
//  - mute: the default output of PipeWire ("wpctl") or PulseAudio ("pactl");
//  - keep awake: an idle inhibitor on the session bus (the screen saver's, else
//    the session manager's);
//  - Wi-Fi and Bluetooth: NetworkManager and BlueZ, else the kernel's radio
//    switches (rfkill);
//  - the desktop's icons: Xfce's desktop style ("xfconf-query": none, or its
//    file icons), GNOME's desktop-icons extension ("gnome-extensions").
// A switch the desktop does not offer reads as unavailable. Everything that
// waits (the buses, the tools) runs on a queue of its own; the store reads the
// last sample, and hears when it changes.
class DesktopQuickToggleSystem final : public QuickToggleSystem {
public:
    static std::shared_ptr<DesktopQuickToggleSystem> make(DesktopToggleTools tools);
    explicit DesktopQuickToggleSystem(DesktopToggleTools tools);
    ~DesktopQuickToggleSystem() override;

    bool darkModeAvailable() override;
    bool keepAwakeAvailable() override;
    void sample() override;
    void setObserver(std::function<void(std::optional<std::string>)> observer) override;

    bool isDark() override;
    void setDark(bool dark, std::function<void(std::optional<std::string>)> completion) override;
    std::optional<bool> isMuted() override;
    bool setMuted(bool muted) override;
    std::optional<bool> wifiPower() override;
    std::optional<std::string> setWifiPower(bool on) override;
    bool bluetoothAllowed() override { return true; }
    std::optional<bool> bluetoothPower() override;
    bool setBluetoothPower(bool on) override;
    bool confirmBluetoothOff() override;
    std::optional<std::uint32_t> createAwakeAssertion(const std::string& name) override;
    void releaseAwakeAssertion(std::uint32_t assertion) override;
    bool hasDesktopIconsSwitch() override { return true; }
    std::optional<bool> desktopIconsHidden() override { return last.iconsHidden; }
    void setDesktopIconsHidden(bool hidden, std::function<void(std::optional<std::string>)> completion) override;

    // Returns once the queued reads and switches are done (tests).
    void waitForWork() {
        queue.sync([] {});
    }

    // What the machine said at the last sample.
    struct Snapshot {
        std::optional<bool> dark;
        bool darkWritable = false;
        std::optional<bool> muted;
        std::string muteTool; // "wpctl", "pactl" or none
        std::optional<bool> wifi;
        bool wifiThroughNetworkManager = false;
        std::optional<bool> bluetooth;
        std::string adapter;   // BlueZ's adapter object, none: the radio switch
        std::string inhibitor; // the inhibitor's bus name, none without one
        std::optional<bool> iconsHidden;
        std::string iconsSwitch; // "xfdesktop", or the GNOME extension's id; none without one
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot snapshot() const;

private:
    Snapshot read();
    void publish(Snapshot next, std::optional<std::string> problem = std::nullopt);
    void report(std::optional<std::string> problem);

    DesktopToggleTools tools;
    Snapshot last;
    bool sampled = false;
    bool sampling = false;
    std::function<void(std::optional<std::string>)> observer;
    std::map<std::uint32_t, std::uint32_t> cookies;    // our assertion → the inhibitor's cookie (0 while asked)
    std::map<std::uint32_t, std::string> cookieOwners; // our assertion → the inhibitor that holds it
    std::uint32_t nextAssertion = 1;
    std::vector<Subscription> signals;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    SerialQueue queue{"Harbex.quickToggles"};
};

} // namespace harbex
