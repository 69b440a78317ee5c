/*
 * Keeps one lazily made appearance for the process; resetShared() destroys it, so earlier
 * references dangle and the next shared() starts with default glass.
 */
#include "Look/DockAppearance.h"

#include <memory>

namespace harbex {

namespace {
std::unique_ptr<DockAppearance>& instance() {
    static std::unique_ptr<DockAppearance> appearance;
    return appearance;
}
} // namespace

DockAppearance& DockAppearance::shared() {
    if (!instance())
        instance() = std::make_unique<DockAppearance>();
    return *instance();
}

void DockAppearance::resetShared() { instance().reset(); }

} // namespace harbex
