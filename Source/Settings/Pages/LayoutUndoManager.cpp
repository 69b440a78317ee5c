/*
 * Answers the settings window's undo questions by asking the layout history. The history is
 * fetched anew through a callback at each call and not kept, so it may come and go; without one
 * there is nothing to undo or redo and the titles are plain.
 */
#include "Settings/Pages/LayoutUndoManager.h"

#include "Dock/Profiles/LayoutHistory.h"

namespace harbex {

LayoutUndoManager::LayoutUndoManager(std::function<LayoutHistory*()> history, std::shared_ptr<UserDefaults> defaults)
    : history(std::move(history)), defaults(std::move(defaults)) {}

// Without defaults there is no lock to read, and the layout counts as unlocked.
bool LayoutUndoManager::locked() const { return defaults && DockSettings::layoutLocked.get(*defaults); }

bool LayoutUndoManager::canUndo() const {
    const LayoutHistory* h = history ? history() : nullptr;
    return h && !h->undoSteps().empty() && !locked();
}

bool LayoutUndoManager::canRedo() const {
    const LayoutHistory* h = history ? history() : nullptr;
    return h && !h->redoSteps().empty() && !locked();
}

std::string LayoutUndoManager::undoMenuItemTitle() const {
    const LayoutHistory* h = history ? history() : nullptr;
    return h ? h->undoTitle() : "Undo";
}

std::string LayoutUndoManager::redoMenuItemTitle() const {
    const LayoutHistory* h = history ? history() : nullptr;
    return h ? h->redoTitle() : "Redo";
}

void LayoutUndoManager::undo() {
    if (LayoutHistory* h = history ? history() : nullptr)
        h->undo();
}

void LayoutUndoManager::redo() {
    if (LayoutHistory* h = history ? history() : nullptr)
        h->redo();
}

} // namespace harbex
