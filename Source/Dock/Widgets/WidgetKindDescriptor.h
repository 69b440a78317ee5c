#pragma once

#include "Dock/Widgets/DockWidgetKind.h"
#include "Dock/Widgets/WidgetSize.h"
#include "Dock/Widgets/WidgetStyle.h"

#include <span>
#include <string_view>

namespace harbex {

// Everything a widget kind is, apart from its views: how it is stored, named
// and drawn in lists, which sizes and faces it offers, how its popup behaves,
// what the gallery says of it and how the menu bar shows it. One per kind, all
// in WidgetKinds.cpp; the compiler refuses a kind described twice or not at
// all. The kind's card, popup and options are its views' own (Widgets/<Kind>).
struct WidgetKindDescriptor {
    // A choice of what a kind's menu-bar segment shows.
    struct MenuBarDetail {
        std::string_view id;
        std::string_view title;
    };
    struct MenuBar {
        std::string_view shortName;
        bool showsName = false;
        bool showsSymbol = false;
        std::span<const MenuBarDetail> details; // the first is the default; empty without choices
    };

    DockWidgetKind kind;
    std::string_view raw; // the stored name
    std::string_view title;
    std::string_view symbol;
    std::span<const WidgetSize> sizes;
    WidgetSize defaultSize = WidgetSize::medium;
    std::span<const WidgetStyle> styles; // the default face first; empty without faces
    bool popupGrowsToFit = false;        // the popup takes the height its content needs
    bool systemMonitor = false;          // reads the system sampler
    std::string_view galleryText;
    MenuBar menuBar;
};

namespace DockWidgetKinds {
const WidgetKindDescriptor& descriptor(DockWidgetKind kind);
// In the order of the enumeration.
std::span<const WidgetKindDescriptor> descriptors();
} // namespace DockWidgetKinds

} // namespace harbex
