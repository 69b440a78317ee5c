#pragma once

#include "Dock/Core/DockSettings.h"
#include "Foundation/UserDefaults.h"
#include "Settings/Window/SettingsUndo.h"

#include <functional>
#include <memory>

namespace harbex {

class LayoutHistory;

// The settings window's undo manager for the dock's layout: every question is
// answered by the layout history, and nothing can be undone or redone while
// the layout is locked.
class LayoutUndoManager final : public SettingsUndoManager {
public:
    LayoutUndoManager(std::function<LayoutHistory*()> history, std::shared_ptr<UserDefaults> defaults);

    bool canUndo() const override;
    bool canRedo() const override;
    std::string undoMenuItemTitle() const override;
    std::string redoMenuItemTitle() const override;
    void undo() override;
    void redo() override;

private:
    bool locked() const;
    std::function<LayoutHistory*()> history;
    std::shared_ptr<UserDefaults> defaults;
};

} // namespace harbex
