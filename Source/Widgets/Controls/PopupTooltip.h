#pragma once

#include "Foundation/Geometry.h"
#include "Foundation/MainQueue.h"
#include "UI/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace harbex {

// Where a hint goes: centred 2 points above its control, below it when it would
// rise past the top of the visible frame, and kept 4 points inside the frame's
// sides (the right margin wins when both cannot hold). Screen coordinates with
// y growing downwards.
namespace TooltipPlacement {
inline constexpr double gap = 2;        // points between the control and the hint
inline constexpr double sideMargin = 4; // points from the screen's sides
Point origin(Rect anchor, Size tooltip, std::optional<Rect> visibleFrame);
} // namespace TooltipPlacement

// The one floating hint window of the popups: it never takes key status or
// clicks, and sits one level above the hinted control's window.
class TooltipPresenter {
public:
    virtual ~TooltipPresenter() = default;
    // `anchor` is the control's frame on screen; nothing when it is not on screen.
    virtual void show(const std::string& text, std::optional<Rect> anchor) = 0;
    virtual void hide() = 0;
};

// One hinted control's hover: a hint 0.7 s after the pointer entered and stayed,
// gone at once when it leaves, on a tap, or when the control disappears.
class PopupTooltipState {
public:
    static constexpr double delay = 0.7; // seconds

    PopupTooltipState(std::string text, TooltipPresenter& presenter, std::function<std::optional<Rect>()> anchor);
    ~PopupTooltipState();

    void hover(bool inside);
    void tapped();
    void disappeared();
    bool hovering() const { return hovering_; }

private:
    std::string text;
    TooltipPresenter& presenter;
    std::function<std::optional<Rect>()> anchor;
    bool hovering_ = false;
    TaskHandle pending;
};

// The modifier form: `content` with its hover, tap and disappearance wired to `state`.
ui::View popupTooltip(ui::View content, const std::shared_ptr<PopupTooltipState>& state);

} // namespace harbex
