#include "UI/Qt/WaylandShellParts.h"

#ifdef HARBEX_HAVE_WAYLAND

namespace harbex::ui::wayland {

namespace {

// Our panels, popups and menus: top-level windows of ours that are not titled windows.
LeveledWindow* presentedWindow(QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || !widget->isWindow())
        return nullptr;
    auto* leveled = dynamic_cast<LeveledWindow*>(widget);
    if (!leveled || dynamic_cast<ui::Window*>(leveled))
        return nullptr;
    return leveled;
}

// A menu: at the menus' level and taking the pointer. What shows there only to stay above
// everything (a dragged tile's ghost, which lets the pointer through) needs no catcher,
// which would take the pointer from beneath it.
bool closesOnPressOutside(const LeveledWindow& window) {
    return window.level() >= WindowLevel::popUpMenu && !window.ignoresMouseEvents();
}

} // namespace

bool Shell::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::Paint && !drawingEditors) {
        // An editor over the scene painted itself (its caret blinked, its text or selection
        // changed): Qt sends that nowhere on screen, so its surface takes a new frame.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && !widget->isWindow())
            if (const auto found = surfaces.find(widget->window()); found != surfaces.end())
                editorsPainted.insert(found->second.get());
        return false;
    }
    if (type != QEvent::Show && type != QEvent::Hide && type != QEvent::Move && type != QEvent::Resize)
        return false;
    LeveledWindow* window = presentedWindow(watched);
    if (!window)
        return false;
    if (type == QEvent::Hide) {
        const auto found = surfaces.find(window);
        if (found != surfaces.end()) {
            forget(found->second.get());
            surfaces.erase(found);
            updateCatcher(false);
            // What showed above it in the overlay layer goes back beneath full-screen views.
            if (window->isOutsideWindowManager())
                relayer();
            flush();
        }
        return false;
    }
    if (type == QEvent::Show) {
        // A window deleted while it shows takes its surface with it.
        if (watchedWindows.insert(window).second)
            QObject::connect(window, &QObject::destroyed, this, [this, window] { windowDestroyed(window); });
        // Shown to Qt, never to the X server: the show event comes before the native window would map.
        window->setAttribute(Qt::WA_DontShowOnScreen);
        // The catcher goes beneath the menu: made first, it lies below it in the layer.
        if (closesOnPressOutside(*window))
            updateCatcher(true);
        auto& surface = surfaces[window];
        if (!surface)
            surface = std::make_unique<Surface>(*this, *window);
        surface->place();
        // What shows above it goes over full-screen views with it.
        if (window->isOutsideWindowManager())
            relayer();
        flush();
        return false;
    }
    if (const auto found = surfaces.find(window); found != surfaces.end()) {
        found->second->place();
        flush();
    }
    return false;
}

void Shell::updateCatcher(bool menuShowing) {
    bool menus = menuShowing;
    for (const auto& [widget, surface] : surfaces)
        menus = menus || closesOnPressOutside(surface->window);
    if (!menus) {
        if (catcher && overCatcher)
            overCatcher = false;
        catcher.reset();
        return;
    }
    // Beneath the menus, in their layer.
    const auto from = overlayFrom();
    const Layer wanted = from && WindowLevel::popUpMenu > *from ? Layer::overlay : Layer::top;
    if (catcher && catcher->in == wanted)
        return;
    if (catcher && overCatcher)
        overCatcher = false;
    catcher.reset();
    const Output* output = outputs.empty() ? nullptr : outputs.front().get();
    catcher = std::make_unique<Catcher>(*this, output ? output->output : nullptr, wanted);
}

std::optional<WindowLevel> Shell::overlayFrom() const {
    std::optional<WindowLevel> from;
    for (const auto& [widget, surface] : surfaces)
        if (surface && surface->window.isOutsideWindowManager() && (!from || surface->window.level() < *from))
            from = surface->window.level();
    return from;
}

void Shell::relayer() {
    // A surface in another layer is made again there (after this, queued): made after
    // the catcher, a menu stays above it.
    updateCatcher(false);
    for (const auto& [widget, surface] : surfaces)
        if (surface)
            surface->place();
    flush();
}

void Shell::pressedOutside() {
    if (!outside)
        outside = std::make_unique<QWidget>();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(), QPointF(), pointerState.global, Qt::LeftButton,
                      Qt::LeftButton, modifiers);
    QCoreApplication::sendEvent(outside.get(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(), QPointF(), pointerState.global, Qt::LeftButton,
                        Qt::NoButton, modifiers);
    QCoreApplication::sendEvent(outside.get(), &release);
}

Catcher::Catcher(Shell& shell, wl_output* output, Layer in) : in(in), shell(shell) {
    surface = wl_compositor_create_surface(shell.compositor);
    static const zwlr_layer_surface_v1_listener listener = {.configure = &Catcher::configured,
                                                            .closed = &Catcher::closed};
    layer = zwlr_layer_shell_v1_get_layer_surface(shell.layerShell, surface, output,
                                                  in == Layer::overlay ? ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY
                                                                       : ZWLR_LAYER_SHELL_V1_LAYER_TOP,
                                                  "harbex-menu-catcher");
    zwlr_layer_surface_v1_add_listener(layer, &listener, this);
    zwlr_layer_surface_v1_set_anchor(layer, anchorTop | anchorBottom | anchorLeft | anchorRight);
    zwlr_layer_surface_v1_set_exclusive_zone(layer, -1);
    zwlr_layer_surface_v1_set_size(layer, 0, 0);
    wl_surface_commit(surface);
}

Catcher::~Catcher() {
    zwlr_layer_surface_v1_destroy(layer);
    wl_surface_destroy(surface);
    buffer.reset();
}

void Catcher::configured(void* data, zwlr_layer_surface_v1* l, std::uint32_t serial, std::uint32_t width,
                         std::uint32_t height) {
    auto* c = static_cast<Catcher*>(data);
    zwlr_layer_surface_v1_ack_configure(l, serial);
    const QSize size{int(width), int(height)};
    if (size.isEmpty() || (c->buffer && c->buffer->size == size))
        return;
    // All clear: a new buffer's memory is zero, and never written.
    c->buffer = makeBuffer(c->shell.shm, size);
    if (!c->buffer)
        return;
    wl_surface_attach(c->surface, c->buffer->buffer, 0, 0);
    wl_surface_commit(c->surface);
}

} // namespace harbex::ui::wayland

#endif
