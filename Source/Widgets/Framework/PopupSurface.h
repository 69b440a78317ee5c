#pragma once

#include "Foundation/Color.h"
#include "Look/DockGlassStyle.h"
#include "UI/View.h"

namespace harbex {

// The card behind a popup of the dock family, in the dock's own material.
namespace PopupSurface {

// The card shadow of every popup of the dock family.
inline const Color shadowColor = Color::black.opacity(0.18);

enum class Material { solidColor, frosted, glass, popoverBlur };
// Which surface the glass asks for (solid needs a colour; the system glass is
// not ours, so a plain glass is drawn as the popover blur).
Material material(const DockGlassStyle& glass);

ui::ColorScheme scheme(const DockGlassStyle& glass);

// `content` on the surface in a rounded rectangle of `cornerRadius`: the whole
// card takes clicks, and the content gets the scheme that reads on it.
ui::View apply(ui::View content, double cornerRadius, const DockGlassStyle& glass, bool opaque = false);

} // namespace PopupSurface

} // namespace harbex
