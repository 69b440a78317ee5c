#pragma once

#include "Foundation/Geometry.h"
#include "UI/View.h"

namespace harbex {

// The folder card around its content: the popup's rounded glass surface with
// 18 pt inside it, a soft shadow, and a transparent 48 pt margin for the
// shadow and the card's grow-in. `shown` drives the grow-in and fade, which
// grows out of `aim` (a unit point of the card without its margin: where its
// tile is, usually just outside it).
namespace FolderCard {

inline constexpr double margin = 48;       // points, transparent, on every side
inline constexpr double inset = 18;        // points between the surface's edge and the content
inline constexpr double cornerRadius = 26; // points
inline constexpr double startScale = 0.12; // what the card grows from and shrinks to

ui::View body(ui::View content, bool shown, Point aim = {0.5, 0.5});

} // namespace FolderCard

} // namespace harbex
