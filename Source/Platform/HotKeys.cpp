#include "Platform/HotKeys.h"

#include <algorithm>
#include <memory>

namespace harbex {

namespace {

std::unique_ptr<HotKeys>& sharedSlot() {
    static std::unique_ptr<HotKeys> slot = std::make_unique<HotKeys>();
    return slot;
}

} // namespace

HotKeys& HotKeys::shared() { return *sharedSlot(); }

void HotKeys::resetShared() { sharedSlot() = std::make_unique<HotKeys>(); }

void HotKeys::installHandler(Handler newHandler) { handler = std::move(newHandler); }

std::optional<HotKeys::Reference> HotKeys::registerHotKey(const HotKey& key) {
    const auto combination = std::make_pair(key.keyCode, key.modifiers);
    if (heldElsewhere.contains(combination))
        return std::nullopt;
    for (const auto& [reference, existing] : keys) {
        if (existing.keyCode == key.keyCode && existing.modifiers == key.modifiers)
            return std::nullopt;
    }
    const Reference reference = nextReference++;
    keys[reference] = key;
    return reference;
}

void HotKeys::unregisterHotKey(Reference reference) { keys.erase(reference); }

std::vector<HotKeys::HotKey> HotKeys::registered() const {
    std::vector<HotKey> list;
    for (const auto& [reference, key] : keys)
        list.push_back(key);
    return list;
}

void HotKeys::holdByAnotherApplication(std::uint32_t keyCode, std::uint32_t modifiers) {
    heldElsewhere.insert({keyCode, modifiers});
}

bool HotKeys::press(std::uint32_t keyCode, std::uint32_t modifiers) {
    for (const auto& [reference, key] : keys) {
        if (key.keyCode != keyCode || key.modifiers != modifiers)
            continue;
        if (handler)
            handler(key.signature, key.id);
        return true;
    }
    return false;
}

} // namespace harbex
