#pragma once

#include "Dock/Widgets/WidgetSettings.h"
#include "Foundation/Published.h"
#include "Foundation/Subscription.h"
#include "Widgets/MenuBar/MenuBarItemKind.h"

#include <memory>
#include <set>
#include <vector>

namespace harbex {

class UserDefaults;

// The strip's order and the kinds it shows, kept under "menuBarItems" and
// "menuBarEnabled". Reloads itself when either key is written (or the file is
// read again), publishing only what actually changed. Main thread only.
class MenuBarWidgetStore {
public:
    explicit MenuBarWidgetStore(std::shared_ptr<UserDefaults> defaults);
    static MenuBarWidgetStore& shared();
    static void resetShared();

    // Every kind once: the stored order, then the kinds it lacks alphabetically.
    Published<std::vector<MenuBarItemKind>> order;
    Published<std::set<MenuBarItemKind>> enabled;

    std::vector<MenuBarItemKind> shown() const;

    void setEnabled(const MenuBarItemKind& kind, bool on);
    void load();
    void save();

private:
    std::shared_ptr<UserDefaults> defaults;
    std::vector<Subscription> observers;
    bool saving = false;
};

} // namespace harbex
