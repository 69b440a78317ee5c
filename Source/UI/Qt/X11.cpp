/*
 * Talks to the X server over Qt's own connection to read the pointer, shape windows, and learn
 * what the window manager does with a window. The window and pointer calls start from connection()
 * and answer false or none without one, so callers need no platform check of their own; a build
 * without libxcb's headers gets stubs that answer alike. Both shape setters share setShape, while
 * frameExtents and isFrameExtentsChange share one cached atom. Calls that read a reply wait for
 * the server, and each reply is freed here.
 */
#include "UI/Qt/X11.h"

#include "UI/Qt/X11Connection.h"
#include "UI/Services.h"

#include <QGuiApplication>
#include <QWindow>

#ifdef HARBEX_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>

#include <dlfcn.h>
#include <xcb/xcb.h>
#include <xcb/xproto.h>
#endif

#include <atomic>
#include <cstdint>
#include <vector>

namespace harbex::ui::x11 {

#ifdef HARBEX_HAVE_XCB

xcb_connection_t* connection() {
    // A null answer is cached like a real one: off the xcb platform `known` still becomes the
    // application, and later calls return at once.
    QGuiApplication* application = qGuiApp;
    if (!application)
        return nullptr;
    // Asked several times a frame: the platform's name and its native interface are
    // looked up once an application (any thread may ask).
    static std::atomic<QGuiApplication*> known{nullptr};
    static std::atomic<xcb_connection_t*> knownConnection{nullptr};
    // The acquire pairs with the release in the exchange below: a thread that sees the application
    // here also sees the connection stored before it.
    if (known.load(std::memory_order_acquire) == application)
        return knownConnection.load(std::memory_order_relaxed);
    xcb_connection_t* c = nullptr;
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        if (auto* native = application->nativeInterface<QNativeInterface::QX11Application>())
            c = native->connection();
    // Must come before `known` is published; the other way round, another thread could match the
    // application and still read an old connection.
    knownConnection.store(c, std::memory_order_relaxed);
    // The exchange returns the previous value, so of several threads racing through the first
    // lookup just one connects the cleanup.
    if (known.exchange(application, std::memory_order_acq_rel) != application)
        QObject::connect(application, &QObject::destroyed, [] {
            // Forgetting the application makes a later one, even at the same address, look up its
            // own connection.
            known.store(nullptr, std::memory_order_release);
            knownConnection.store(nullptr, std::memory_order_relaxed);
        });
    return c;
}

// Reads the setup data the connection already holds, so nothing is sent. Null is accepted, which
// lets callers fetch the screen first and check both together.
const xcb_screen_t* firstScreen(xcb_connection_t* c) {
    return c ? xcb_setup_roots_iterator(xcb_get_setup(c)).data : nullptr;
}

namespace {

// The shape extension's requests, loaded from its library at run time so that
// building needs no more than libxcb's own headers.
constexpr uint8_t shapeSet = 0;      // XCB_SHAPE_SO_SET
constexpr uint8_t shapeBounding = 0; // XCB_SHAPE_SK_BOUNDING
constexpr uint8_t shapeInput = 2;    // XCB_SHAPE_SK_INPUT
using ShapeRectangles = xcb_void_cookie_t (*)(xcb_connection_t*, uint8_t operation, uint8_t destinationKind,
                                              uint8_t ordering, xcb_window_t, int16_t xOffset, int16_t yOffset,
                                              uint32_t count, const xcb_rectangle_t*);
using ShapeMask = xcb_void_cookie_t (*)(xcb_connection_t*, uint8_t operation, uint8_t destinationKind, xcb_window_t,
                                        int16_t xOffset, int16_t yOffset, xcb_pixmap_t);

// Either pointer may stay null, when the library or the symbol is not found; setShape checks both
// before it uses one.
struct ShapeLibrary {
    ShapeRectangles rectangles = nullptr;
    ShapeMask mask = nullptr;
};

const ShapeLibrary& shapeLibrary() {
    // Runs once, and a failed load is remembered too. The handle is not closed, because the
    // function pointers lead into the library.
    static const ShapeLibrary library = [] {
        ShapeLibrary loaded;
        if (void* handle = dlopen("libxcb-shape.so.0", RTLD_NOW | RTLD_LOCAL)) {
            loaded.rectangles = reinterpret_cast<ShapeRectangles>(dlsym(handle, "xcb_shape_rectangles"));
            loaded.mask = reinterpret_cast<ShapeMask>(dlsym(handle, "xcb_shape_mask"));
        }
        return loaded;
    }();
    return library;
}

} // namespace

bool available() { return connection() != nullptr; }

std::optional<PointerReading> queryPointer() {
    xcb_connection_t* c = connection();
    if (!c)
        return std::nullopt;
    const xcb_screen_t* screen = firstScreen(c);
    if (!screen)
        return std::nullopt;
    // Asked of the root window, so the location is relative to the whole desktop rather than to
    // one of our windows.
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, screen->root), nullptr);
    if (!reply)
        return std::nullopt;
    PointerReading reading;
    reading.location = {double(reply->root_x), double(reply->root_y)};
    if (reply->mask & XCB_BUTTON_MASK_1)
        reading.buttons |= leftButton;
    if (reply->mask & XCB_BUTTON_MASK_3)
        reading.buttons |= rightButton;
    // X numbers the middle button 2 and the right one 3, so button 2 belongs here and not with the
    // right button.
    if (reply->mask & (XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_4 | XCB_BUTTON_MASK_5))
        reading.buttons |= otherButton;
    free(reply);
    return reading;
}

namespace {

// Replaces one kind of shape, shown or pointer-taking, on the native window. True means the
// request was sent, not that the server accepted it.
bool setShape(QWindow& window, uint8_t kind, const std::optional<QRegion>& region) {
    xcb_connection_t* c = connection();
    const ShapeLibrary& shape = shapeLibrary();
    // The handle is tested before winId() is called, since winId() would create a native window
    // that does not exist yet.
    if (!c || !shape.rectangles || !shape.mask || !window.handle())
        return false;
    const auto id = xcb_window_t(window.winId());
    if (!region) {
        // A mask of none removes the shape and gives back the whole window. An empty region is the
        // opposite: it sends zero rectangles and leaves nothing.
        shape.mask(c, shapeSet, kind, id, 0, 0, XCB_NONE);
    } else {
        // The rectangles are scaled to the server's pixels: at a ratio of 2, one at (10, 5) sized
        // 100 by 20 becomes (20, 10) sized 200 by 40.
        const qreal ratio = window.devicePixelRatio();
        std::vector<xcb_rectangle_t> rectangles;
        for (const QRect& r : *region) {
            const QRect pixels(r.topLeft() * ratio, r.size() * ratio);
            rectangles.push_back(
                {int16_t(pixels.x()), int16_t(pixels.y()), uint16_t(pixels.width()), uint16_t(pixels.height())});
        }
        shape.rectangles(c, shapeSet, kind, XCB_CLIP_ORDERING_UNSORTED, id, 0, 0, uint32_t(rectangles.size()),
                         rectangles.data());
    }
    // No reply is awaited, so without the flush the request could sit in the client's buffer.
    xcb_flush(c);
    return true;
}

} // namespace

bool setInputShape(QWindow& window, const std::optional<QRegion>& region) {
    return setShape(window, shapeInput, region);
}

bool setBoundingShape(QWindow& window, const std::optional<QRegion>& region) {
    return setShape(window, shapeBounding, region);
}

namespace {

// Asks the server once per connection and keeps the answer, a failed one included. The statics
// carry no lock, so callers must share one thread.
xcb_atom_t frameExtentsAtom(xcb_connection_t* c) {
    static xcb_connection_t* asked = nullptr;
    static xcb_atom_t atom = XCB_ATOM_NONE;
    if (asked != c) {
        static constexpr char name[] = "_NET_FRAME_EXTENTS";
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
        atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        asked = c;
    }
    return atom;
}

} // namespace

std::optional<QMargins> frameExtents(QWindow& window) {
    xcb_connection_t* c = connection();
    if (!c || !window.handle())
        return std::nullopt;
    const xcb_atom_t atom = frameExtentsAtom(c);
    if (atom == XCB_ATOM_NONE)
        return std::nullopt;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, xcb_window_t(window.winId()), atom, XCB_ATOM_CARDINAL, 0, 4), nullptr);
    std::optional<QMargins> extents;
    // A property the manager has not set comes back with another type and format. The 16 bytes are
    // four 32-bit values, all of which are read below.
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_CARDINAL &&
        xcb_get_property_value_length(reply) >= 16) {
        // The property's order differs from that of QMargins (left, top, right, bottom): the
        // values 1, 2, 30, 4 become QMargins(1, 30, 2, 4).
        const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        // left, right, top, bottom
        extents = QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
    }
    free(reply);
    return extents;
}

bool requestFrameExtents(QWindow& window) {
    xcb_connection_t* c = connection();
    const xcb_screen_t* screen = firstScreen(c);
    if (!c || !screen || !window.handle())
        return false;
    static constexpr char name[] = "_NET_REQUEST_FRAME_EXTENTS";
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    if (!reply)
        return false;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window.winId());
    message.type = reply->atom;
    free(reply);
    // Sent to the root window with the substructure masks, which is how a window manager receives
    // client messages. True therefore says that the question went out, not that it was answered.
    xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
    return true;
}

bool isManaged(QWindow& window) {
    xcb_connection_t* c = connection();
    const xcb_screen_t* screen = firstScreen(c);
    if (!c || !screen || !window.handle())
        return false;
    const auto id = xcb_window_t(window.winId());
    static constexpr char name[] = "WM_STATE";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    if (!atom)
        return false;
    // WM_STATE is a property whose type bears the same name, hence the atom given twice. One
    // 32-bit value, the state, is enough.
    xcb_get_property_reply_t* state =
        xcb_get_property_reply(c, xcb_get_property(c, 0, id, atom->atom, atom->atom, 0, 1), nullptr);
    free(atom);
    constexpr std::uint32_t withdrawn = 0;
    const bool kept = state && state->format == 32 && xcb_get_property_value_length(state) >= 4 &&
                      *static_cast<const std::uint32_t*>(xcb_get_property_value(state)) != withdrawn;
    free(state);
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, id), nullptr);
    // A manager that draws frames puts the window inside one, so its parent is no longer the root.
    // One that leaves windows on the root is recognised by WM_STATE alone.
    const bool framed = tree && tree->parent != screen->root;
    free(tree);
    return kept || framed;
}

bool isFrameExtentsChange(const void* event) {
    xcb_connection_t* c = connection();
    const auto* generic = static_cast<const xcb_generic_event_t*>(event);
    // The top bit marks events sent by another client; masking it off lets those count as well.
    if (!c || !generic || (generic->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return false;
    return static_cast<const xcb_property_notify_event_t*>(event)->atom == frameExtentsAtom(c);
}

#else

bool available() { return false; }
std::optional<PointerReading> queryPointer() { return std::nullopt; }
bool setInputShape(QWindow&, const std::optional<QRegion>&) { return false; }
bool setBoundingShape(QWindow&, const std::optional<QRegion>&) { return false; }
std::optional<QMargins> frameExtents(QWindow&) { return std::nullopt; }
bool requestFrameExtents(QWindow&) { return false; }
bool isManaged(QWindow&) { return false; }
bool isFrameExtentsChange(const void*) { return false; }

#endif

} // namespace harbex::ui::x11
