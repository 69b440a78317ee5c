/*
 * Returns the simulated world's Dock elements for any positive process id, otherwise nothing.
 */
#include "Platform/MacDockElements.h"

namespace harbex {

std::optional<std::vector<DockListElement>> MacDockElements::children(pid_t dockProcess) {
    if (dockProcess <= 0)
        return std::nullopt;
    return SimulatedWorld::shared().dockElements();
}

} // namespace harbex
