/*
 * Keeps two undo histories apart and hands out the one that fits the keyboard focus. In the plain
 * manager a change moves between an undo and a redo stack as it is taken back or made again, and
 * registering a new change empties the redo stack. The layout's manager comes from outside, with a
 * do-nothing one in its place when there is none.
 */
#include "Settings/Window/SettingsUndo.h"

namespace harbex {

void PlainUndoManager::registerChange(std::string name, std::function<void()> undo, std::function<void()> redo) {
    undoStack.push_back({std::move(name), std::move(undo), std::move(redo)});
    // The undone changes were recorded against a state that the new change has replaced, so they
    // can't be made again on top of it.
    redoStack.clear();
}

std::string PlainUndoManager::undoMenuItemTitle() const {
    // The condition covers both an empty stack and a change without a name; either gives the bare
    // word.
    return undoStack.empty() || undoStack.back().name.empty() ? "Undo" : "Undo " + undoStack.back().name;
}

std::string PlainUndoManager::redoMenuItemTitle() const {
    return redoStack.empty() || redoStack.back().name.empty() ? "Redo" : "Redo " + redoStack.back().name;
}

void PlainUndoManager::undo() {
    if (undoStack.empty())
        return;
    // Moved out and popped before its callback runs, so the entry stays valid even if the callback
    // alters the stacks.
    Entry entry = std::move(undoStack.back());
    undoStack.pop_back();
    // Calling an empty std::function throws, so a change without an undo action just crosses to
    // the redo stack.
    if (entry.undo)
        entry.undo();
    redoStack.push_back(std::move(entry));
}

void PlainUndoManager::redo() {
    if (redoStack.empty())
        return;
    Entry entry = std::move(redoStack.back());
    redoStack.pop_back();
    if (entry.redo)
        entry.redo();
    // Pushed directly, because registerChange would clear the redo entries still waiting.
    undoStack.push_back(std::move(entry));
}

namespace {
// Until the application hands in the layout's manager there is nothing to undo.
class NothingToUndo final : public SettingsUndoManager {
public:
    bool canUndo() const override { return false; }
    bool canRedo() const override { return false; }
    std::string undoMenuItemTitle() const override { return "Undo"; }
    std::string redoMenuItemTitle() const override { return "Redo"; }
    void undo() override {}
    void redo() override {}
};
} // namespace

SettingsUndo::SettingsUndo(std::unique_ptr<SettingsUndoManager> layout)
    : layout_(layout ? std::move(layout) : std::make_unique<NothingToUndo>()) {}

void SettingsUndo::setLayoutManager(std::unique_ptr<SettingsUndoManager> layout) {
    // layout_ is never left null, which managerFor relies on. The former manager is destroyed
    // here, so references to it from managerFor must not be kept.
    layout_ = layout ? std::move(layout) : std::make_unique<NothingToUndo>();
}

SettingsUndoManager& SettingsUndo::managerFor(bool textViewIsFirstResponder) {
    if (textViewIsFirstResponder)
        return plain_;
    return *layout_;
}

} // namespace harbex
