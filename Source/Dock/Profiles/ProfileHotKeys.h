#pragma once

#include "Dock/Core/DockSettings.h"
#include "Platform/HotKeys.h"

#include <functional>
#include <vector>

namespace harbex {

// Control-Option-1 … 9 switch to the first … ninth profile. The panel
// controller keeps one, registers or removes the keys as "profileHotKeys"
// says, and sets `handler` to its switch-by-number. Main thread only.
class ProfileHotKeys {
public:
    static constexpr const char* settingKey = DockSettings::profileHotKeys.name;
    static constexpr std::uint32_t modifiers = HotKeys::controlKey | HotKeys::optionKey; // 6144
    // The Mac's virtual key codes of the digit keys 1 … 9 of the main keyboard.
    static constexpr std::uint32_t keyCodes[9] = {18, 19, 20, 21, 23, 22, 26, 28, 25};

    explicit ProfileHotKeys(HotKeys& hotKeys = HotKeys::shared()) : hotKeys(hotKeys) {}
    ~ProfileHotKeys() { unregister(); }
    ProfileHotKeys(const ProfileHotKeys&) = delete;
    ProfileHotKeys& operator=(const ProfileHotKeys&) = delete;

    // Receives the number of every press, on a later turn of the main queue.
    static std::function<void(int)>& handler();

    // Installs the press handler when needed and registers the nine keys; a
    // combination another application holds is left out. Nothing while any
    // key is registered.
    void registerKeys();
    void unregister();
    std::size_t registeredCount() const { return references.size(); }

private:
    HotKeys& hotKeys;
    std::vector<HotKeys::Reference> references;
};

} // namespace harbex
