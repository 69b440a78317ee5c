/*
 * Shows a small panel that tracks the pointer during a drag. begin stores the picture, resets the
 * flags and starts a repeating timer, whose follow moves the panel and ends the drag when the
 * buttons come up. The panel's content is rebuilt by body from the members, so setRemoving and
 * vanish change a flag first and then invalidate the scene.
 */
#include "Dock/Views/DragGhost.h"

#include "Dock/Views/DockTileImage.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/Windows.h"
#include "UI/Services.h"

#include <algorithm>
#include <cmath>

namespace harbex {

namespace {

constexpr const char* removeText = "Remove";

ui::View badge(double width) {
    using namespace ui;
    return Text(removeText)
        .font(Font::system(DragGhost::fontSize))
        .foregroundStyle(ui::Style::primary)
        .frame(width, DragGhost::badgeHeight)
        .background(RoundedRectangle(DragGhost::badgeHeight / 2).fill(Color(0.96, 0.96, 0.97, 0.92)))
        .overlay(RoundedRectangle(DragGhost::badgeHeight / 2).strokeBorder(Color(1, 1, 1, 0.18), 0.5))
        .testId("ghost.badge");
}

} // namespace

DragGhost::DragGhost() = default;

DragGhost::~DragGhost() {
    // Both pending callbacks capture this, so they are stopped before the object goes away.
    timer.invalidate();
    vanished.cancel();
}

double DragGhost::badgeWidth() {
    const Size text =
        ui::sizeThatFits(ui::Text(removeText).font(ui::Font::system(fontSize)), ui::Proposal::unspecified());
    return std::ceil(text.width) + 2 + 24;
}

// With a 64 by 64 icon, a badge 74 wide and the pointer at (500, 400), the frame is 74 wide and 64
// + 22 + 26 = 112 high, at x 463 and y 400 + 32 - 112 = 320. Its bottom is 432, which puts the
// icon's middle at 400.
Rect DragGhost::frameFor(Point pointer, Size icon) {
    const double width = std::max(icon.width, badgeWidth());
    const double height = icon.height + badgeLift + badgeHeight;
    // The icon's middle on the pointer; the badge above it.
    return Rect(std::round(pointer.x - width / 2), std::round(pointer.y + icon.height / 2 - height), width, height);
}

ui::View DragGhost::body(const DockImageRef& image, Size icon, bool removing, bool vanishing) {
    using namespace ui;
    // Has to match the size frameFor computes, or the icon would no longer sit centred on the
    // pointer.
    const double width = std::max(icon.width, badgeWidth());
    View picture = image ? DockTileImage(*image, icon.width).frame(icon.width, icon.height)
                         : View(Rectangle().fill(Color::clear).frame(icon.width, icon.height));
    picture = picture.scaleEffect(vanishing ? 0.5 : 1).opacity(vanishing ? 0 : 1).testId("ghost.icon");
    // The badge keeps its place at opacity 0, so the icon does not shift when it appears and the
    // change can fade.
    return VStack(Alignment::center, badgeLift,
                  {
                      badge(badgeWidth()).opacity(removing && !vanishing ? 1 : 0),
                      picture,
                  })
        .frame(width, icon.height + badgeLift + badgeHeight);
}

bool DragGhost::isShowing() const { return panel_ && panel_->isVisible(); }

void DragGhost::begin(DockImageRef picture, Size size) {
    if (!panel_) {
        panel_ = std::make_unique<ui::Panel>([this] { return body(image, iconSize, removing, vanishing); });
        panel_->setIgnoresMouseEvents(true);
        panel_->setLevel(ui::WindowLevel::popUpMenu);
    }
    // A hide still pending from the last vanish would otherwise take away the panel of this new
    // drag.
    vanished.cancel();
    image = std::move(picture);
    iconSize = size;
    removing = false;
    vanishing = false;
    // Placed before it is shown, so the reused panel does not flash up where the last drag ended.
    place();
    redraw(std::nullopt);
    panel_->setWindowOpacity(1);
    panel_->show();
    panel_->orderFront();
    timer = MainQueue::shared().scheduleRepeating(followInterval, 0, [this] { follow(); });
}

void DragGhost::follow() {
    if (!isShowing())
        return;
    place();
    // Let go without the badge: the drag is over and nothing is removed.
    if (ui::Services::shared().pointer().pressedButtons() == 0 && !removing)
        end();
}

void DragGhost::setRemoving(bool value) {
    if (value == removing)
        return;
    removing = value;
    if (panel_)
        redraw(ui::Animation::easeInOut(badgeFade));
}

void DragGhost::end() {
    timer.invalidate();
    removing = false;
    if (!isShowing())
        return;
    panel_->hide();
    image.reset();
}

void DragGhost::vanish() {
    timer.invalidate();
    removing = false;
    if (!isShowing())
        return;
    // With the timer stopped, the icon shrinks where it was let go instead of following the
    // pointer. The delay below equals the animation's length, so the panel hides once the fade is
    // done.
    vanishing = true;
    redraw(ui::Animation::easeIn(vanishDuration));
    vanished = MainQueue::shared().postAfter(vanishDuration, [this] {
        // A new drag that began meanwhile keeps the panel.
        if (timer.isValid() || removing)
            return;
        vanishing = false;
        panel_->hide();
        image.reset();
    });
}

void DragGhost::place() {
    const Rect frame = frameFor(ui::Services::shared().pointer().location(), iconSize);
    // The timer fires up to 120 times a second, so a pointer at rest costs no window changes.
    if (panel_->frame() == frame)
        return;
    panel_->setFrame(frame);
    panel_->scene().setSize(frame.size);
}

void DragGhost::redraw(std::optional<ui::Animation> animation) {
    if (animation)
        ui::withAnimation(*animation, [this] { panel_->scene().invalidate(); });
    else
        panel_->scene().invalidate();
}

} // namespace harbex
