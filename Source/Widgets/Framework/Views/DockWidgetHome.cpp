/*
 * Forwards the widget editor's updates and removals to the dock model through closures.
 */
#include "Widgets/Framework/Views/DockWidgetHome.h"

#include "Dock/Model/DockModel.h"

namespace harbex {

std::shared_ptr<WidgetHome> dockWidgetHome(DockModel& model,
                                           std::function<void(DockWidgetKind)> disableMenuBarSegment) {
    auto home = std::make_shared<WidgetHome>();
    // Both closures hold the model by reference, so it has to outlive every use of the returned
    // home.
    home->updateWidget = [&model](const WidgetConfiguration& configuration) { model.updateWidget(configuration); };
    home->removeWidget = [&model](const UUID& id) { model.removeWidget(id); };
    home->disableMenuBarSegment = std::move(disableMenuBarSegment);
    return home;
}

} // namespace harbex
