/*
 * Connects HotKeys to key grabs on the X server. The installed system translates a Mac key code
 * and modifiers into an X key symbol and mask, asks for the grab, and keeps each granted pair in a
 * map. A grabbed key comes back through the single onGrabbedKey callback, is looked up in that map
 * and is pressed as the Mac combination it was registered as.
 */
#include "App/Dock/DesktopHotKeys.h"

#include "UI/Qt/X11Desktop.h"

#include <map>
#include <memory>
#include <utility>

namespace harbex {

namespace {

class X11Keys final : public HotKeys::System {
public:
    explicit X11Keys(HotKeys& keys) : keys(keys) {
        ui::x11::onGrabbedKey() = [this](std::uint32_t symbol, std::uint16_t mask) {
            const auto it = grabbed.find({symbol, mask});
            if (it != grabbed.end())
                this->keys.press(it->second.keyCode, it->second.modifiers);
        };
    }
    // The callback captures this object, so it is cleared before the map it searches goes away.
    ~X11Keys() override { ui::x11::onGrabbedKey() = nullptr; }

    bool grab(const HotKeys::HotKey& key) override {
        const auto symbol = DesktopHotKeys::keysym(key.keyCode);
        if (!symbol)
            return false;
        const std::uint16_t mask = DesktopHotKeys::modifierMask(key.modifiers);
        if (ui::x11::grabKey(*symbol, mask) != ui::x11::KeyGrab::grabbed)
            return false;
        // Recorded only after the grab succeeds, so a refused combination is neither pressed nor
        // ungrabbed later.
        grabbed[{*symbol, mask}] = key;
        return true;
    }

    void release(const HotKeys::HotKey& key) override {
        const auto symbol = DesktopHotKeys::keysym(key.keyCode);
        if (!symbol)
            return;
        const std::uint16_t mask = DesktopHotKeys::modifierMask(key.modifiers);
        // Releasing twice, or after a refused grab, finds no entry and leaves the X server alone.
        if (grabbed.erase({*symbol, mask}) > 0)
            ui::x11::ungrabKey(*symbol, mask);
    }

private:
    HotKeys& keys;
    std::map<std::pair<std::uint32_t, std::uint16_t>, HotKeys::HotKey> grabbed;
};

} // namespace

std::optional<std::uint32_t> DesktopHotKeys::keysym(std::uint32_t keyCode) {
    if (const auto character = HotKeys::keyCharacter(keyCode))
        return std::uint32_t(*character); // X's key symbols of these are their ASCII codes
    return std::nullopt;
}

std::uint16_t DesktopHotKeys::modifierMask(std::uint32_t modifiers) {
    // Shift with Command gives 1 | 64 = 65; modifier bits other than these four are dropped.
    std::uint16_t mask = 0;
    if (modifiers & HotKeys::shiftKey)
        mask |= 1;
    if (modifiers & HotKeys::controlKey)
        mask |= 4;
    if (modifiers & HotKeys::optionKey)
        mask |= 8;
    if (modifiers & HotKeys::commandKey)
        mask |= 64;
    return mask;
}

bool DesktopHotKeys::install(HotKeys& keys) {
    if (!ui::x11::watchDesktop())
        return false;
    // One X server, one set of grabs: a second call keeps the first.
    static HotKeys* installedOn = nullptr;
    if (installedOn == &keys)
        return true;
    installedOn = &keys;
    keys.useSystem(std::make_unique<X11Keys>(keys));
    return true;
}

} // namespace harbex
