#pragma once

#include "Dock/Widgets/WidgetConfiguration.h"
#include "Foundation/Geometry.h"
#include "Foundation/Published.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace harbex {

// Where widgets live, as an editor writes to them: the dock's widget list (the
// dock model refuses removal while the layout is locked and says so itself),
// and the menu-bar strip's enabled segments.
struct WidgetHome {
    std::function<void(const WidgetConfiguration&)> updateWidget;
    std::function<void(const UUID&)> removeWidget;
    // Switches the segment of this kind off when it is on (and saves the strip).
    std::function<void(DockWidgetKind)> disableMenuBarSegment;
};

// What a widget's popup and its settings share: the configuration being shown
// and edited, and whether the settings show. Main thread only.
class WidgetEditor {
public:
    static constexpr double defaultMaxContentHeight = 360; // points

    WidgetEditor(WidgetConfiguration widget, std::shared_ptr<WidgetHome> home, double iconSize);

    Published<WidgetConfiguration> widget;
    Published<bool> showingSettings{false};
    const double iconSize;
    std::function<void()> onRemove;
    // The menu-bar segment this editor belongs to, by its widget kind; none for a dock widget.
    std::optional<DockWidgetKind> menuBarKind;
    double maxContentHeight = defaultMaxContentHeight;
    std::function<void(Size)> onSizeChange;

    // The kind's title, or the style's for the clock's timer and Pomodoro faces.
    std::string title() const;

    // The style and size pickers: change the working copy and, for a dock
    // widget, save it into the dock's list at once (also while locked).
    void chooseStyle(WidgetStyle style);
    void chooseSize(WidgetSize size, Date now);

    // Removes the widget from where it lives, then runs onRemove (the popup
    // closes even when the locked dock kept the widget).
    void remove();

private:
    void save();
    std::shared_ptr<WidgetHome> home;
};

} // namespace harbex
