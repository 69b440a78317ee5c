#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace harbex {

// The system switches behind the quick toggles: the desktop's own where it
// offers them (DesktopQuickToggleSystem), the simulated machine below in tests
// and the demo world; the desktop-icons setting is a preferences file.
class QuickToggleSystem {
public:
    virtual ~QuickToggleSystem() = default;

    // Whether the machine offers these switches at all (a desktop may not).
    virtual bool darkModeAvailable() { return true; }
    virtual bool keepAwakeAvailable() { return true; }
    // Reads the machine again where that takes a while; what changed, or a
    // switch that failed after it was asked for, reaches the observer on the
    // main thread (with the problem text, if any).
    virtual void sample() {}
    virtual void setObserver(std::function<void(std::optional<std::string> problem)>) {}

    virtual bool isDark() = 0;
    // The completion gets a problem text or none, on the main thread.
    virtual void setDark(bool dark, std::function<void(std::optional<std::string>)> completion) = 0;

    // None when the output device has no mute control.
    virtual std::optional<bool> isMuted() = 0;
    virtual bool setMuted(bool muted) = 0;

    // None when there is no Wi-Fi interface.
    virtual std::optional<bool> wifiPower() = 0;
    // An error description when the change failed.
    virtual std::optional<std::string> setWifiPower(bool on) = 0;

    virtual bool bluetoothAllowed() = 0;
    // None when the controller's power cannot be read here.
    virtual std::optional<bool> bluetoothPower() = 0;
    // False when the controller cannot be switched here.
    virtual bool setBluetoothPower(bool on) = 0;
    // Asks the user before Bluetooth goes off.
    virtual bool confirmBluetoothOff() = 0;

    // Whether the desktop's own switch for its icons stands behind "Hide
    // Desktop Icons"; otherwise the simulated machine's preferences file does.
    virtual bool hasDesktopIconsSwitch() { return false; }
    // None when no desktop that draws icons offers the switch.
    virtual std::optional<bool> desktopIconsHidden() { return std::nullopt; }
    // The completion gets a problem text or none, on the main thread.
    virtual void setDesktopIconsHidden(bool, std::function<void(std::optional<std::string>)> completion) {
        completion(std::string("The desktop's icons can't be hidden from here."));
    }

    // A power assertion that keeps the display awake; none when refused.
    virtual std::optional<std::uint32_t> createAwakeAssertion(const std::string& name) = 0;
    virtual void releaseAwakeAssertion(std::uint32_t assertion) = 0;
};

// The machine in memory: every switch present and allowed unless a test or the
// world says otherwise.
class SimulatedQuickToggleSystem final : public QuickToggleSystem {
public:
    bool dark = false;
    std::optional<std::string> darkProblem;
    std::optional<bool> muted = false;
    bool muteSettable = true;
    std::optional<bool> wifi = true;
    std::optional<std::string> wifiError;
    bool bluetoothPermission = true;
    std::optional<bool> bluetooth = true;
    bool confirmOff = true;
    int confirmations = 0;
    bool assertionsAllowed = true;
    std::optional<std::uint32_t> heldAssertion;
    int assertionsCreated = 0;

    bool isDark() override { return dark; }
    void setDark(bool on, std::function<void(std::optional<std::string>)> completion) override;
    std::optional<bool> isMuted() override { return muted; }
    bool setMuted(bool on) override;
    std::optional<bool> wifiPower() override { return wifi; }
    std::optional<std::string> setWifiPower(bool on) override;
    bool bluetoothAllowed() override { return bluetoothPermission; }
    std::optional<bool> bluetoothPower() override { return bluetoothPermission ? bluetooth : std::nullopt; }
    bool setBluetoothPower(bool on) override;
    bool confirmBluetoothOff() override;
    std::optional<std::uint32_t> createAwakeAssertion(const std::string& name) override;
    void releaseAwakeAssertion(std::uint32_t assertion) override;
};

} // namespace harbex
