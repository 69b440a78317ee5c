#pragma once

#include "Foundation/Signal.h"

namespace harbex {

// The system's alert sound. Linux has none we can rely on, so a beep is logged
// and announced (tests count them).
namespace SystemBeep {
void play();
const Signal<>& played();
} // namespace SystemBeep

} // namespace harbex
