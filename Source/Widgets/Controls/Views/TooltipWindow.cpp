/*
 * Draws the hint and shows it in one reused panel. Each show stores the text, measures the hint,
 * finds the screen under the control's centre and lets TooltipPlacement choose the origin before
 * the panel is moved and ordered front.
 */
#include "Widgets/Controls/Views/TooltipWindow.h"

#include "UI/Qt/Layout.h"
#include "UI/Qt/Windows.h"

#include <QGuiApplication>
#include <QScreen>

namespace harbex {

using namespace ui;

View tooltipHint(const std::string& text, ColorScheme scheme) {
    return Text(text)
        .font(Font::system(11))
        .foregroundStyle(scheme == ColorScheme::dark ? Color::white : Color(0.1, 0.1, 0.1))
        .lineLimit(1)
        .fixedSize()
        .paddingHorizontal(7)
        .paddingVertical(3)
        // A regular material's look, solid: a hint panel has nothing of ours behind it to blur.
        .background(
            RoundedRectangle(5, CornerStyle::continuous)
                .fill(scheme == ColorScheme::dark ? Color(0.17, 0.17, 0.19, 0.96) : Color(0.98, 0.98, 0.98, 0.96)))
        .overlay(RoundedRectangle(5, CornerStyle::continuous).strokeBorder(Paint(Style::primary).opacity(0.12), 0.5))
        .padding(4)
        .shadow({Color::black.opacity(0.25), 3, 0, 1})
        .colorScheme(scheme);
}

TooltipWindow& TooltipWindow::shared() {
    static TooltipWindow window;
    return window;
}

// Defined here, where Panel is a complete type, because the header only declares it and unique_ptr
// needs the full type to delete it.
TooltipWindow::TooltipWindow() = default;
TooltipWindow::~TooltipWindow() = default;

void TooltipWindow::show(const std::string& newText, std::optional<Rect> anchor) {
    // Without an anchor nothing changes: a hint already on screen stays as it is.
    if (!anchor)
        return;
    text = newText;
    if (!panel) {
        // The panel's content reads the text and scheme members whenever it is built, so later
        // hints need only new values and an invalidated scene.
        panel = std::make_unique<Panel>([this] { return tooltipHint(text, scheme); });
        panel->setIgnoresMouseEvents(true);
        panel->setCanBecomeKey(false);
    }
    const Size size = sizeThatFits(tooltipHint(text, scheme), Proposal::unspecified());
    std::optional<Rect> screenArea;
    const QPoint centre(static_cast<int>(anchor->midX()), static_cast<int>(anchor->midY()));
    // When no screen contains the centre, the area stays empty and the hint goes above the control
    // without any clamping.
    if (const QScreen* screen = QGuiApplication::screenAt(centre)) {
        const QRect area = screen->availableGeometry();
        screenArea = Rect{{double(area.x()), double(area.y())}, {double(area.width()), double(area.height())}};
    }
    const Point origin = TooltipPlacement::origin(*anchor, size, screenArea);
    frame_ = {origin, size};
    // Set on every show, since the one panel serves controls in windows of different levels.
    panel->setLevel(WindowLevel{hintedLevel + 1});
    panel->setFrame(frame_);
    panel->scene().invalidate();
    panel->show();
    panel->orderFront();
    this->visible = true;
}

void TooltipWindow::hide() {
    if (panel)
        panel->hide();
    visible = false;
}

std::optional<Rect> TooltipWindow::shownFrame() const {
    // The frame keeps its last value after hiding, so it is returned only while both the flag and
    // the panel say visible.
    return visible && panel && panel->isVisible() ? std::optional<Rect>(frame_) : std::nullopt;
}

} // namespace harbex
