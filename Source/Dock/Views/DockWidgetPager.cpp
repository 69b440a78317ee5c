/*
 * Picks the paging callbacks for a widget kind; both forward to a shared object that is looked up
 * when the callback runs.
 */
#include "Dock/Views/DockWidgetPager.h"

#include "Dock/Widgets/AIUsageWidgetNavigator.h"
#include "Dock/Widgets/BatteryWidgetPager.h"

namespace harbex {

std::optional<DockWidgetPager> DockWidgetPager::pager(DockWidgetKind kind, const std::string& widget) {
    switch (kind) {
    case DockWidgetKind::aiUsage:
        return DockWidgetPager{[](int by) { AIUsageWidgetNavigator::shared().step(by); },
                               [] { AIUsageWidgetNavigator::shared().noteInteraction(); }};
    case DockWidgetKind::battery:
        // The id is captured by value, because the callback can outlive the caller's string.
        return DockWidgetPager{[widget](int by) { BatteryWidgetPager::shared().step(by, widget); },
                               [] { BatteryWidgetPager::shared().noteInteraction(); }};
    default: return std::nullopt;
    }
}

} // namespace harbex
