#pragma once

#include "Widgets/MenuBar/MenuBarItemKind.h"
#include "Widgets/MenuBar/MenuBarItemOptions.h"

namespace harbex {

// Which of a segment's three parts show: the kind's symbol, its short name, and
// the symbol flag handed to the value (only weather and battery draw their own
// symbol, in place of the kind's).
struct MenuBarSegmentParts {
    bool showsKindSymbol = false;
    bool showsName = false;
    bool valueShowsSymbol = false;

    static MenuBarSegmentParts of(const MenuBarItemKind& kind, const MenuBarItemOptions& options);
    bool operator==(const MenuBarSegmentParts&) const = default;
};

} // namespace harbex
