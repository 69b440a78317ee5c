/*
 * Moves the strip's order and its enabled kinds between memory and two settings keys. load() turns
 * the stored lists into the published values, and both the constructor and the settings observers
 * go through it. setEnabled() works the other way: it changes the set in memory, then save()
 * writes both lists and loads them back.
 */
#include "Widgets/MenuBar/MenuBarWidgetStore.h"

#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"

#include <algorithm>

namespace harbex {
namespace {

// A missing key gives an empty list, and a raw value that maps to no kind is skipped. Duplicates
// stay in; load() removes them.
std::vector<MenuBarItemKind> kindsUnder(const UserDefaults& defaults, const SettingKey& key) {
    std::vector<MenuBarItemKind> kinds;
    for (const auto& raw : key.stringArray(defaults).value_or(std::vector<std::string>{}))
        if (auto kind = MenuBarItemKind::fromRawValue(raw))
            kinds.push_back(*kind);
    return kinds;
}

std::unique_ptr<MenuBarWidgetStore>& sharedSlot() {
    static std::unique_ptr<MenuBarWidgetStore> store;
    return store;
}

} // namespace

MenuBarWidgetStore::MenuBarWidgetStore(std::shared_ptr<UserDefaults> defaults) : defaults(std::move(defaults)) {
    load();
    // Our own writes come back here too; load() then finds nothing new to publish.
    for (const SettingKey* key : {&WidgetSettings::menuBarItems, &WidgetSettings::menuBarEnabled})
        observers.push_back(key->observe(*this->defaults, [this] {
            if (!saving)
                load();
        }));
}

MenuBarWidgetStore& MenuBarWidgetStore::shared() {
    auto& slot = sharedSlot();
    if (!slot)
        slot = std::make_unique<MenuBarWidgetStore>(UserDefaults::standard());
    return *slot;
}

// Destroys the store, so references handed out by shared() earlier must not be used afterwards.
// The next shared() builds a new one from the settings.
void MenuBarWidgetStore::resetShared() { sharedSlot().reset(); }

std::vector<MenuBarItemKind> MenuBarWidgetStore::shown() const {
    std::vector<MenuBarItemKind> result;
    for (const auto& kind : order.get())
        if (enabled->count(kind))
            result.push_back(kind);
    return result;
}

void MenuBarWidgetStore::setEnabled(const MenuBarItemKind& kind, bool on) {
    // A call that would change nothing returns here and writes no settings.
    if ((enabled->count(kind) != 0) == on)
        return;
    enabled.modify([&](auto& set) {
        if (on)
            set.insert(kind);
        else
            set.erase(kind);
    });
    save();
}

// The first mention of a kind decides its place. With B, A, B stored and A, B, C in
// alphabetical(), the order becomes B, A, C, so a kind the stored list doesn't know still gets a
// place.
void MenuBarWidgetStore::load() {
    std::vector<MenuBarItemKind> newOrder;
    for (const auto& kind : kindsUnder(*defaults, WidgetSettings::menuBarItems))
        if (std::find(newOrder.begin(), newOrder.end(), kind) == newOrder.end())
            newOrder.push_back(kind);
    for (const auto& kind : MenuBarItemKind::alphabetical())
        if (std::find(newOrder.begin(), newOrder.end(), kind) == newOrder.end())
            newOrder.push_back(kind);
    auto enabledList = kindsUnder(*defaults, WidgetSettings::menuBarEnabled);
    std::set<MenuBarItemKind> newEnabled(enabledList.begin(), enabledList.end());
    if (newOrder != order.get())
        order = std::move(newOrder);
    if (newEnabled != enabled.get())
        enabled = std::move(newEnabled);
}

// The enabled kinds are written in strip order, not set order. An enabled kind that `order` lacked
// would be left out, which load() prevents by completing the order.
void MenuBarWidgetStore::save() {
    PlistValue::Array orderValues;
    PlistValue::Array enabledValues;
    for (const auto& kind : order.get()) {
        orderValues.emplace_back(std::string(kind.rawValue()));
        if (enabled->count(kind))
            enabledValues.emplace_back(std::string(kind.rawValue()));
    }
    // The two keys are written one after the other; a load between them would see
    // the new order with the old enabled set and publish a state nobody chose.
    saving = true;
    WidgetSettings::menuBarItems.set(*defaults, PlistValue(std::move(orderValues)));
    WidgetSettings::menuBarEnabled.set(*defaults, PlistValue(std::move(enabledValues)));
    saving = false;
    // The observers ignored both writes while `saving` was set, so the settled pair is read back
    // once here.
    load();
}

} // namespace harbex
