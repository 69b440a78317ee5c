/*
 * Keeps a working copy of one widget's configuration and passes each style or size change on to
 * the home that owns the widget. A pick changes the published copy first and then saves it, so the
 * home receives the edited value. An editor with a menu-bar kind never saves.
 */
#include "Widgets/Framework/WidgetEditor.h"

#include "Widgets/Framework/WidgetRegistry.h"

namespace harbex {

WidgetEditor::WidgetEditor(WidgetConfiguration configuration, std::shared_ptr<WidgetHome> home, double iconSize)
    : widget(std::move(configuration)), iconSize(iconSize), home(std::move(home)) {}

std::string WidgetEditor::title() const {
    const auto& w = widget.get();
    if (w.kind == DockWidgetKind::clock) {
        const auto style = WidgetRegistry::resolvedStyle(w);
        if (style == WidgetStyle::timer || style == WidgetStyle::pomodoro)
            return std::string(harbex::title(*style));
    }
    return std::string(harbex::title(w.kind));
}

void WidgetEditor::save() {
    // The home and its callback may both be unset; the edit then lives only in this working copy.
    if (menuBarKind || !home || !home->updateWidget)
        return;
    home->updateWidget(widget.get());
}

void WidgetEditor::chooseStyle(WidgetStyle style) {
    widget.modify([&](WidgetConfiguration& w) { w.style = style; });
    save();
}

void WidgetEditor::chooseSize(WidgetSize size, Date now) {
    widget.modify([&](WidgetConfiguration& w) {
        w.size = size;
        w.sizedAt = now;
    });
    save();
}

void WidgetEditor::remove() {
    // The popup closes first: the dock tells of a removal it refuses (a locked
    // layout) only while no popup covers it.
    const auto target = home;
    // Copied before onRemove runs, because that callback may release this editor; nothing after it
    // reads a member.
    const UUID id = widget.get().id;
    const auto segment = menuBarKind;
    if (onRemove)
        onRemove();
    if (!target)
        return;
    if (!segment && target->removeWidget)
        target->removeWidget(id);
    else if (segment && target->disableMenuBarSegment)
        target->disableMenuBarSegment(*segment);
}

} // namespace harbex
