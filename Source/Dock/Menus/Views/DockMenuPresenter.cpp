/*
 * Keeps one window on the screen for each open level of a dock menu and passes input on to the
 * menu's state. show() opens the state first, builds and places the root window, then starts the
 * event filter, the watch for outside presses, the pointer hold and a timer. Submenus arrive
 * through the callbacks set in the constructor: the state asks for a frame, then reports its
 * levels, and the window list is brought in line. Entry i of that list belongs to level i of the
 * state. Row frames recorded after a layout are what submenus, and the root beside a vertical
 * dock, are placed by.
 */
#include "Dock/Menus/Views/DockMenuPresenter.h"

#include "Dock/Menus/DockMenuPlacement.h"
#include "Dock/Menus/Slots/DockSlotMenus.h"
#include "Dock/Menus/Views/DockMenuContent.h"
#include "UI/Qt/Canvas.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/Windows.h"
#include "UI/Qt/X11Desktop.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace harbex {

namespace {

ui::Edge rootEdge(DockPlacement placement) {
    switch (DockMenuPlacement::rootSide(placement)) {
    case DockMenuPlacement::Side::above: return ui::Edge::top;
    case DockMenuPlacement::Side::below: return ui::Edge::bottom;
    case DockMenuPlacement::Side::leading: return ui::Edge::leading;
    case DockMenuPlacement::Side::trailing: return ui::Edge::trailing;
    }
    return ui::Edge::top;
}

// The side of the root window that faces the tile: where its arrow stands out.
ui::Edge facing(ui::Edge shown) {
    switch (shown) {
    case ui::Edge::top: return ui::Edge::bottom;
    case ui::Edge::bottom: return ui::Edge::top;
    case ui::Edge::leading: return ui::Edge::trailing;
    case ui::Edge::trailing: return ui::Edge::leading;
    }
    return ui::Edge::bottom;
}

// Measures the view with an empty proposal and rounds up to whole points, so 181.2 by 93.5 becomes
// 182 by 94. Rounding down could cut off the last fraction of a row.
Size fitted(const ui::View& view) {
    const Size size = ui::sizeThatFits(view, ui::Proposal{});
    return {std::ceil(size.width), std::ceil(size.height)};
}

} // namespace

// Sees this application's events while a menu is open: clicks in our other
// windows close it (and still reach their target), keys drive it, Option swaps alternates,
// and pointer moves feed the trail that keeps a submenu open.
class DockMenuPresenter::Catcher : public QObject {
public:
    // Installed on the application object, so events for all of its windows pass through here
    // before their targets get them. The filter lasts exactly as long as this object.
    explicit Catcher(DockMenuPresenter& presenter) : presenter(presenter) { qApp->installEventFilter(this); }
    ~Catcher() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            // Qt hands a press to the window's QWindow before its widget: only
            // the widget's copy says which of our windows was pressed.
            if (!watched->isWidgetType())
                return false;
            const auto* press = static_cast<QMouseEvent*>(event);
            const auto* widget = static_cast<QWidget*>(watched);
            const QWidget* window = widget->window();
            // While the pointer is held, a press elsewhere arrives at the menu's window with a
            // position outside it: x = -30 in a window 200 wide is off the menu.
            const bool offTheMenu = !window->rect().contains(widget->mapTo(window, press->position().toPoint()));
            // Closing the menu ends this catcher: nothing of it is used after.
            DockMenuPresenter& owner = presenter;
            owner.mousePressed(window, offTheMenu);
            // A press outside the application that the held pointer brought to the menu goes no further.
            return offTheMenu && !owner.state().isOpen();
        }
        case QEvent::MouseMove: {
            // As with presses, the QWindow's copy is skipped, so one movement is not fed to the
            // trail twice.
            if (!watched->isWidgetType())
                return false;
            const auto* move = static_cast<QMouseEvent*>(event);
            presenter.pointerMoved({move->globalPosition().x(), move->globalPosition().y()});
            return false;
        }
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Option counts on both press and release, because the alternates show only while it
            // is down. It is never swallowed, so the focused widget still sees it.
            if (key->key() == Qt::Key_Alt) {
                presenter.optionChanged(event->type() == QEvent::KeyPress);
                return false;
            }
            // Other keys act on the press alone. Answering true stops the event here; a key the
            // menu has no use for travels on to its target.
            return event->type() == QEvent::KeyPress && presenter.keyPressed(key->key());
        }
        default: return false;
        }
    }

private:
    DockMenuPresenter& presenter;
};

DockMenuPresenter& DockMenuPresenter::shared() {
    // Never destroyed: its windows and event filter must not outlive the application object.
    static auto* presenter = new DockMenuPresenter;
    return *presenter;
}

DockMenuPresenter::DockMenuPresenter() {
    // The state decides what opens and when; it asks here for the one thing that depends on the
    // screen, a submenu's frame, and the other two callbacks let the windows follow it.
    state_.placeSubmenu = [this](int level, int rowID) { return placeSubmenu(level, rowID); };
    state_.onLevelsChanged = [this] { sync(); };
    state_.onClose = [this] { tearDown(); };
}

DockMenuPresenter::~DockMenuPresenter() {
    // The callbacks are emptied before close(), so that it cannot reach tearDown(), which would
    // hand the windows to deleteLater() and clear the list. Here they are deleted directly
    // instead.
    state_.onClose = [] {};
    state_.onLevelsChanged = [] {};
    state_.close();
    for (ui::Panel* panel : windows)
        delete panel;
}

// ---- Opening and closing ----

void DockMenuPresenter::show(DockMenu menu, const Rect& anchorFrame, DockPlacement dockPlacement) {
    // Closing comes before the check for an empty menu, so an empty one still replaces what was
    // open. It also empties the window list, which makes the new root entry 0.
    close();
    if (DockMenuModel::rows(menu, false).empty())
        return;
    anchor = anchorFrame;
    placement = dockPlacement;
    // The catcher does not exist yet, and a key that is already down sends no new press, so the
    // modifier is asked for directly.
    const bool optionHeld = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
    // The state must be open before the root window is measured, since rootBody() answers an empty
    // view without a level 0 model.
    state_.open(std::make_shared<const DockMenu>(std::move(menu)), optionHeld);

    // The panel gets a function, not a finished view: each rebuild of its scene reads the current
    // model, edge and arrow position.
    auto* root = new ui::Panel([this] { return rootBody(); });
    root->setLevel(ui::WindowLevel::popUpMenu);
    root->setCanBecomeKey(true);
    root->onCancel = [this] { close(); };
    // Listed before placeRoot(), which finds the root through window(0) and would otherwise return
    // without placing it.
    windows.push_back(root);
    placeRoot();
    root->show();
    root->orderFront();
    root->activateWindow();
    recordFrames(0);
    // The first row lines up with the tile once its frame is known.
    if (isVertical(placement))
        placeRoot();

    catcher = std::make_unique<Catcher>(*this);
    // The returned handle stands for the watch; tearDown() drops it.
    outsidePresses = ui::x11::watchPressesOutside([this] { close(); });
    // A first try. If the window is not mapped yet or another program holds the pointer,
    // keepLevel() tries again every 0.1 seconds.
    holdPointer();
    levelKeeper = MainQueue::shared().scheduleRepeating(levelKeeperInterval, 0, [this] { keepLevel(); });
    if (!isOpen.get())
        isOpen.set(true);
}

bool DockMenuPresenter::present(DockSlotMenus& menus, const DockSlot& slot, const Rect& anchorFrame,
                                DockPlacement dockPlacement, std::function<void()> openLauncher) {
    show(menus.menu(slot, std::move(openLauncher)), anchorFrame, dockPlacement);
    return state_.isOpen();
}

bool DockMenuPresenter::presentBarMenu(DockSlotMenus& menus, Point at, DockPlacement dockPlacement) {
    // A rectangle without size makes the click itself the anchor: for a click at (400, 900) the
    // middle is (400, 900) too, and the arrow points there.
    show(menus.dockMenu(), Rect{at.x, at.y, 0, 0}, dockPlacement);
    return state_.isOpen();
}

void DockMenuPresenter::close() { state_.close(); }

void DockMenuPresenter::tearDown() {
    // The timer and the event filter stop first, so neither works on windows that are about to go.
    levelKeeper.invalidate();
    catcher.reset();
    outsidePresses.reset();
    // Releasing needs the root's native window, so it has to happen before the list is cleared.
    if (holdsPointer && !windows.empty() && windows.front()->windowHandle())
        ui::x11::releasePointer(*windows.front()->windowHandle());
    holdsPointer = false;
    // A row's own click may be what closes the menu: its window goes once the event is done.
    for (ui::Panel* panel : windows) {
        panel->hide();
        panel->deleteLater();
    }
    windows.clear();
    // Set last, when the window list is already empty, so whoever watches this value finds no
    // level left.
    if (isOpen.get())
        isOpen.set(false);
}

// ---- The windows ----

DockMenuContent::RowEvents DockMenuPresenter::eventsFor(int level) {
    // Only the model the window was built for, while its level is still open.
    const DockMenuModel* built = state_.model(level);
    DockMenuContent::RowEvents events;
    events.hover = [this, level, built](int id, bool inside) {
        DockMenuModel* model = state_.model(level);
        // `built` is only compared, never read: its level may have closed since, leaving the
        // pointer stale.
        if (!model || model != built)
            return;
        if (inside)
            model->pointerEntered(id);
        else
            model->pointerLeft(id);
        refresh();
    };
    events.tap = [this, level, built](int id) {
        DockMenuModel* model = state_.model(level);
        if (!model || model != built)
            return;
        // The tap may close the menu and take the model with it, so the model is not touched
        // afterwards. refresh() then has no windows to go through.
        model->tapped(id);
        refresh();
    };
    return events;
}

ui::ColorScheme DockMenuPresenter::menuScheme() const { return scheme.value_or(ui::appearanceScheme()); }

ui::View DockMenuPresenter::rootBody() {
    DockMenuModel* model = state_.model(0);
    if (!model)
        return ui::EmptyView();
    // Edge and arrow position are copied into the drawing function, since painting happens later,
    // when the members may already have changed.
    const ui::Edge shown = edge;
    const double at = arrowAt;
    const ui::ColorScheme look = menuScheme();
    const bool light = look == ui::ColorScheme::light;
    const QColor tint =
        light ? QColor::fromRgbF(0.93f, 0.93f, 0.94f, 0.97f) : QColor::fromRgbF(0.16f, 0.16f, 0.17f, 0.97f);
    const QColor rim = light ? QColor::fromRgbF(0, 0, 0, 0.14f) : QColor::fromRgbF(1, 1, 1, 0.18f);
    // The padding makes room for the arrow on the side that faces the tile: a menu shown at the
    // top edge gets it at the bottom. The canvas lies behind the padded size, so its outline takes
    // in the arrow as well as the rows.
    return DockMenuContent::body(*model, look, eventsFor(0))
        .padding(facing(shown), ui::popoverArrowLength)
        .background(ui::Canvas([shown, at, tint, rim](QPainter& painter, Size size) {
            const QPainterPath outline = ui::popoverOutline(size, shown, at);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.fillPath(outline, tint);
            painter.setPen(QPen(rim, 0.5));
            painter.drawPath(outline);
        }));
}

ui::View DockMenuPresenter::levelBody(int level) {
    DockMenuModel* model = state_.model(level);
    if (!model)
        return ui::EmptyView();
    return DockMenuContent::panel(*model, menuScheme(), eventsFor(level));
}

Rect DockMenuPresenter::visible() const {
    if (visibleFrame)
        return *visibleFrame;
    // With several screens, the one under the middle of the anchor counts, and the primary screen
    // if there is none at that point.
    QScreen* screen = QGuiApplication::screenAt(QPoint(int(anchor.midX()), int(anchor.midY())));
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // Without any screen the limits become a square from -1,000,000 to 1,000,000 on both axes,
    // which in practice restricts nothing.
    if (!screen)
        return {-1e6, -1e6, 2e6, 2e6};
    const QRect available = screen->availableGeometry();
    return {double(available.x()), double(available.y()), double(available.width()), double(available.height())};
}

void DockMenuPresenter::placeRoot() {
    ui::Panel* root = window(0);
    if (!root)
        return;
    // Set afresh from the dock's placement on each call, because popoverFrame() may flip it at the
    // screen's edge and an earlier flip must not carry over. rootBody() on the next line already
    // reads it for the padding.
    edge = rootEdge(placement);
    const Size size = fitted(rootBody());
    const Rect screen = visible();
    Rect frame = ui::popoverFrame(anchor, size, screen, edge, anchorGap);
    const bool alongTop = edge == ui::Edge::top || edge == ui::Edge::bottom;
    if (!alongTop) {
        // Beside a left or right dock the first row sits level with the tile.
        DockMenuModel* model = state_.model(0);
        const DockMenuRow* firstRow = nullptr;
        // The conditional yields a temporary copy of the rows. The pointer kept is therefore
        // fetched from the model by id; the address of the loop's own row would die with the copy.
        for (const auto& row : model ? model->rows() : std::vector<DockMenuRow>{})
            if (row.item && !firstRow)
                firstRow = model->row(row.id);
        if (firstRow) {
            // Nothing is recorded before the first layout, and the popover's own position stands.
            // That is why show() places a vertical dock's menu a second time.
            if (auto recorded = model->rowFrames.find(firstRow->id); recorded != model->rowFrames.end()) {
                // Row frames are measured from the window's top, so with the tile's middle at 500
                // and the row's at 18 the window starts at 482.
                double y = anchor.midY() - recorded->second.midY();
                // The bottom limit is applied before the top one. When a menu is taller than the
                // screen the top limit wins, and the first rows stay in sight.
                y = std::min(y, screen.maxY() - size.height - DockMenuPlacement::screenMargin);
                y = std::max(y, screen.minY() + DockMenuPlacement::screenMargin);
                frame.origin.y = y;
            }
        }
    }
    // Measured along the window's edge from its start: an anchor middle of 640 and a frame
    // starting at 560 give 80. It comes after the limits above, so the arrow follows the tile even
    // when the window was pushed aside.
    arrowAt = alongTop ? anchor.midX() - frame.minX() : anchor.midY() - frame.minY();
    root->setFrame(frame);
    root->scene().invalidate();
}

Rect DockMenuPresenter::contentFrame(int level) const {
    ui::Panel* panel = window(level);
    if (!panel)
        return {};
    Rect frame = panel->frame();
    if (level > 0)
        return frame;
    // The root's arrow is not part of its content.
    const double arrow = ui::popoverArrowLength;
    // An arrow at the top or leading side moves the content's origin as well as shrinking it; at
    // the bottom or trailing side only the size changes. With an arrow length of 10, a root 160
    // high above its tile has content 150 high.
    switch (facing(edge)) {
    case ui::Edge::top: return {frame.minX(), frame.minY() + arrow, frame.width(), frame.height() - arrow};
    case ui::Edge::bottom: return {frame.minX(), frame.minY(), frame.width(), frame.height() - arrow};
    case ui::Edge::leading: return {frame.minX() + arrow, frame.minY(), frame.width() - arrow, frame.height()};
    case ui::Edge::trailing: return {frame.minX(), frame.minY(), frame.width() - arrow, frame.height()};
    }
    return frame;
}

Rect DockMenuPresenter::placeSubmenu(int level, int rowID) {
    // `level` is the parent's, not that of the submenu about to open. An empty rectangle is the
    // answer whenever the parent, its window, the row or the row's recorded frame is missing.
    DockMenuModel* parent = state_.model(level);
    ui::Panel* parentWindow = window(level);
    if (!parent || !parentWindow)
        return {};
    const DockMenuRow* row = parent->row(rowID);
    if (!row || !row->item)
        return {};
    auto recorded = parent->rowFrames.find(rowID);
    if (recorded == parent->rowFrames.end())
        return {};
    // From window to screen coordinates: a row at y = 31 in a window at y = 400 sits at 431.
    const Rect rowFrame = recorded->second.offsetBy(parentWindow->x(), parentWindow->y());
    // The submenu's size, measured on a model like the one about to open.
    DockMenuModel measured(std::make_shared<const DockMenu>(row->item->submenu), parent->alternatesShown());
    const Size size = fitted(DockMenuContent::panel(measured, menuScheme(), {}));
    return {DockMenuPlacement::submenuOrigin(contentFrame(level), rowFrame, size, visible()), size};
}

ui::Panel* DockMenuPresenter::window(int level) const {
    return level >= 0 && level < openLevels() ? windows[static_cast<std::size_t>(level)] : nullptr;
}

void DockMenuPresenter::sync() {
    // Before the root window exists there is nothing to bring in line. The flag keeps a change
    // reported while panels are shown or laid out from altering the list in the middle of the
    // loops below.
    if (windows.empty() || syncing)
        return;
    syncing = true;
    // Two open submenus need three windows, the root included.
    const int wanted = state_.openSubmenuCount() + 1;
    while (openLevels() > wanted) {
        ui::Panel* panel = windows.back();
        windows.pop_back();
        panel->hide();
        panel->deleteLater();
    }
    for (int level = 1; level < wanted; ++level) {
        // The state counts submenus without the root, so window 1 shows submenu 0.
        const auto* open = state_.submenu(level - 1);
        if (!open)
            break;
        if (level >= openLevels()) {
            // Captures the level and not its model: when another row's submenu opens at this
            // level, the same panel is kept and its next rebuild finds the new model.
            auto* panel = new ui::Panel([this, level] { return levelBody(level); });
            panel->setLevel(ui::WindowLevel::popUpMenu);
            windows.push_back(panel);
        }
        ui::Panel* panel = windows[static_cast<std::size_t>(level)];
        panel->setFrame(open->frame);
        panel->scene().setSize(open->frame.size);
        panel->scene().invalidate();
        if (!panel->isVisible()) {
            panel->show();
            panel->orderFront();
        }
        // Done for each level, as a new model starts without row frames and its own submenus could
        // not be placed.
        recordFrames(level);
    }
    syncing = false;
    refresh();
}

// Called from inside a scene's own event handling: it only marks the windows
// for redrawing, never rebuilds a scene there and then.
void DockMenuPresenter::refresh() {
    for (int level = 0; level < openLevels(); ++level) {
        ui::Panel* panel = windows[static_cast<std::size_t>(level)];
        panel->scene().invalidate();
        panel->update();
    }
}

void DockMenuPresenter::recordFrames(int level) {
    ui::Panel* panel = window(level);
    DockMenuModel* model = state_.model(level);
    if (!panel || !model)
        return;
    // A level's rows keep their frames while it is open: its scene is laid
    // out only while some row still lacks one (a level just opened).
    const bool missing = std::any_of(model->rows().begin(), model->rows().end(), [&](const DockMenuRow& row) {
        return !row.isSeparator() && !model->rowFrames.contains(row.id);
    });
    if (!missing)
        return;
    // Lays the scene out right away instead of waiting for the next paint, so that the frames read
    // below exist.
    panel->scene().update();
    for (const auto& row : model->rows()) {
        if (row.isSeparator() || model->rowFrames.contains(row.id))
            continue;
        const std::string testID = DockMenuContent::rowTestId(row.id);
        // Layout nodes know nothing of menu rows; the test id is what ties a node to its row.
        ui::visit(panel->scene().layout(), [&](const ui::LayoutNode& node) {
            if (node.node && node.node->testIdentity == testID) {
                model->recordFrame(row.id, node.frame);
                return false;
            }
            return true;
        });
    }
}

// The pointer can be held only once the window shows on the screen (a window
// manager may map it a little later) and while no other program holds it:
// until then it is asked for again on every round.
void DockMenuPresenter::holdPointer() {
    ui::Panel* root = window(0);
    if (!holdsPointer && root && root->windowHandle())
        holdsPointer = ui::x11::grabPointer(*root->windowHandle());
}

void DockMenuPresenter::keepLevel() {
    holdPointer();
    // The level is set only where it no longer matches, so the usual round leaves the windows
    // alone.
    for (ui::Panel* panel : windows)
        if (panel->level() != ui::WindowLevel::popUpMenu)
            panel->setLevel(ui::WindowLevel::popUpMenu);
}

// ---- Events ----

bool DockMenuPresenter::keyPressed(int qtKey) {
    using Key = DockMenuPresenterState::Key;
    // Keys without a meaning of their own still reach the state, as `other`, and its answer
    // decides whether the event stops here.
    Key key = Key::other;
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: key = Key::choose; break;
    case Qt::Key_Escape: key = Key::escape; break;
    case Qt::Key_Left: key = Key::left; break;
    case Qt::Key_Right: key = Key::right; break;
    case Qt::Key_Down: key = Key::down; break;
    case Qt::Key_Up: key = Key::up; break;
    default: break;
    }
    const bool consumed = state_.key(key);
    if (consumed)
        refresh();
    return consumed;
}

void DockMenuPresenter::optionChanged(bool held) {
    // Only the levels the state names are measured again. Their models already hold the new rows
    // at this point.
    for (int level : state_.showAlternates(held)) {
        ui::Panel* panel = window(level);
        DockMenuModel* model = state_.model(level);
        if (!panel || !model)
            continue;
        if (level == 0) {
            // The root is placed from its anchor again, since a new size can move its origin, its
            // arrow and even its side.
            placeRoot();
            recordFrames(0);
            continue;
        }
        // A submenu keeps its top edge and takes its new size.
        const Rect old = panel->frame();
        const Size size = fitted(levelBody(level));
        const Rect frame{old.minX(), old.minY(), size.width, size.height};
        panel->setFrame(frame);
        panel->scene().setSize(size);
        // sync() takes a submenu's frame from the state, so without this the next change of levels
        // would give the window its old size back.
        state_.setSubmenuFrame(level, frame);
        recordFrames(level);
    }
    refresh();
}

void DockMenuPresenter::mousePressed(const QWidget* pressedWindow, bool offTheWindow) {
    if (!state_.isOpen())
        return;
    // A press inside one of the menu's windows is left to its rows. One reported off the frame
    // closes the menu even though the window is ours.
    if (!offTheWindow && std::find(windows.begin(), windows.end(), pressedWindow) != windows.end())
        return;
    close();
}

void DockMenuPresenter::pointerMoved(Point screenPoint) { state_.pointerMoved(screenPoint); }

} // namespace harbex
