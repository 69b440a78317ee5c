#include "Dock/Views/Panel/DockPanelController.h"

#include "Dock/Layout/DockBarGestures.h"

namespace harbex {

namespace {

// Views redraw on every write, so unchanged values are not written.
template <class T>
void publish(Published<T>& field, T value) {
    if (!(field.get() == value))
        field.set(std::move(value));
}

// A magnification frame at about 60 per second while an ease runs.
constexpr double frameInterval = 1.0 / 60;

} // namespace

DockPanelController::DockPanelController(DockInteractionState& state, ui::Scene::Body body, Link& dock)
    : state(state), dock(dock), panel_(std::make_unique<ui::Panel>(std::move(body))), autoHide(state.isRevealed.get()) {
    panel_->setLevel(ui::WindowLevel::dock);
    // Clicks pass through until the pointer is over the bar.
    updateEntryRegion();
}

Rect DockPanelController::panelFrame() const {
    const Rect frame = panel_->frame();
    if (!screenTop)
        return frame;
    return {frame.minX(), *screenTop - frame.minY() - frame.height(), frame.width(), frame.height()};
}

DockEdge DockPanelController::edge() const {
    return DockEdge{state.placement.get(), panelFrame(), state.topInset.get(), state.metrics.get()};
}

std::vector<Rect> DockPanelController::entryRegion() const {
    const DockMetrics& metrics = state.metrics.get();
    const Size size = panel_->frame().size;
    const double topInset = state.topInset.get();
    // Revealed: the bar itself; hidden: the strip at the screen edge that reveals it.
    const double depth = state.isRevealed.get() ? metrics.edgeGap() + metrics.iconSize + 2 * metrics.barPadding() : 2;
    const double start = std::max(0.0, lastBarStart);
    const double length = std::max(0.0, lastBarEnd - start);
    std::vector<Rect> region;
    if (length > 0) {
        switch (state.placement.get()) {
        case DockPlacement::bottom: region.push_back(Rect(start, size.height - depth, length, depth)); break;
        case DockPlacement::top: region.push_back(Rect(start, 0, length, depth)); break;
        case DockPlacement::left: region.push_back(Rect(0, topInset + start, depth, length)); break;
        case DockPlacement::right: region.push_back(Rect(size.width - depth, topInset + start, depth, length)); break;
        }
    }
    // The notice's button must be reachable: the pointer arriving there is the dock's.
    const Rect notice = state.noticeFrame;
    if (state.notice.get() && notice.width() > 0 && notice.height() > 0)
        region.push_back(notice.insetBy(-4, -4));
    return region;
}

void DockPanelController::updateEntryRegion() {
    if (takes) {
        if (panel_->inputRegion()) {
            panel_->setInputRegion(std::nullopt);
            shownRegion.clear();
        }
        return;
    }
    auto region = entryRegion();
    if (panel_->inputRegion() && region == shownRegion)
        return;
    shownRegion = region;
    panel_->setInputRegion(std::move(region));
}

void DockPanelController::setBarExtent(double start, double end) {
    lastBarStart = start;
    lastBarEnd = end;
    updateEntryRegion();
}

bool DockPanelController::isFollowingPointer() const {
    return near || state.isHovering.get() || magnification.isEasing() || autoHide.nextDeadline().has_value();
}

void DockPanelController::setAutoHideApplies(bool applies, Date now) {
    autoHideApplies = applies;
    if (!applies) {
        autoHide.cancelHide();
        if (autoHide.setRevealed(true, now)) {
            publish(state.isRevealed, true);
            updateEntryRegion();
        }
    }
}

void DockPanelController::setRevealed(bool revealed, Date now) {
    autoHide.cancelHide();
    autoHide.cancelReveal();
    if (autoHide.setRevealed(revealed, now)) {
        publish(state.isRevealed, revealed);
        if (!revealed)
            publish(state.labelsAllowed, false);
        updateEntryRegion();
    }
}

void DockPanelController::endHover(Date now) {
    if (!state.isHovering.get())
        return;
    publish(state.isHovering, false);
    publish(state.hoveredID, std::optional<std::string>{});
    setMagnifyTarget(0, now);
}

void DockPanelController::settle(Date now) {
    magnification = DockMagnification{};
    magnification.setTarget(0, 0, now);
    publish(state.magnifyAmount, 0.0);
    publish(state.isHovering, false);
    publish(state.hoveredID, std::optional<std::string>{});
    publish(state.cursor, std::optional<double>{});
}

void DockPanelController::setIgnoresMouse(bool ignores) {
    takes = !ignores;
    updateEntryRegion();
}

void DockPanelController::setMagnifyTarget(double target, Date now) {
    magnification.setTarget(target, state.magnifyAmount.get(), now);
}

void DockPanelController::trackPointer(Point pointer, Date now) {
    lastPointer = pointer;
    DockPointerRules::Input input;
    input.pointer = pointer;
    input.panelFrame = panelFrame();
    input.topInset = state.topInset.get();
    input.placement = state.placement.get();
    input.metrics = state.metrics.get();
    input.isRevealed = state.isRevealed.get();
    input.isHovering = state.isHovering.get();
    input.previewActive = state.previewedID.get().has_value();

    const auto region = DockPointerRules::region(input);
    near = region != DockPointerRules::Region::away;
    if (region == DockPointerRules::Region::away) {
        setIgnoresMouse(true);
        if (autoHideApplies)
            autoHide.scheduleHide(now);
        return;
    }
    // On the preview card the dock stays as it is: the card belongs to the hovered tile. A
    // notice it covers goes first: the pointer went for the notice, and the card gives way.
    const bool onNotice = dock.isOverNotice(pointer);
    if (!onNotice && dock.isOverPreview(pointer))
        return;
    const std::optional<double> cursor = state.cursor.get();
    const double amount = state.magnifyAmount.get();
    const DockLayout live = dock.liveLayout(cursor, amount);
    input.barStart = live.barStart;
    input.barEnd = live.barEnd;
    lastBarStart = live.barStart;
    lastBarEnd = live.barEnd;
    const auto at = DockPointerRules::coordinates(input);

    auto zone = DockPointerRules::region(input);
    near = zone != DockPointerRules::Region::hiddenAway;
    // Under another window, or while a popup is open, the bar is not hovered,
    // yet its place still takes the clicks (they belong to that window or popup).
    const bool coveredInZone =
        zone == DockPointerRules::Region::inZone && (dock.isCovered(pointer) || state.popupVisible.get());
    if (coveredInZone)
        zone = DockPointerRules::Region::outsideZone;
    // On a notice no tile is hovered: the notice stands above the bar, where a tile's card
    // would open over it, and its button is what the pointer went for.
    if (zone == DockPointerRules::Region::inZone && onNotice)
        zone = DockPointerRules::Region::outsideZone;
    switch (zone) {
    case DockPointerRules::Region::away:
    case DockPointerRules::Region::outsideZone:
        if (state.isHovering.get()) {
            publish(state.isHovering, false);
            publish(state.hoveredID, std::optional<std::string>{});
            setMagnifyTarget(0, now);
        }
        publish(state.resizeHandle, std::optional<std::string>{});
        if (autoHideApplies)
            autoHide.scheduleHide(now);
        dock.updatePreview(live, std::nullopt);
        // Away from the bar the clicks go through, except on the notice and its button.
        setIgnoresMouse(!coveredInZone && !onNotice);
        break;
    case DockPointerRules::Region::inZone: {
        autoHide.cancelHide();
        // A pointer still over a fully magnified bar changes nothing the live layout was
        // made from: it is the layout the hover looks up tiles in, and need not be made twice.
        const bool fullAsLive = state.isHovering.get() && cursor == at.along && amount == 1;
        publish(state.isHovering, true);
        publish(state.cursor, std::optional<double>{at.along});
        hover(at, live, fullAsLive ? &live : nullptr, now);
        setIgnoresMouse(false);
        break;
    }
    case DockPointerRules::Region::revealTrigger:
        setIgnoresMouse(true);
        autoHide.scheduleReveal(now);
        break;
    case DockPointerRules::Region::hiddenAway:
        setIgnoresMouse(true);
        autoHide.cancelReveal();
        break;
    }
}

void DockPanelController::hover(DockCoordinates at, const DockLayout& live, const DockLayout* fullyMagnified,
                                Date now) {
    const auto slots = dock.barSlots();
    const DockMetrics& metrics = state.metrics.get();
    const double spacing = metrics.spacing();
    // Hit-testing uses the target layout, not the easing one, so the hovered
    // tile does not flicker while the bump grows.
    std::optional<DockLayout> made;
    const DockLayout& full = fullyMagnified ? *fullyMagnified : made.emplace(dock.liveLayout(at.along, 1));
    const auto under = full.index(at.along, spacing);
    const auto handle = DockBarGestures::resizeHandle(at, slots, live, metrics);
    publish(state.resizeHandle, handle);

    bool magnify = false;
    if (!handle && under && *under < slots.size())
        magnify = slots[*under].magnifies;
    setMagnifyTarget(magnify ? 1 : 0, now);

    const std::string* hovered = nullptr;
    std::optional<std::size_t> index;
    std::optional<DockLayout> unmagnified;
    if (!handle) {
        if (!magnify)
            unmagnified = dock.liveLayout(at.along, 0);
        index = magnify ? under : unmagnified->index(at.along, spacing);
        if (index && *index < slots.size() && slots[*index].content.kind() != DockSlotContent::Kind::separator)
            hovered = &slots[*index].id;
    }
    // The id is copied only when the hover moves to another tile, not at every look.
    const std::optional<std::string>& shown = state.hoveredID.get();
    if (hovered ? !(shown && *shown == *hovered) : shown.has_value())
        state.hoveredID.set(hovered ? std::optional<std::string>{*hovered} : std::nullopt);
    dock.updatePreview(unmagnified ? *unmagnified : full, index);
}

bool DockPanelController::tick(Date now) {
    const auto changes = autoHide.advance(now, [this] {
        return autoHideApplies && !state.isHovering.get() && !state.popupVisible.get() && !state.notice.get();
    });
    if (changes.revealed) {
        publish(state.isRevealed, autoHide.isRevealed());
        updateEntryRegion();
    }
    if (changes.labels)
        publish(state.labelsAllowed, autoHide.labelsAllowed());
    if (changes.revealedByPointer && lastPointer)
        trackPointer(*lastPointer, now);

    if (magnification.isEasing()) {
        const double amount = magnification.step(now);
        publish(state.magnifyAmount, amount);
        if (!magnification.isEasing() && magnification.target() == 0)
            publish(state.cursor, std::optional<double>{});
    }
    return nextTick(now).has_value();
}

std::optional<Date> DockPanelController::nextTick(Date now) const {
    if (magnification.isEasing())
        return now + frameInterval;
    return autoHide.nextDeadline();
}

} // namespace harbex
