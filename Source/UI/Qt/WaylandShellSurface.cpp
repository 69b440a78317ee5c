#include "UI/Qt/WaylandShellParts.h"

#ifdef HARBEX_HAVE_WAYLAND

namespace harbex::ui::wayland {

// ---- Buffers -------------------------------------------------------------------------

namespace {

const wl_buffer_listener bufferListener = {
    .release = [](void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; },
};

} // namespace

std::unique_ptr<Buffer> makeBuffer(wl_shm* shm, QSize size) {
    const std::size_t stride = std::size_t(size.width()) * 4;
    const std::size_t bytes = stride * std::size_t(size.height());
    const SharedMemory memory = mapSharedMemory("harbex-surface", bytes);
    if (!memory.data)
        return nullptr;
    const int fd = memory.fd;
    auto buffer = std::make_unique<Buffer>();
    buffer->data = memory.data;
    buffer->bytes = bytes;
    buffer->size = size;
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, int(bytes));
    // Qt's premultiplied ARGB32 is, byte for byte on a little-endian machine, the protocol's ARGB8888.
    buffer->buffer =
        wl_shm_pool_create_buffer(pool, 0, size.width(), size.height(), int(stride), WL_SHM_FORMAT_ARGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_buffer_add_listener(buffer->buffer, &bufferListener, buffer.get());
    // A new buffer is all transparent: everything of the picture is still to be drawn.
    buffer->stale = QRegion(QRect(QPoint(0, 0), size));
    return buffer;
}

// ---- Surfaces ------------------------------------------------------------------------

Surface::Surface(Shell& shell, LeveledWindow& window) : window(window), shell(shell) {
    surface = wl_compositor_create_surface(shell.compositor);
    static const zwlr_layer_surface_v1_listener listener = {.configure = &Surface::configured,
                                                            .closed = &Surface::closed};
    state.layer = wantedLayer();
    const Output* output = shell.outputFor(window.geometry());
    outputName = output ? output->name : 0;
    // Drawn at its output's scale, in buffers as many times larger.
    scale = output ? output->scale : 1;
    window.setPictureScale(double(scale));
    layer = zwlr_layer_shell_v1_get_layer_surface(shell.layerShell, surface, output ? output->output : nullptr,
                                                  state.layer == Layer::overlay ? ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY
                                                                                : ZWLR_LAYER_SHELL_V1_LAYER_TOP,
                                                  shell.docks.count(&window) ? "harbex-dock" : "harbex");
    zwlr_layer_surface_v1_add_listener(layer, &listener, this);
    window.setFrameSink([this](const QRegion& changed) { return present(changed); });
}

Surface::~Surface() {
    if (!windowGone) {
        window.setFrameSink(nullptr);
        window.setPictureScale(std::nullopt);
    }
    if (layer)
        zwlr_layer_surface_v1_destroy(layer);
    if (surface)
        wl_surface_destroy(surface);
    buffers.clear();
}

void Surface::configured(void* data, zwlr_layer_surface_v1* l, std::uint32_t serial, std::uint32_t width,
                         std::uint32_t height) {
    auto* s = static_cast<Surface*>(data);
    zwlr_layer_surface_v1_ack_configure(l, serial);
    const QSize size{int(width), int(height)};
    const bool resized = size != s->state.size || !s->state.configured;
    s->state.configured = true;
    if (!size.isEmpty())
        s->state.size = size;
    if (resized)
        s->redrawAll();
}

void Surface::closed(void* data, zwlr_layer_surface_v1*) {
    // The output went away: the window is shown again, on whichever output it lies on now.
    auto* s = static_cast<Surface*>(data);
    s->shell.forget(s);
    s->shell.remakeLater(s->window);
}

void Shell::remakeLater(LeveledWindow& window) {
    QPointer<QWidget> guard(&window);
    QMetaObject::invokeMethod(
        this,
        [this, guard] {
            if (!guard)
                return;
            auto* leveled = static_cast<LeveledWindow*>(guard.data());
            if (const auto found = surfaces.find(leveled); found != surfaces.end()) {
                forget(found->second.get());
                surfaces.erase(found);
            }
            if (leveled->isVisible()) {
                auto& again = surfaces[leveled];
                again = std::make_unique<Surface>(*this, *leveled);
                again->place();
                flush();
            }
        },
        Qt::QueuedConnection);
}

Layer Surface::wantedLayer() const {
    // A window stacked above every other (the dock coming out over a full-screen one)
    // goes over the layer the compositor puts full-screen views above.
    if (window.isOutsideWindowManager())
        return Layer::overlay;
    // And what shows above such a window (its menus, popups and cards) with it, lest it
    // be hidden beneath the full-screen view the window comes out over.
    if (const auto from = shell.overlayFrom(); from && window.level() > *from)
        return Layer::overlay;
    const auto found = shell.layers.find(&window);
    return found == shell.layers.end() ? Layer::top : found->second;
}

namespace {

// The dock's surface lies along its whole edge and reaches from the edge to the
// panel's far side: only so does the compositor keep its strip for it.
void placeAlongEdge(Edge edge, const QRect& frame, const QRect& screen, unsigned& anchor, QSize& size, QPoint& at) {
    switch (edge) {
    case Edge::bottom:
        anchor = anchorBottom | anchorLeft | anchorRight;
        size = QSize(0, std::max(1, screen.bottom() + 1 - frame.top()));
        at = QPoint(frame.left() - screen.left(), 0);
        break;
    case Edge::top:
        anchor = anchorTop | anchorLeft | anchorRight;
        size = QSize(0, std::max(1, frame.bottom() + 1 - screen.top()));
        at = QPoint(frame.left() - screen.left(), frame.top() - screen.top());
        break;
    case Edge::leading:
        anchor = anchorLeft | anchorTop | anchorBottom;
        size = QSize(std::max(1, frame.right() + 1 - screen.left()), 0);
        at = QPoint(frame.left() - screen.left(), frame.top() - screen.top());
        break;
    case Edge::trailing:
        anchor = anchorRight | anchorTop | anchorBottom;
        size = QSize(std::max(1, screen.right() + 1 - frame.left()), 0);
        at = QPoint(0, frame.top() - screen.top());
        break;
    }
}

} // namespace

void Surface::place() {
    const QRect frame = window.geometry();
    const Output* output = shell.outputFor(frame);
    if (needsRemaking(output)) {
        if (!remaking) {
            remaking = true;
            shell.remakeLater(window);
        }
        return;
    }
    const QRect screen = output ? output->logical : frame;
    SurfaceState wanted = state;
    QSize size = frame.size();
    QPoint at;
    if (const auto dock = shell.docks.find(&window); dock != shell.docks.end()) {
        wanted.exclusiveZone = dock->second.exclusiveZone;
        wanted.margins = QRect();
        placeAlongEdge(dock->second.edge, frame, screen, wanted.anchor, size, at);
        wanted.keyboard = ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE;
    } else {
        // Everything else lies where its frame says, over the others' strips too.
        wanted.anchor = anchorTop | anchorLeft;
        wanted.exclusiveZone = -1;
        wanted.margins = QRect(frame.left() - screen.left(), frame.top() - screen.top(), 0, 0);
        wanted.keyboard = keyboardWanted();
    }
    const bool first = !inputSet;
    const bool moved = at != offset;
    offset = at;
    // The size asked for: the compositor answers with the one it gives.
    const QSize asked = size;
    const bool changed = first || wanted.anchor != state.anchor || wanted.exclusiveZone != state.exclusiveZone ||
                         wanted.margins != state.margins || wanted.keyboard != state.keyboard || askedSize != asked;
    if (changed) {
        askCompositor(wanted, asked, first, moved);
        return;
    }
    if (moved && state.configured)
        redrawAll();
}

bool Surface::needsRemaking(const Output* output) const {
    // Not every compositor moves a surface to another layer once it is mapped: it is
    // made again in the new one.
    if (wantedLayer() != state.layer)
        return true;
    // A layer surface stays on the output it was made for: a window that went over to
    // another output, or whose output's scale changed, gets a surface made there.
    return output && (output->name != outputName || output->scale != scale);
}

// How a window other than the dock takes the keyboard.
unsigned Surface::keyboardWanted() const {
    const auto* panel = dynamic_cast<const Panel*>(&window);
    const bool wantsKeys = panel && panel->canBecomeKey();
    if (!wantsKeys)
        return ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE;
    // The launcher and menus take the keys as they open (menus are driven by them);
    // other panels when they are clicked.
    if (state.layer == Layer::overlay || window.level() >= WindowLevel::popUpMenu || shell.layerShellVersion < 4)
        return ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE;
    return ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_ON_DEMAND;
}

// Asks for the wanted size, anchor, strip, margins and keyboard, then draws or
// commits what that changes.
void Surface::askCompositor(const SurfaceState& wanted, QSize asked, bool first, bool moved) {
    zwlr_layer_surface_v1_set_size(layer, std::uint32_t(asked.width()), std::uint32_t(asked.height()));
    zwlr_layer_surface_v1_set_anchor(layer, wanted.anchor);
    zwlr_layer_surface_v1_set_exclusive_zone(layer, wanted.exclusiveZone);
    zwlr_layer_surface_v1_set_margin(layer, wanted.margins.top(), 0, 0, wanted.margins.left());
    zwlr_layer_surface_v1_set_keyboard_interactivity(layer, wanted.keyboard);
    askedSize = asked;
    state.anchor = wanted.anchor;
    state.exclusiveZone = wanted.exclusiveZone;
    state.margins = wanted.margins;
    state.keyboard = wanted.keyboard;
    // A fixed size is taken as it is asked; an edge's length comes with the next configure.
    if (asked.width() > 0 && asked.height() > 0 && state.configured && asked != state.size) {
        state.size = asked;
        redrawAll();
    } else if (moved && state.configured) {
        redrawAll();
    } else {
        updateInput();
        wl_surface_commit(surface);
    }
    if (first)
        inputSet = true;
}

bool Surface::updateInput() {
    const std::optional<QRegion>& region = window.inputRegion();
    const bool ignores = window.ignoresMouseEvents();
    if (inputSet && lastInput == region && lastIgnores == ignores && state.input && lastInputSize == state.size &&
        lastInputOffset == offset && lastInputZone == state.exclusiveZone)
        return false;
    lastInputZone = state.exclusiveZone;
    lastInputSize = state.size;
    lastInputOffset = offset;
    lastInput = region;
    lastIgnores = ignores;
    // The surface takes the pointer where the window does, and nowhere beyond its picture.
    // The compositor tells nobody where the pointer is off our surfaces: the dock's panel
    // keeps taking it in its input region while it lets clicks through, so that its looks
    // at the pointer see it arrive (the events it lets through never reach its scene).
    const auto dock = shell.docks.find(&window);
    const QRect picture(offset, window.size());
    QRegion takes;
    if (region && (!ignores || dock != shell.docks.end()))
        takes = region->translated(offset).intersected(picture);
    else if (!ignores)
        takes = picture;
    else if (dock != shell.docks.end() && !state.size.isEmpty()) {
        // Letting clicks through and without a region of its own, the dock takes the
        // pointer only in the strip it keeps, or along the screen edge while it keeps none.
        const int depth = std::max(2, dock->second.exclusiveZone);
        const QSize size = state.size;
        QRect strip;
        switch (dock->second.edge) {
        case Edge::bottom: strip = QRect(0, size.height() - depth, size.width(), depth); break;
        case Edge::top: strip = QRect(0, 0, size.width(), depth); break;
        case Edge::leading: strip = QRect(0, 0, depth, size.height()); break;
        case Edge::trailing: strip = QRect(size.width() - depth, 0, depth, size.height()); break;
        }
        takes = QRegion(strip).intersected(picture);
    }
    wl_region* input = wl_compositor_create_region(shell.compositor);
    for (const QRect& r : takes)
        wl_region_add(input, r.x(), r.y(), r.width(), r.height());
    wl_surface_set_input_region(surface, input);
    wl_region_destroy(input);
    state.input = takes;
    return true;
}

Buffer* Surface::freeBuffer() {
    for (auto& buffer : buffers)
        if (!buffer->busy && buffer->size == pixelSize())
            return buffer.get();
    // Buffers of another size go once the compositor is done with them.
    std::erase_if(buffers, [&](const std::unique_ptr<Buffer>& b) { return !b->busy && b->size != pixelSize(); });
    if (buffers.size() >= 3)
        return nullptr;
    buffers.push_back(makeBuffer(shell.shm, pixelSize()));
    return buffers.back().get();
}

void Surface::redrawAll() {
    if (!state.configured || state.size.isEmpty())
        return;
    for (auto& buffer : buffers)
        buffer->stale = QRegion(QRect(QPoint(0, 0), buffer->size));
    draw(QRegion(QRect(QPoint(0, 0), pixelSize())));
}

bool Surface::present(const QRegion& changed) {
    // Until the compositor has said how large the surface is, the first frame waits for it.
    if (state.configured)
        draw(changed.translated(offset * scale));
    return true;
}

void Surface::draw(const QRegion& changedSurfacePixels) {
    Buffer* buffer = freeBuffer();
    if (!buffer) {
        waiting = true;
        pending += changedSurfacePixels;
        return;
    }
    // Native editors over the scene (a text field's) are Qt's widgets, which Qt paints only
    // into windows it shows: they are drawn over the picture in every frame while they show.
    QRegion editors;
    for (QObject* child : window.children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget && widget->isVisible())
            editors += QRect((offset + widget->pos()) * scale, widget->size() * scale);
    QRegion damage = changedSurfacePixels + pending + editors;
    pending = QRegion();
    waiting = false;
    for (auto& other : buffers)
        if (other.get() != buffer)
            other->stale += damage;
    const QRegion draw = (damage + buffer->stale).intersected(QRect(QPoint(0, 0), buffer->size));
    buffer->stale = QRegion();
    const QImage& picture = window.keptPicture();
    const QPoint at = offset * scale; // the picture's place in the buffer
    const QRect pictureRect = QRect(at, picture.size());
    const std::size_t stride = std::size_t(buffer->size.width()) * 4;
    for (const QRect& r : draw) {
        // What lies beyond the window's picture in the surface is transparent.
        const QRect inside = r.intersected(pictureRect);
        for (int y = r.top(); y <= r.bottom(); ++y) {
            std::uint8_t* row = buffer->data + std::size_t(y) * stride;
            if (inside.isEmpty() || y < inside.top() || y > inside.bottom()) {
                std::memset(row + std::size_t(r.left()) * 4, 0, std::size_t(r.width()) * 4);
                continue;
            }
            if (inside.left() > r.left())
                std::memset(row + std::size_t(r.left()) * 4, 0, std::size_t(inside.left() - r.left()) * 4);
            if (r.right() > inside.right())
                std::memset(row + std::size_t(inside.right() + 1) * 4, 0, std::size_t(r.right() - inside.right()) * 4);
            std::memcpy(row + std::size_t(inside.left()) * 4,
                        picture.constScanLine(y - at.y()) + std::size_t(inside.left() - at.x()) * 4,
                        std::size_t(inside.width()) * 4);
        }
    }
    if (!editors.isEmpty()) {
        QImage canvas(buffer->data, buffer->size.width(), buffer->size.height(), qsizetype(stride),
                      QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&canvas);
        painter.scale(scale, scale);
        const bool wasDrawing = std::exchange(shell.drawingEditors, true);
        for (QObject* child : window.children())
            if (auto* widget = qobject_cast<QWidget*>(child); widget && widget->isVisible())
                widget->render(&painter, offset + widget->pos(), QRegion(), QWidget::DrawChildren);
        shell.drawingEditors = wasDrawing;
    }
    updateInput();
    wl_surface_set_buffer_scale(surface, scale);
    wl_surface_attach(surface, buffer->buffer, 0, 0);
    for (const QRect& r : damage.intersected(QRect(QPoint(0, 0), buffer->size)))
        wl_surface_damage_buffer(surface, r.x(), r.y(), r.width(), r.height());
    buffer->busy = true;
    wl_surface_commit(surface);
    shell.flush();
}

} // namespace harbex::ui::wayland

#endif
