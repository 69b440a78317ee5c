#pragma once

namespace harbex::DesktopAppIcons {

// Lets the views draw desktop apps' icons: their desktop entry's Icon found
// through the icon theme.
void install();

} // namespace harbex::DesktopAppIcons
