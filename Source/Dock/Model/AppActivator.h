#pragma once

#include "Platform/RunningApplication.h"

namespace harbex {

namespace AppActivator {

// Makes a running app frontmost: through Accessibility ("AXFrontmost") when we
// are trusted, else a plain activation with all its windows.
void bringForward(const RunningApplicationRef& app);

} // namespace AppActivator

} // namespace harbex
