#pragma once

#include "Foundation/Subscription.h"
#include "Widgets/MenuBar/MenuBarStripController.h"
#include "Widgets/MenuBar/Views/MenuBarSegmentView.h"

#include <functional>
#include <memory>
#include <vector>

namespace harbex {

namespace ui {
class Panel;
}

// The strip's own frameless window along the top edge of the first screen (a
// live text strip inside a system menu bar does not exist here), right-aligned
// like a status item and as wide as its segments.
class MenuBarStripPanel final : public MenuBarStripWindow {
public:
    using ContentFor = std::function<std::pair<MenuBarSegmentParts, MenuBarValueContent>(const MenuBarItemKind&)>;

    explicit MenuBarStripPanel(ContentFor contentFor, double height = 24);
    ~MenuBarStripPanel() override;

    // Follows the controller's state and reports the laid-out frames back to it.
    void attach(MenuBarStripController& controller);

    void show() override;
    void hide() override;
    std::optional<Rect> frame() const override;
    // The window is on the screen.
    bool isVisible() const;
    void setWidth(double width) override;

    ui::View body() const;
    // Lays the strip out and reports each segment's frame and the strip's width.
    void relayout();

private:
    ContentFor contentFor;
    double height;
    MenuBarStripController* controller = nullptr;
    std::unique_ptr<ui::Panel> panel;
    std::vector<Subscription> subscriptions;
    double width = 40;
    bool shown = false;
};

} // namespace harbex
