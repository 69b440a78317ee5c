#include "Dock/Profiles/ProfileHotKeys.h"

#include "Dock/Profiles/ProfileShortcuts.h"
#include "Foundation/MainQueue.h"

namespace harbex {

std::function<void(int)>& ProfileHotKeys::handler() {
    static std::function<void(int)> shared;
    return shared;
}

void ProfileHotKeys::registerKeys() {
    if (!references.empty())
        return;
    if (!hotKeys.hasHandler()) {
        hotKeys.installHandler([](std::uint32_t signature, std::uint32_t id) {
            // Another application's key may reach the same handler: only ours count.
            const auto number = ProfileShortcuts::hotKeyNumber(signature, id);
            if (!number)
                return;
            // The press is answered first; the switch runs on a later turn.
            MainQueue::shared().post([number = *number] {
                if (handler())
                    handler()(number);
            });
        });
    }
    for (std::uint32_t id = 1; id <= 9; ++id) {
        const HotKeys::HotKey key{keyCodes[id - 1], modifiers, ProfileShortcuts::signature, id};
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
