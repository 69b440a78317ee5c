#pragma once

#include "Dock/Layout/DockPanelFrame.h"
#include "Foundation/Geometry.h"
#include "Platform/ScreenCapture.h"

#include <functional>
#include <optional>

class QObject;

namespace harbex {

// The first screen (Qt's primary one) as the dock reads it. Qt has y down from
// the top of the desktop; the dock's rules have y up from the bottom of the
// first screen, whose top is `screenTop` in the window system's points.
namespace DockScreens {

// The first screen's frame and the top of what others leave visible on it;
// `othersTopInset` tells how much of the visible frame's top inset is
// another's (our own strip set aside). None without a screen.
std::optional<DockPanelFrame::Screen> first(const std::function<double(double visibleInset)>& othersTopInset);

// The first screen's visible frame, y up; empty without a screen.
Rect visibleFrame(double screenTop);

// The first screen as the window overview and the previews place themselves on it, y up.
std::optional<ScreenInfo> info(double screenTop);

// Calls `changed` when the first screen becomes another or its frame or
// visible frame changes, for as long as `context` lives.
void observe(QObject& context, std::function<void()> changed);

} // namespace DockScreens

} // namespace harbex
