#pragma once

#include "Dock/Widgets/WidgetSettings.h"
#include "Widgets/MenuBar/MenuBarItemKind.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace harbex {

class UserDefaults;

// How one kind's segment looks; an absent field means the kind's default. All
// kinds are stored together under "menuBarItemOptions" as one JSON object keyed
// by raw value, e.g. {"clock": {"detail": "seconds", "name": true}}.
struct MenuBarItemOptions {

    std::optional<bool> symbol;
    std::optional<bool> name;
    std::optional<std::string> detail;

    bool operator==(const MenuBarItemOptions&) const = default;

    // Absent, non-JSON or wrongly shaped data reads as no entries at all.
    static std::map<std::string, MenuBarItemOptions> all(const UserDefaults& defaults);
    static MenuBarItemOptions of(const MenuBarItemKind& kind, const UserDefaults& defaults);
    // Rewrites the whole dictionary with this kind's entry replaced.
    static void set(const MenuBarItemOptions& options, const MenuBarItemKind& kind, UserDefaults& defaults);
    // The stored detail, else the kind's first, else "".
    static std::string detailOf(const MenuBarItemKind& kind, const UserDefaults& defaults);

    // The standard defaults.
    static std::map<std::string, MenuBarItemOptions> all();
    static MenuBarItemOptions of(const MenuBarItemKind& kind);
    static void set(const MenuBarItemOptions& options, const MenuBarItemKind& kind);
    static std::string detailOf(const MenuBarItemKind& kind);
};

} // namespace harbex
