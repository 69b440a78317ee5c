#pragma once

#include "Dock/Launchpad/Views/LaunchpadController.h"

#include <memory>

namespace harbex {

namespace ui {
class Panel;
}

// The launcher's window on Qt: a transparent panel one level above the dock
// that can take the keyboard. A click in another of our windows, or the panel
// losing focus, counts as an outside click (there is no global monitor here).
class QtLauncherWindow final : public LauncherWindow {
public:
    QtLauncherWindow();
    ~QtLauncherWindow() override;

    bool isVisible() const override;
    void setContent(std::function<ui::View()> body, Size size) override;
    void setFrame(const Rect& frame) override;
    void setAlpha(double alpha) override;
    void makeKeyAndOrderFront() override;
    void orderOut() override;
    void displayOnce() override;
    std::optional<Rect> screenFrame(const std::string& testId) const override;

    ui::Panel& panel() { return *panel_; }

private:
    class Watcher;
    std::unique_ptr<ui::Panel> panel_;
    std::unique_ptr<Watcher> watcher;
};

} // namespace harbex
