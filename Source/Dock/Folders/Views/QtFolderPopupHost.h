#pragma once

#include "Dock/Folders/Views/FolderPopupHost.h"

#include <functional>
#include <memory>

class QWidget;

namespace harbex {

namespace ui {
class Panel;
}

// The folder popup's panel on Qt: transparent, one level above the dock, able
// to take the keyboard. Mouse-downs in our other windows are reported with the
// window's role; the panel losing focus to another program, or a press outside
// our windows that the desktop tells of, counts as a click there.
class QtFolderPopupHost final : public FolderPopupHost {
public:
    QtFolderPopupHost();
    ~QtFolderPopupHost() override;

    bool isVisible() const override;
    void setContent(std::function<ui::View()> body) override;
    Size fittingSize() override;
    void setFrame(const Rect& frame) override;
    void orderFront() override;
    void orderOut() override;

    // What a window of ours is to the popup; the dock panel's owner sets it.
    // Left empty, every other window is just another window.
    std::function<FolderPopupMouseDown::Where(const QWidget* window)> classify;

    ui::Panel& panel() { return *panel_; }

private:
    class Watcher;
    std::unique_ptr<ui::Panel> panel_;
    std::unique_ptr<Watcher> watcher;
    std::function<ui::View()> body;
    std::shared_ptr<void> outsidePresses; // heard while the panel shows
};

} // namespace harbex
