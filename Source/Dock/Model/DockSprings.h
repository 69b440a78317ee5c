#pragma once

#include "UI/View.h"

// The springs in which the dock model publishes the changes that the dock's
// views animate: each one belongs to a kind of change, so a tile that moves for
// the same reason always moves the same way.
namespace harbex::DockSprings {

// A rebuilt item list whose tiles moved, and a folder record that changed.
inline ui::Animation rebuild() { return ui::Animation::spring(0.45, 0.86); }
// Entry-list edits (separators) and profile switches.
inline ui::Animation entryEdit() { return ui::Animation::spring(0.45, 0.88); }
// Making, extending, keeping and removing folders.
inline ui::Animation folderChange() { return ui::Animation::spring(0.4, 0.88); }
// A folder that dissolves into its apps.
inline ui::Animation folderDissolve() { return ui::Animation::spring(0.45, 0.85); }
inline ui::Animation widgetList() { return ui::Animation::spring(0.35, 0.9); }
inline ui::Animation dragReorder() { return ui::Animation::spring(0.3, 0.9); }
inline ui::Animation folderTargetSet() { return ui::Animation::spring(0.25, 0.8); }
// Critically damped, so the highlight leaves without a bounce.
inline ui::Animation folderTargetCleared() { return ui::Animation::spring(0.25, 1.0); }

} // namespace harbex::DockSprings
