#pragma once

#include "Dock/Core/DockImage.h"
#include "UI/View.h"

#include <optional>

namespace harbex {

// A tile picture as the dock draws it: every kind of DockImage with its
// pictures, each with its icon customization applied. A symbol is drawn at
// its text size unless the side it is shown at is given; then it fills most of it.
ui::View DockTileImage(const DockImage& image, std::optional<double> shownSide = std::nullopt);

// One picture, resizable, with its icon customization applied.
ui::View DockPictureView(const DockPicture& picture, std::optional<double> shownSide = std::nullopt);

// An icon with a customization applied: the custom picture instead of it,
// then the tint over it. The default customization leaves the icon as it is.
ui::View CustomizedIcon(const ui::View& icon, const AppIconCustomization& customization);

// The plate of an app folder with up to four of `icons`, side × side.
ui::View AppFolderPlate(const std::vector<DockPicture>& icons, double side);

} // namespace harbex
