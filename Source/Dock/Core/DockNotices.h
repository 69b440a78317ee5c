#pragma once

#include "Dock/Core/DockNotice.h"
#include "Foundation/Signal.h"

namespace harbex {

// The dock's small toasts. Whatever is posted reaches every subscriber; the
// dock shows it.
namespace DockNotices {

inline constexpr const char* lockedText = "Layout is locked";
inline constexpr double lockedRepeatInterval = 1.5; // seconds between two refusals

const Signal<DockNotice>& posted();
void post(const DockNotice& notice);

// The refusal a layout-changing command shows while "layoutLocked" is on, with
// an action that unlocks. Quiet within 1.5 s of the previous refusal.
void lockedAttempt();

// Whether the Boolean "layoutLocked" is on.
bool isLayoutLocked();

void resetForTesting();

} // namespace DockNotices

} // namespace harbex
