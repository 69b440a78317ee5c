#pragma once

#include "App/Core/ReleaseNotes.h"

#include <vector>

namespace harbex::ui {
class Window;
}

namespace harbex {

// The one What's New window: what changed since the build that ran before,
// once after an update, or the whole changelog on request. Main thread only.
namespace WhatsNew {

// Shows the releases between the last run's build and this one, if any, and
// stores this build (the launch check, 0.8 s after launching).
void showIfUpdated();

// Opens the window on `releases` (nothing for an empty list), replacing one
// that is open.
void show(const std::vector<ReleaseNotes::Release>& releases, bool isUpdate);

// The window currently or last shown; none before the first.
ui::Window* window();
// Closes and forgets the window (tests).
void closeForTesting();

} // namespace WhatsNew

} // namespace harbex
