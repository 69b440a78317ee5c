#pragma once

#include "Dock/Window/WindowOverviewModel.h"
#include "UI/View.h"

namespace harbex {

// The window overview: a dimmed backdrop, a header, and every window of one app
// in a grid that can be clicked and reordered by dragging.
namespace WindowOverviewView {
ui::View body(WindowOverviewModel& model);
} // namespace WindowOverviewView

} // namespace harbex
