/*
 * Builds the Items page: a Layout section with the lock switch and the undo and redo buttons,
 * followed by one part chosen from the dock's current state. The lock is read from the user
 * defaults on each draw and written back by the toggle, while history and the item list come from
 * the dock in the page services. Either notice about the dock's mode takes the place of the item
 * list, and without a dock a placeholder stands there instead.
 */
#include "Dock/Core/DockMode.h"
#include "Dock/Core/DockSettings.h"
#include "Dock/Profiles/LayoutHistory.h"
#include "Foundation/UserDefaults.h"
#include "Settings/Pages/Views/SettingsPageServices.h"
#include "Settings/Pages/Views/SettingsPages.h"
#include "Settings/Window/Views/SettingsRows.h"

namespace harbex {

using namespace ui;

namespace {

Animation lockSpring() { return Animation::spring(0.5, 0.85); }

// The write happens inside withAnimation so that the view changes it causes follow the spring
// instead of jumping.
void setLocked(bool locked) {
    withAnimation(lockSpring(), [locked] { DockSettings::layoutLocked.set(*UserDefaults::standard(), locked); });
}

} // namespace

View LayoutSafetySection(const SettingsPageServicesRef& services) {
    const bool locked = DockSettings::layoutLocked.get(*UserDefaults::standard());
    // The dock may be absent, and even a dock may have no history, so both pointers can be null
    // from here on.
    const std::shared_ptr<SettingsPageServices::Dock> dock = services->dock;
    LayoutHistory* history = dock ? dock->layoutHistory() : nullptr;
    // A missing history ends the test before its steps are read. The lock disables both buttons
    // even when there are steps to go back or forward to.
    const bool canUndo = history && !history->undoSteps().empty() && !locked;
    const bool canRedo = history && !history->redoSteps().empty() && !locked;
    View buttons = HStack(Alignment::center, 8,
                          {Button(history ? history->undoTitle() : "Undo",
                                  [dock] {
                                      // The button holds the shared dock, not the raw history
                                      // pointer, and asks for the history again when pressed. A
                                      // history that has gone since the draw makes the press do
                                      // nothing.
                                      if (auto* h = dock ? dock->layoutHistory() : nullptr)
                                          h->undo();
                                  })
                               .lineLimit(1)
                               .disabled(!canUndo)
                               .testId("items.undo"),
                           Button(history ? history->redoTitle() : "Redo",
                                  [dock] {
                                      if (auto* h = dock ? dock->layoutHistory() : nullptr)
                                          h->redo();
                                  })
                               .lineLimit(1)
                               .disabled(!canRedo)
                               .testId("items.redo")});
    return SettingsRows::section(
        "Layout",
        {SettingsRows::anchor("items.lock", Toggle("Lock Layout", locked, setLocked).testId("items.lock")),
         SettingsRows::labelledRow("Last change", buttons)},
        locked ? "Nothing can be added to, removed from or moved in the Dock, in any profile, and the Dock stays where "
                 "it is. Apps, popups and widgets work as usual."
               : "Locking keeps the Dock as it is in every profile: icons can't be dragged, removed or added, widgets "
                 "can't be added, removed or resized, and the Dock can't be moved.");
}

View ItemsSettingsView(const SettingsPageServicesRef& services) {
    const UserDefaults& defaults = *UserDefaults::standard();
    std::vector<View> parts{LayoutSafetySection(services)};
    const std::string mode = DockSettings::dockMode.get(defaults);
    // The order of these tests matters: widgets-only mode is told first, even if mirroring is also
    // on, and the order section is asked for only when neither applies.
    if (mode == "widgetsOnly") // a value, not a settings key
        parts.push_back(SettingsRows::section(
            "", {},
            "In Widgets Only mode the Dock shows widgets alone. Choose another mode in the Dock tab to arrange apps."));
    else if (DockModes::mirrorsMacDock())
        parts.push_back(SettingsRows::section("", {},
                                              "Mirror macOS Dock is on: Harbex shows the macOS Dock's apps in its "
                                              "order. Turn it off in the Dock tab to arrange the items here."));
    else if (services->dock)
        parts.push_back(services->dock->orderSection());
    else
        parts.push_back(SettingsPages::placeholder(SettingsTab::items, "The Dock's items"));
    return VStack(Alignment::leading, 20, parts);
}

} // namespace harbex
