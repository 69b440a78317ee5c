#include "App/Dock/DesktopHotKeys.h"

#include "UI/Qt/X11Desktop.h"

#include <map>
#include <memory>
#include <utility>

namespace harbex {

namespace {

// The Mac's virtual key codes of the main keyboard's digits and letters (a US layout's places).
struct KeyName {
    std::uint32_t keyCode;
    char character;
};
constexpr KeyName keyNames[] = {
    {29, '0'}, {18, '1'}, {19, '2'}, {20, '3'}, {21, '4'}, {23, '5'}, {22, '6'}, {26, '7'}, {28, '8'},
    {25, '9'}, {0, 'a'},  {11, 'b'}, {8, 'c'},  {2, 'd'},  {14, 'e'}, {3, 'f'},  {5, 'g'},  {4, 'h'},
    {34, 'i'}, {38, 'j'}, {40, 'k'}, {37, 'l'}, {46, 'm'}, {45, 'n'}, {31, 'o'}, {35, 'p'}, {12, 'q'},
    {15, 'r'}, {1, 's'},  {17, 't'}, {32, 'u'}, {9, 'v'},  {13, 'w'}, {7, 'x'},  {16, 'y'}, {6, 'z'},
};

class X11Keys final : public HotKeys::System {
public:
    explicit X11Keys(HotKeys& keys) : keys(keys) {
        ui::x11::onGrabbedKey() = [this](std::uint32_t symbol, std::uint16_t mask) {
            const auto it = grabbed.find({symbol, mask});
            if (it != grabbed.end())
                this->keys.press(it->second.keyCode, it->second.modifiers);
        };
    }
    ~X11Keys() override { ui::x11::onGrabbedKey() = nullptr; }

    bool grab(const HotKeys::HotKey& key) override {
        const auto symbol = DesktopHotKeys::keysym(key.keyCode);
        if (!symbol)
            return false;
        const std::uint16_t mask = DesktopHotKeys::modifierMask(key.modifiers);
        if (ui::x11::grabKey(*symbol, mask) != ui::x11::KeyGrab::grabbed)
            return false;
        grabbed[{*symbol, mask}] = key;
        return true;
    }

    void release(const HotKeys::HotKey& key) override {
        const auto symbol = DesktopHotKeys::keysym(key.keyCode);
        if (!symbol)
            return;
        const std::uint16_t mask = DesktopHotKeys::modifierMask(key.modifiers);
        if (grabbed.erase({*symbol, mask}) > 0)
            ui::x11::ungrabKey(*symbol, mask);
    }

private:
    HotKeys& keys;
    std::map<std::pair<std::uint32_t, std::uint16_t>, HotKeys::HotKey> grabbed;
};

} // namespace

std::optional<std::uint32_t> DesktopHotKeys::keysym(std::uint32_t keyCode) {
    for (const KeyName& name : keyNames)
        if (name.keyCode == keyCode)
            return std::uint32_t(name.character); // X's key symbols of these are their ASCII codes
    return std::nullopt;
}

std::uint16_t DesktopHotKeys::modifierMask(std::uint32_t modifiers) {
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
