#include "Dock/Profiles/ProfileHotKeys.h"

#include "Dock/Profiles/ProfileShortcuts.h"
#include "Foundation/MainQueue.h"

#include <string>

namespace harbex {

void ProfileHotKeys::registerKeys() {
    if (!references.empty())
        return;
    hotKeys.installHandler([pressed = std::weak_ptr(onPress)](std::uint32_t signature, std::uint32_t id) {
        // Another application's key may reach the same handler: only ours count.
        const auto number = ProfileShortcuts::hotKeyNumber(signature, id);
        if (!number)
            return;
        // The press is answered first; the switch runs on a later turn.
        MainQueue::shared().post([pressed, number = *number] {
            if (const auto handler = pressed.lock(); handler && *handler)
                (*handler)(number);
        });
    });
    for (std::uint32_t id = 1; id <= 9; ++id) {
        // The description is what a desktop that lists its global shortcuts shows.
        const HotKeys::HotKey key{keyCodes[id - 1], modifiers, ProfileShortcuts::signature, id,
                                  "Switch to profile " + std::to_string(id)};
        if (auto reference = hotKeys.registerHotKey(key))
            references.push_back(*reference);
    }
}

void ProfileHotKeys::unregister() {
    for (auto reference : references)
        hotKeys.unregisterHotKey(reference);
    references.clear();
}

} // namespace harbex
