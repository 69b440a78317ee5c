#pragma once

#include "Foundation/Published.h"
#include "Settings/Dock/DockOrderSection.h"
#include "Shell/SettingsReorder.h"
#include "UI/View.h"

#include <functional>
#include <memory>
#include <string>

namespace harbex {

class RunningIndicatorPreferences;

// What the list keeps between rebuilds: its selection, its chosen profile and its drag model.
struct DockOrderSectionState {
    DockOrderSection section;
    SettingsReorder<std::string> reorder;
    // Raised when the selection or the chosen profile changes, so the section is built again.
    Published<int> revision{0};
    void changed() { revision.set(revision.get() + 1); }
};

struct DockOrderSectionServices {
    RunningIndicatorPreferences* indicators = nullptr; // the running-dot switches; none hides them
    std::function<void(const UUID&)> editInPreview;    // "Edit in Preview…"; the profile editor when empty
};

// The Items page's "Pinned Apps & Widgets" section. `state` lives as long as the section is shown.
ui::View DockOrderSectionView(DockOrderSectionState& state, const DockOrderSectionServices& services);

// The selected row's band: the accent colour at 18 % across the row's whole
// width, reaching halfway into the gaps to its neighbours (to the section's
// edge for the first and last row); the section clips it to its corners.
ui::View FormRowHighlight(bool isSelected);

// The Delete, Forward Delete and Escape keys of the list; true when handled.
bool handleDockOrderKey(DockOrderSection& section, const std::string& key, bool modifiers, bool editingText);

} // namespace harbex
