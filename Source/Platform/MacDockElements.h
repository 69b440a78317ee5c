#pragma once

#include "Platform/SimulatedWorld.h"

#include <optional>
#include <sys/types.h>
#include <vector>

namespace harbex {

// The macOS Dock's Accessibility elements, read the way a trusted process
// reads them: the children ("AXChildren") of the Dock's application element,
// which are its lists of tiles. Whether we are trusted is the caller's test.
// Simulated: the world's Dock elements. Safe to call from any thread (the
// badge reader walks the Dock off the main thread).
namespace MacDockElements {

// None when the application element of this process cannot be read.
std::optional<std::vector<DockListElement>> children(pid_t dockProcess);

} // namespace MacDockElements

} // namespace harbex
