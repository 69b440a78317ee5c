/*
 * Keeps a root menu model and a stack of submenus, and changes them as pointer, key and timer
 * events arrive. Each model is wired to report its hovers and choices with its level number, which
 * lead to hovered and choose; these open or close levels through openSubmenu and closeSubmenus.
 * Two timers are shared by all levels, so a new hover cancels a pending open. The stack index is
 * one less than the level: submenus[0] opened from a root row and holds level 1.
 */
#include "Dock/Menus/DockMenuPresenterState.h"

#include <cmath>

namespace harbex {

// Replacing an open menu goes through close, so onClose fires for the old one before the new root
// exists. The trail is cleared again because pointer moves are recorded even while no menu is
// open.
void DockMenuPresenterState::open(std::shared_ptr<const DockMenu> menu, bool optionHeld) {
    close();
    root = std::make_unique<DockMenuModel>(std::move(menu), optionHeld);
    wire(*root, 0);
    trail.clear();
}

void DockMenuPresenterState::close() {
    // Without a root there is nothing to report, so a second close does not fire onClose again.
    if (!root)
        return;
    closeSubmenus(0);
    root.reset();
    trail.clear();
    // Comes last, so a handler that asks isOpen gets false and may open another menu.
    onClose();
}

DockMenuModel* DockMenuPresenterState::model(int level) {
    if (level == 0)
        return root.get();
    if (level - 1 < static_cast<int>(submenus.size()))
        return submenus[static_cast<std::size_t>(level - 1)].model.get();
    return nullptr;
}

// Takes the level a submenu was opened from, not the level it shows: submenu(0) holds the model
// that model(1) returns.
const DockMenuPresenterState::Submenu* DockMenuPresenterState::submenu(int level) const {
    return level < static_cast<int>(submenus.size()) ? &submenus[static_cast<std::size_t>(level)] : nullptr;
}

void DockMenuPresenterState::wire(DockMenuModel& levelModel, int level) {
    levelModel.perform = [this, level](const DockMenuRow& row) { choose(row, level); };
    levelModel.onHover = [this, level](const DockMenuRow& row) { hovered(row, level); };
}

void DockMenuPresenterState::pointerEntered(int level, int rowID) {
    if (DockMenuModel* levelModel = model(level))
        levelModel->pointerEntered(rowID);
}

void DockMenuPresenterState::pointerMoved(Point screenPoint) {
    trail.push_back(screenPoint);
    while (trail.size() > 4)
        trail.pop_front();
}

void DockMenuPresenterState::choose(const DockMenuRow& row, int level) {
    if (!row.item || !row.item->enabled)
        return;
    if (row.item->hasSubmenu()) {
        openWork.cancel();
        closeWork.cancel();
        // Choosing the row whose submenu is already open leaves it as it is instead of rebuilding
        // it.
        const Submenu* open = submenu(level);
        if (!open || open->rowID != row.id)
            openSubmenu(row, level);
        return;
    }
    // Copied before close destroys the models, since the row may belong to one of them.
    auto action = row.item->action;
    close();
    // The action runs after the menu is gone, as a menu's own action would.
    if (action)
        MainQueue::shared().post(action);
}

void DockMenuPresenterState::hovered(const DockMenuRow& row, int level) {
    openWork.cancel();
    if (level >= 1)
        closeWork.cancel();
    // The pointer may have crossed other parent rows on its way in, so each ancestor gets its
    // highlight back on the row that opened the next level.
    for (int j = 0; j < std::min(level, openSubmenuCount()); ++j) {
        DockMenuModel* parent = model(j);
        int rowID = submenus[static_cast<std::size_t>(j)].rowID;
        if (parent && parent->highlighted() != rowID)
            parent->setHighlighted(rowID);
    }
    if (const Submenu* open = submenu(level)) {
        if (open->rowID == row.id) {
            // Back on the row that owns the open submenu: that submenu stays, but anything opened
            // from inside it closes.
            closeWork.cancel();
            closeSubmenus(level + 1);
            return;
        }
        if (isHeading(open->frame)) {
            // At the root, crossing further rows does not restart a running grace, so a slow
            // diagonal still ends 0.3 s after the first row crossed.
            if (!closeWork.isPending()) {
                closeWork = MainQueue::shared().postAfter(closeGrace, [this, level] {
                    closeSubmenus(level);
                    DockMenuModel* levelModel = model(level);
                    const DockMenuRow* highlighted = levelModel ? levelModel->highlightedRow() : nullptr;
                    // The pointer settled on another parent row while the grace ran.
                    if (highlighted && highlighted->item && highlighted->item->enabled &&
                        highlighted->item->hasSubmenu())
                        openSubmenu(*highlighted, level);
                });
            }
            return;
        }
        closeWork.cancel();
        closeSubmenus(level);
    }
    if (row.item && row.item->enabled && row.item->hasSubmenu()) {
        // The id is captured, not the row, because the model's rows may change during the delay;
        // the row is looked up again when the timer fires.
        const int rowID = row.id;
        openWork = MainQueue::shared().postAfter(openDelay, [this, level, rowID] {
            DockMenuModel* levelModel = model(level);
            if (!levelModel || levelModel->highlighted() != rowID || submenu(level))
                return;
            if (const DockMenuRow* still = levelModel->row(rowID))
                openSubmenu(*still, level);
        });
    }
}

void DockMenuPresenterState::openSubmenu(const DockMenuRow& row, int level) {
    if (!row.item || !row.item->hasSubmenu() || !model(level))
        return;
    // Leaves exactly `level` submenus on the stack, so the push below lands at index `level`.
    closeSubmenus(level);
    // The new level starts with the same alternates as its parent, as Option may already be down.
    const bool optionHeld = model(level)->alternatesShown();
    Submenu opened;
    opened.rowID = row.id;
    opened.model = std::make_unique<DockMenuModel>(std::make_shared<const DockMenu>(row.item->submenu), optionHeld);
    opened.frame = placeSubmenu(level, row.id);
    wire(*opened.model, level + 1);
    submenus.push_back(std::move(opened));
    if (DockMenuModel* parent = model(level))
        parent->setHighlighted(row.id);
    onLevelsChanged();
}

// The number given is also the number of submenus kept: 0 leaves just the root, 1 the root and its
// submenu.
void DockMenuPresenterState::closeSubmenus(int fromLevel) {
    openWork.cancel();
    closeWork.cancel();
    const bool closing = openSubmenuCount() > fromLevel;
    while (openSubmenuCount() > fromLevel)
        submenus.pop_back();
    if (closing)
        onLevelsChanged();
}

std::vector<int> DockMenuPresenterState::showAlternates(bool optionHeld) {
    std::vector<int> changed;
    for (int level = 0; level <= openSubmenuCount(); ++level) {
        DockMenuModel* levelModel = model(level);
        if (levelModel && levelModel->showAlternates(optionHeld))
            changed.push_back(level);
    }
    return changed;
}

void DockMenuPresenterState::setSubmenuFrame(int level, const Rect& frame) {
    if (level >= 1 && level - 1 < openSubmenuCount())
        submenus[static_cast<std::size_t>(level - 1)].frame = frame;
}

// Extends the line from the oldest to the newest trail point to the panel's near edge. From (100,
// 100) to (110, 104) with the edge at x 210, it meets y 104 + 4 × 100 / 10 = 144, a hit when that
// lies within the panel's height plus 8 points either way.
bool DockMenuPresenterState::isHeading(const Rect& panel) const {
    if (trail.empty())
        return false;
    const Point p = trail.back();
    const Point oldest = trail.front();
    const double dx = p.x - oldest.x;
    const double dy = p.y - oldest.y;
    if (std::hypot(dx, dy) <= 1)
        return false;
    const double minX = panel.origin.x;
    const double maxX = panel.origin.x + panel.size.width;
    double edge = 0;
    if (minX >= p.x - 1) {
        // Also keeps the division below from meeting a dx of zero.
        if (dx <= 0)
            return false;
        edge = minX;
    } else if (maxX <= p.x + 1) {
        if (dx >= 0)
            return false;
        edge = maxX;
    } else {
        return true;
    }
    const double y = p.y + dy * (edge - p.x) / dx;
    return panel.origin.y - 8 <= y && y <= panel.origin.y + panel.size.height + 8;
}

bool DockMenuPresenterState::key(Key pressed) {
    if (!root)
        return false;
    // Keys act on the deepest open level, even when the pointer rests on another.
    const int deepest = openSubmenuCount();
    DockMenuModel* levelModel = model(deepest);
    switch (pressed) {
    case Key::up: levelModel->move(-1); return true;
    case Key::down: levelModel->move(1); return true;
    case Key::choose:
        if (const DockMenuRow* row = levelModel->highlightedRow())
            levelModel->perform(*row);
        return true;
    case Key::escape: close(); return true;
    case Key::left:
        if (deepest > 0)
            closeSubmenus(deepest - 1);
        return true;
    case Key::right:
        if (const DockMenuRow* row = levelModel->highlightedRow()) {
            if (row->item && row->item->enabled && row->item->hasSubmenu()) {
                openSubmenu(*row, deepest);
                // Moves the highlight into the new level, which the choose key does not do.
                if (DockMenuModel* opened = model(deepest + 1))
                    opened->move(1);
            }
        }
        return true;
    case Key::other: return false;
    }
    return false;
}

} // namespace harbex
