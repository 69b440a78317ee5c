#pragma once

#include "Dock/Core/DockImage.h"
#include "UI/View.h"

namespace harbex {

// A tile picture as the dock draws it: every kind of DockImage with its
// pictures, each with its icon customization applied.
ui::View DockTileImage(const DockImage& image);

// One picture, resizable, with its icon customization applied.
ui::View DockPictureView(const DockPicture& picture);

// An icon with a customization applied: the custom picture instead of it,
// then the tint over it. The default customization leaves the icon as it is.
ui::View CustomizedIcon(const ui::View& icon, const AppIconCustomization& customization);

// The plate of an app folder with up to four of `icons`, side × side.
ui::View AppFolderPlate(const std::vector<DockPicture>& icons, double side);

} // namespace harbex
