/*
 * Copies a dock command's title, enabled state and action into a menu item.
 */
#include "Dock/Views/DockMenuItem.h"

namespace harbex {

ui::MenuItem menuItemOf(const DockMenuCommand& command) {
    ui::MenuItem item;
    item.title = command.title;
    item.enabled = command.enabled;
    item.action = command.run;
    return item;
}

} // namespace harbex
