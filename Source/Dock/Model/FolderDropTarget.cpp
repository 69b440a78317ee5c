/*
 * Turns hovers into an armed drop target. hoverOver records the hover and posts a delayed check,
 * which arms and highlights the target if that hover still stands and a drag is under way.
 * endHover takes away the hover and the highlight but leaves `armed` for the drop to read, while
 * disarm clears all three.
 */
#include "Dock/Model/FolderDropTarget.h"

#include "Dock/Core/DockOrder.h"
#include "Dock/Model/DockSprings.h"
#include "Foundation/MainQueue.h"

namespace harbex {

FolderDropTarget::FolderDropTarget(std::function<bool()> dragging)
    : dragging(std::move(dragging)), self(std::make_shared<FolderDropTarget*>(this)) {}

FolderDropTarget::~FolderDropTarget() { self.reset(); }

void FolderDropTarget::hoverOver(const std::string& target) {
    // Repeated calls over the same tile let the first wait run on instead of starting it again.
    if (hover && hover->target == target)
        return;
    // Coming back to the armed tile keeps it armed; moving on to another one gives it up at once.
    if (armed != target)
        armed.reset();
    hover = Hover{target, MainQueue::shared().now()};
    const std::uint64_t count = ++hoverCount;
    const double wait = target.starts_with(DockEntry::folderPrefix) ? 0.15 : 0.5;
    std::weak_ptr<FolderDropTarget*> weak = self;
    MainQueue::shared().postAfter(wait, [weak, target, count] {
        auto alive = weak.lock();
        if (!alive)
            return;
        FolderDropTarget& folderTarget = **alive;
        if (folderTarget.hoverCount != count || !folderTarget.hover || folderTarget.hover->target != target ||
            !folderTarget.dragging())
            return;
        folderTarget.armed = target;
        ui::withAnimation(DockSprings::folderTargetSet(), [&] { folderTarget.targetID = target; });
    });
}

void FolderDropTarget::endHover(const std::optional<std::string>& target) {
    // A late leave for a tile neither hovered nor highlighted is ignored, so entering B before
    // leaving A keeps B's hover.
    if (target && !(hover && hover->target == *target) && targetID.get() != target)
        return;
    hover.reset();
    clearHighlight();
}

void FolderDropTarget::disarm() {
    armed.reset();
    hover.reset();
    clearHighlight();
}

void FolderDropTarget::clearHighlight() {
    if (targetID.get())
        ui::withAnimation(DockSprings::folderTargetCleared(), [&] { targetID = std::nullopt; });
}

} // namespace harbex
