#pragma once

#include "Foundation/Geometry.h"
#include "Platform/ScreenCapture.h"

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace harbex {

class WindowOverviewController;

// The overview of an app's windows ("Show All Windows") beside the dock.
namespace DockOverview {

// An overview that keeps clear of the dock's `band` (screen coordinates, y up;
// none while the dock hides) and opens on the dock's `screen`. A click
// elsewhere closes it, but not one in the settings window's family, nor the
// right click on `dockPanel` that opens a tile's menu, nor that menu's rows:
// the menu decides (its "Show All Windows" closes an overview of the same
// app, or shows another).
std::unique_ptr<WindowOverviewController> make(const QWidget& dockPanel, std::function<std::optional<Rect>()> band,
                                               std::function<std::optional<ScreenInfo>()> screen);

} // namespace DockOverview

} // namespace harbex
