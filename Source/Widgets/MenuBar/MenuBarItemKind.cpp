/*
 * Maps a widget kind to its menu-bar form and back. Labels, default switches and detail choices
 * come from the kind's descriptor, while the lists of kinds are built on first use and then
 * shared. The popup's id is computed from the kind's raw value instead of being stored, so the way
 * back from an id recomputes it for the kinds in turn until one matches.
 */
#include "Widgets/MenuBar/MenuBarItemKind.h"

#include "Dock/Widgets/WidgetConfiguration.h"
#include "Dock/Widgets/WidgetKindDescriptor.h"
#include "Foundation/UnicodeText.h"

#include <algorithm>
#include <array>

namespace harbex {
namespace {

const WidgetKindDescriptor::MenuBar& facts(DockWidgetKind kind) { return DockWidgetKinds::descriptor(kind).menuBar; }

// A stable id from "menubar-<raw value>": the bytes folded into 16 with ×31, so the
// same kind gives the same UUID on every run and installation.
UUID idFor(DockWidgetKind kind) {
    std::string text = "menubar-" + std::string(rawValue(kind));
    if (text.size() < 16)
        text.resize(16, '\0');
    UUID::Bytes out{};
    // Bytes past the 16th wrap round and mix into slots already filled. Slot 0 first holds 'm'
    // (109); a 17th byte 'e' (101) makes it 109 * 31 + 101 = 3480, kept modulo 256 as 152.
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto& slot = out[i % 16];
        slot = static_cast<std::uint8_t>(slot * 31u + static_cast<std::uint8_t>(text[i]));
    }
    return UUID(out);
}

} // namespace

std::optional<MenuBarItemKind> MenuBarItemKind::fromRawValue(std::string_view raw) {
    if (auto kind = dockWidgetKindNamed(raw))
        return MenuBarItemKind{*kind};
    return std::nullopt;
}

const std::vector<MenuBarItemKind>& MenuBarItemKind::allCases() {
    static const std::vector<MenuBarItemKind> all = [] {
        std::vector<MenuBarItemKind> kinds;
        for (auto kind : DockWidgetKinds::allCases)
            kinds.push_back({kind});
        return kinds;
    }();
    return all;
}

const std::vector<MenuBarItemKind>& MenuBarItemKind::alphabetical() {
    static const std::vector<MenuBarItemKind> sorted = [] {
        auto kinds = allCases();
        // A stable sort leaves kinds whose titles compare equal in the order of allCases. The
        // result is fixed at the first call, so a title that changes later does not move its kind.
        std::stable_sort(kinds.begin(), kinds.end(), [](const MenuBarItemKind& a, const MenuBarItemKind& b) {
            return UnicodeText::compareInFinderOrder(title(a.widgetKind), title(b.widgetKind)) < 0;
        });
        return kinds;
    }();
    return sorted;
}

std::string_view MenuBarItemKind::shortName() const { return facts(widgetKind).shortName; }
bool MenuBarItemKind::showsNameByDefault() const { return facts(widgetKind).showsName; }
bool MenuBarItemKind::showsSymbolByDefault() const { return facts(widgetKind).showsSymbol; }

const std::vector<MenuBarItemKind::Detail>& MenuBarItemKind::details() const {
    // Indexed by the enum's numeric value, so the kinds must be numbered from 0 to below count. A
    // kind without a descriptor would keep an empty list.
    static const auto lists = [] {
        std::array<std::vector<Detail>, DockWidgetKinds::count> result;
        for (const WidgetKindDescriptor& descriptor : DockWidgetKinds::descriptors())
            result[static_cast<std::size_t>(descriptor.kind)].assign(descriptor.menuBar.details.begin(),
                                                                     descriptor.menuBar.details.end());
        return result;
    }();
    return lists[static_cast<std::size_t>(widgetKind)];
}

WidgetConfiguration MenuBarItemKind::popupWidget() const {
    WidgetConfiguration configuration;
    // The id must come from idFor, because fromPopupWidgetID recognises a popup by comparing with
    // that same function.
    configuration.id = idFor(widgetKind);
    configuration.kind = widgetKind;
    configuration.size = defaultSize(widgetKind);
    configuration.order = 0;
    configuration.isEnabled = true;
    configuration.layoutVersion = WidgetConfiguration::currentLayoutVersion;
    return configuration;
}

std::optional<MenuBarItemKind> MenuBarItemKind::fromPopupWidgetID(const UUID& id) {
    for (const auto& kind : allCases())
        if (idFor(kind.widgetKind) == id)
            return kind;
    return std::nullopt;
}

} // namespace harbex
