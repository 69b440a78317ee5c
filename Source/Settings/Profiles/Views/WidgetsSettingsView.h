#pragma once

#include "Foundation/Published.h"
#include "Foundation/UUID.h"
#include "Shell/SettingsReorder.h"
#include "UI/View.h"

#include <map>
#include <memory>

namespace harbex {

class DockModel;
class WidgetEditor;

// What the Widgets page keeps while it is shown: its drag model and one
// editor per row, made when the row is first built.
struct WidgetsPageState {
    SettingsReorder<UUID> reorder;
    std::map<UUID, std::shared_ptr<WidgetEditor>> editors;
    Published<int> revision{0};
    void changed() { revision.set(revision.get() + 1); }
};

// The settings window's Widgets page (also shown for the AI page). Without
// the dock's model the list has no rows; the rest still works.
ui::View WidgetsSettingsView(WidgetsPageState& state, DockModel* model);
// The "Card Look" section.
ui::View WidgetCardLookSection();

} // namespace harbex
