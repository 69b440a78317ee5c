#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace harbex {

// What the settings window's Undo and Redo commands ask of an undo manager.
class SettingsUndoManager {
public:
    virtual ~SettingsUndoManager() = default;
    virtual bool canUndo() const = 0;
    virtual bool canRedo() const = 0;
    virtual std::string undoMenuItemTitle() const = 0;
    virtual std::string redoMenuItemTitle() const = 0;
    virtual void undo() = 0;
    virtual void redo() = 0;
};

// The plain manager that text editing uses: a stack of registered undo actions.
class PlainUndoManager final : public SettingsUndoManager {
public:
    // One change: how to take it back and how to make it again.
    void registerChange(std::string name, std::function<void()> undo, std::function<void()> redo);
    bool canUndo() const override { return !undoStack.empty(); }
    bool canRedo() const override { return !redoStack.empty(); }
    std::string undoMenuItemTitle() const override;
    std::string redoMenuItemTitle() const override;
    void undo() override;
    void redo() override;

private:
    struct Entry {
        std::string name;
        std::function<void()> undo, redo;
    };
    std::vector<Entry> undoStack, redoStack;
};

// The window's pair: the dock layout's manager, and the plain one while a text
// field is being edited, so that Undo acts on the text there and on the dock
// layout everywhere else.
class SettingsUndo {
public:
    explicit SettingsUndo(std::unique_ptr<SettingsUndoManager> layout = nullptr);
    SettingsUndoManager& managerFor(bool textViewIsFirstResponder);
    PlainUndoManager& plain() { return plain_; }
    // None puts back the manager with nothing to undo.
    void setLayoutManager(std::unique_ptr<SettingsUndoManager> layout);

private:
    std::unique_ptr<SettingsUndoManager> layout_;
    PlainUndoManager plain_;
};

} // namespace harbex
