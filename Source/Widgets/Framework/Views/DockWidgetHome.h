#pragma once

#include "Widgets/Framework/WidgetEditor.h"

#include <functional>
#include <memory>

namespace harbex {

class DockModel;

// The widget editor's writes into the dock model: updates are saved at once
// (also while the layout is locked), removal goes through the model, which
// refuses it while locked and shows its notice. `disableMenuBarSegment` is the
// menu-bar strip's, when it exists.
std::shared_ptr<WidgetHome> dockWidgetHome(DockModel& model,
                                           std::function<void(DockWidgetKind)> disableMenuBarSegment = {});

} // namespace harbex
