#pragma once

#include "Dock/Widgets/DockWidgetKind.h"
#include "Dock/Widgets/WidgetConfiguration.h"
#include "Dock/Widgets/WidgetKindDescriptor.h"
#include "Foundation/UUID.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harbex {

// The menu-bar form of a widget kind: its short label, its detail choices (from
// the kind's descriptor) and the synthetic configuration its popup shows. Stored by the widget kind's raw value.
struct MenuBarItemKind {
    using Detail = WidgetKindDescriptor::MenuBarDetail;

    DockWidgetKind widgetKind = DockWidgetKind::clock;

    std::string_view rawValue() const { return harbex::rawValue(widgetKind); }
    std::string_view id() const { return rawValue(); }
    static std::optional<MenuBarItemKind> fromRawValue(std::string_view raw);

    // One per widget kind, in the widget kinds' order.
    static const std::vector<MenuBarItemKind>& allCases();
    // Sorted for display by title, the way the Finder sorts names.
    static const std::vector<MenuBarItemKind>& alphabetical();

    std::string_view shortName() const;
    bool showsNameByDefault() const;
    bool showsSymbolByDefault() const;
    // The first is the default; empty for kinds without choices.
    const std::vector<Detail>& details() const;

    // Built anew each time; never part of the dock's widget list.
    WidgetConfiguration popupWidget() const;
    // The kind whose popup widget has this id; none for any other UUID.
    static std::optional<MenuBarItemKind> fromPopupWidgetID(const UUID& id);

    bool operator==(const MenuBarItemKind&) const = default;
    bool operator<(const MenuBarItemKind& other) const { return widgetKind < other.widgetKind; }
};

} // namespace harbex

template <>
struct std::hash<harbex::MenuBarItemKind> {
    std::size_t operator()(const harbex::MenuBarItemKind& kind) const noexcept {
        return std::hash<int>()(static_cast<int>(kind.widgetKind));
    }
};
