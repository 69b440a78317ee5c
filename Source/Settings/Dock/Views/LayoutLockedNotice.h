#pragma once

#include "UI/View.h"

namespace harbex {

// The one-line notice the pages that change the layout show while it is locked:
// the lock, "The layout is locked.", and "Unlock", which unlocks it.
ui::View LayoutLockedNotice();

} // namespace harbex
