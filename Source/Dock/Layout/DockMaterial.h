#pragma once

#include "Dock/Core/DockSettings.h"
#include "Foundation/PropertyList.h"

#include <array>
#include <string_view>

namespace harbex {

// What the dock's bar, labels, toasts and popups are drawn in. Stored by its
// case name under "dockMaterial".
enum class DockMaterial { liquid, frosted, solid };

std::string_view rawValue(DockMaterial material);

namespace DockMaterials {
inline constexpr std::array<DockMaterial, 3> allCases{DockMaterial::liquid, DockMaterial::frosted, DockMaterial::solid};

// "liquid" and "solid" by name; anything else, a missing key included, is frosted.
DockMaterial current();

// The material's own settings with the values a reset restores. The tints
// reset to black, not to the registered "auto"; the custom colours are never reset.
PlistValue::Dictionary defaultValues(DockMaterial material);
// Every key of the material reads (stored or registered) as its reset value.
bool isDefault(DockMaterial material);
void reset(DockMaterial material);

// The one-time move from the appearance keys of earlier versions.
void migrate();

} // namespace DockMaterials

} // namespace harbex
