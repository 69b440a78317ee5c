/*
 * Shows the strip in a window and tells the controller where its segments lie. A change of kinds
 * leads to relayout(), which measures the view and reports frames and width; a change of the open
 * kind just redraws. Hovers and taps go the other way, to the controller. attach() has to come
 * before show() for there to be a strip to draw, since body() is empty without a controller.
 */
#include "Widgets/MenuBar/Views/MenuBarStripPanel.h"

#include "UI/Qt/Inspector.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/Windows.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace harbex {

MenuBarStripPanel::MenuBarStripPanel(ContentFor contentFor, double height)
    : contentFor(std::move(contentFor)), height(height) {}

// Defined here because the header merely declares ui::Panel, and destroying the unique_ptr needs
// the complete type.
MenuBarStripPanel::~MenuBarStripPanel() = default;

void MenuBarStripPanel::attach(MenuBarStripController& owner) {
    // The pointer isn't owned: the controller has to live as long as the panel can still draw, lay
    // out or be pressed.
    controller = &owner;
    subscriptions.push_back(owner.state.kinds.observeDidChange([this](const auto&) { relayout(); }));
    // The open highlight changes a fill and no sizes, so the reported frames stay valid and a
    // redraw is enough.
    subscriptions.push_back(owner.state.open.observeDidChange([this](const auto&) {
        if (panel)
            panel->scene().invalidate();
    }));
}

ui::View MenuBarStripPanel::body() const {
    if (!controller)
        return ui::EmptyView();
    // Entering or leaving a segment is when a rest on it can begin or end.
    auto strip =
        MenuBarStripView(controller->state.kinds.get(), controller->state.open.get(), height, contentFor, [this](bool) {
            if (controller)
                controller->pointerMoved();
        });
    // With no menu bar behind it, the strip brings a bar of its own to stand on.
    strip = strip.background(ui::RoundedRectangle(6, ui::CornerStyle::continuous)
                                 .fill(ui::Paint(ui::Style::windowBackground).opacity(0.92)));
    // One press target over the whole strip: the controller decides which segment it meant.
    return strip.onTap([this] {
        if (controller)
            controller->pressed();
    });
}

void MenuBarStripPanel::relayout() {
    if (!controller)
        return;
    // The view is measured apart from the window, so frames can be reported before a panel exists.
    // It is first asked for its ideal width, then laid out at that width and the strip's height.
    const ui::View view = body();
    const Size ideal = ui::sizeThatFits(view, ui::Proposal::unspecified());
    ui::Inspector inspector(view, {ideal.width, height});
    for (const auto& kind : controller->state.kinds.get())
        if (auto element = inspector.find(ui::TestId{segmentTestId(kind)}))
            controller->reportFrame(kind, inspector.frame(*element));
    controller->reportWidth(ideal.width);
    if (panel)
        panel->scene().invalidate();
}

void MenuBarStripPanel::show() {
    if (!panel) {
        panel = std::make_unique<ui::Panel>([this] { return body(); });
        panel->setLevel(ui::WindowLevel::statusBar);
    }
    relayout();
    // setWidth() can't place a window that doesn't exist yet, so a panel just created gets its
    // frame here, from the remembered width.
    setWidth(width);
    panel->show();
    panel->orderFront();
    shown = true;
}

bool MenuBarStripPanel::isVisible() const { return panel && panel->isVisible(); }

void MenuBarStripPanel::hide() {
    if (panel)
        panel->hide();
    shown = false;
}

std::optional<Rect> MenuBarStripPanel::frame() const {
    if (!panel || !shown)
        return std::nullopt;
    return panel->frame();
}

void MenuBarStripPanel::setWidth(double newWidth) {
    // Rounded up so that a fractional width doesn't cut the last segment; 180.2 becomes 181. It is
    // stored even without a panel, for the next show().
    width = std::ceil(newWidth);
    if (!panel)
        return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1440, 900);
    // QRect::right() is the last column inside the rectangle, hence the 1. On a screen 1440 wide
    // starting at 0, a strip of 200 begins at 1439 + 1 - 200 - 8 = 1232, leaving 8 points at the
    // right.
    panel->setFrame(Rect{{area.right() + 1 - width - 8, static_cast<double>(area.top())}, {width, height}});
}

} // namespace harbex
