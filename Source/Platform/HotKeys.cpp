/*
 * Keeps the registered hot keys and passes a press on to the installed handler. registerHotKey
 * checks a combination against those held here and elsewhere, asks the System, when one is set, to
 * grab it, and answers with a reference for unregisterHotKey. press finds the key by its code and
 * modifiers. Nothing here takes a lock, so calls on one object must not overlap between threads.
 */
#include "Platform/HotKeys.h"

#include <algorithm>
#include <memory>

namespace harbex {

namespace {

// The Mac's virtual key codes of the main keyboard's digits and letters (a US layout's places).
struct KeyName {
    std::uint32_t keyCode;
    char character;
};
// The codes don't follow the characters' order ('5' is 23, '6' is 22), and 0 is the letter 'a', so
// zero can't stand for "no key".
constexpr KeyName keyNames[] = {
    {29, '0'}, {18, '1'}, {19, '2'}, {20, '3'}, {21, '4'}, {23, '5'}, {22, '6'}, {26, '7'}, {28, '8'},
    {25, '9'}, {0, 'a'},  {11, 'b'}, {8, 'c'},  {2, 'd'},  {14, 'e'}, {3, 'f'},  {5, 'g'},  {4, 'h'},
    {34, 'i'}, {38, 'j'}, {40, 'k'}, {37, 'l'}, {46, 'm'}, {45, 'n'}, {31, 'o'}, {35, 'p'}, {12, 'q'},
    {15, 'r'}, {1, 's'},  {17, 't'}, {32, 'u'}, {9, 'v'},  {13, 'w'}, {7, 'x'},  {16, 'y'}, {6, 'z'},
};

std::unique_ptr<HotKeys>& sharedSlot() {
    static std::unique_ptr<HotKeys> slot = std::make_unique<HotKeys>();
    return slot;
}

} // namespace

// The reference is valid only until resetShared, which destroys the object behind it.
HotKeys& HotKeys::shared() { return *sharedSlot(); }

std::optional<char> HotKeys::keyCharacter(std::uint32_t keyCode) {
    for (const KeyName& name : keyNames)
        if (name.keyCode == keyCode)
            return name.character;
    return std::nullopt;
}

void HotKeys::resetShared() { sharedSlot() = std::make_unique<HotKeys>(); }

void HotKeys::installHandler(Handler newHandler) { handler = std::move(newHandler); }

void HotKeys::useSystem(std::unique_ptr<System> newSystem) {
    // The old system lets go first, so that the new one can grab the same combinations.
    if (system)
        for (const auto& [reference, key] : keys)
            system->release(key);
    system = std::move(newSystem);
    // What was registered before stays registered where it can.
    for (auto it = keys.begin(); it != keys.end();) {
        // A key the new system refuses is dropped, and its reference then finds nothing. With no
        // new system every key stays.
        if (system && !system->grab(it->second))
            it = keys.erase(it);
        else
            ++it;
    }
}

std::optional<HotKeys::Reference> HotKeys::registerHotKey(const HotKey& key) {
    const auto combination = std::make_pair(key.keyCode, key.modifiers);
    if (heldElsewhere.contains(combination))
        return std::nullopt;
    for (const auto& [reference, existing] : keys) {
        if (existing.keyCode == key.keyCode && existing.modifiers == key.modifiers)
            return std::nullopt;
    }
    // Grabbing comes last, so a refusal above leaves nothing to release.
    if (system && !system->grab(key))
        return std::nullopt;
    const Reference reference = nextReference++;
    keys[reference] = key;
    return reference;
}

void HotKeys::unregisterHotKey(Reference reference) {
    // An unknown or already removed reference is ignored.
    const auto it = keys.find(reference);
    if (it == keys.end())
        return;
    if (system)
        system->release(it->second);
    keys.erase(it);
}

std::vector<HotKeys::HotKey> HotKeys::registered() const {
    std::vector<HotKey> list;
    for (const auto& [reference, key] : keys)
        list.push_back(key);
    return list;
}

void HotKeys::holdByAnotherApplication(std::uint32_t keyCode, std::uint32_t modifiers) {
    // Affects later registrations only; a key already registered stays.
    heldElsewhere.insert({keyCode, modifiers});
}

bool HotKeys::press(std::uint32_t keyCode, std::uint32_t modifiers) {
    for (const auto& [reference, key] : keys) {
        if (key.keyCode != keyCode || key.modifiers != modifiers)
            continue;
        if (handler)
            handler(key.signature, key.id);
        // True means the combination is registered, even with no handler set. Registration refuses
        // duplicates, so there is no second match to look for.
        return true;
    }
    return false;
}

} // namespace harbex
