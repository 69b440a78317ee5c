#pragma once

#include "Dock/Core/DockSettings.h"
#include "Platform/HotKeys.h"

#include <functional>
#include <memory>
#include <vector>

namespace harbex {

// Control-Option-1 … 9 switch to the first … ninth profile. The application
// keeps one, built with its switch-by-number, and registers or removes the
// keys as "profileHotKeys" says. Main thread only.
class ProfileHotKeys {
public:
    static constexpr std::uint32_t modifiers = HotKeys::controlKey | HotKeys::optionKey; // 6144
    // The Mac's virtual key codes of the digit keys 1 … 9 of the main keyboard.
    static constexpr std::uint32_t keyCodes[9] = {18, 19, 20, 21, 23, 22, 26, 28, 25};

    // `onPress` receives the number of every press, on a later turn of the main queue.
    explicit ProfileHotKeys(HotKeys& hotKeys = HotKeys::shared(), std::function<void(int)> onPress = {})
        : hotKeys(hotKeys), onPress(std::make_shared<std::function<void(int)>>(std::move(onPress))) {}
    ~ProfileHotKeys() { unregister(); }
    ProfileHotKeys(const ProfileHotKeys&) = delete;
    ProfileHotKeys& operator=(const ProfileHotKeys&) = delete;

    // Installs the press handler and registers the nine keys; a combination
    // another application holds is left out. Nothing while any key is registered.
    void registerKeys();
    void unregister();
    std::size_t registeredCount() const { return references.size(); }

private:
    HotKeys& hotKeys;
    // Shared with the press handler, which outlives this object on the hot keys
    // and must not call into it once it is gone.
    std::shared_ptr<std::function<void(int)>> onPress;
    std::vector<HotKeys::Reference> references;
};

} // namespace harbex
