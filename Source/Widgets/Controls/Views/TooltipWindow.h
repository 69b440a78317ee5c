#pragma once

#include "UI/View.h"
#include "Widgets/Controls/PopupTooltip.h"

#include <memory>

namespace harbex {

namespace ui {
class Panel;
struct WindowLevel;
} // namespace ui

// The hint itself: 11-point text on one line, padded 7 × 3, on a 5-point
// rounded material with a faint inner border, 4 points of room for its shadow.
ui::View tooltipHint(const std::string& text, ui::ColorScheme scheme = ui::ColorScheme::light);

// The shared floating hint panel: ignores the mouse, never becomes key, and
// shows one hint at a time one level above the hinted control's window.
class TooltipWindow final : public TooltipPresenter {
public:
    static TooltipWindow& shared();
    TooltipWindow();
    ~TooltipWindow() override;

    void show(const std::string& text, std::optional<Rect> anchor) override;
    void hide() override;

    // The level of the window whose control is hinted; the hint goes one above.
    void setHintedWindowLevel(int level) { hintedLevel = level; }
    void setScheme(ui::ColorScheme scheme) { this->scheme = scheme; }
    // Where the hint is on screen; none while it is not shown.
    std::optional<Rect> shownFrame() const;

private:
    std::unique_ptr<ui::Panel> panel;
    std::string text;
    int hintedLevel = 0;
    ui::ColorScheme scheme = ui::ColorScheme::light;
    bool visible = false;
    Rect frame_;
};

} // namespace harbex
