/*
 * Resolves each switch from the stored option or the kind's default; weather with its symbol on
 * gets valueShowsSymbol true but showsKindSymbol false, so one symbol is drawn.
 */
#include "Widgets/MenuBar/MenuBarSegmentParts.h"

namespace harbex {

MenuBarSegmentParts MenuBarSegmentParts::of(const MenuBarItemKind& kind, const MenuBarItemOptions& options) {
    const bool drawsOwnSymbol =
        kind.widgetKind == DockWidgetKind::weather || kind.widgetKind == DockWidgetKind::battery;
    MenuBarSegmentParts parts;
    parts.valueShowsSymbol = options.symbol.value_or(kind.showsSymbolByDefault());
    parts.showsKindSymbol = parts.valueShowsSymbol && !drawsOwnSymbol;
    parts.showsName = options.name.value_or(kind.showsNameByDefault());
    return parts;
}

} // namespace harbex
