/*
 * Follows the desktop around our windows and tells the window manager about them: docks, struts,
 * the active window, compositing, grabbed keys and presses outside our windows. Single questions
 * and hints go straight to the server, while lasting interests live in one DesktopWatch per
 * connection, a native event filter that desktopWatch creates on demand. The filter turns X events
 * into desktopChanges, the grabbed-key handler and press listeners, called on a later turn of the
 * event loop. Its caches and lists carry no locks, so the calls belong on the application's
 * thread. Without a connection, or without libxcb's headers, the answers are empty, false or
 * unavailable.
 */
#include "UI/Qt/X11Desktop.h"

#include "UI/Qt/X11Connection.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#ifdef HARBEX_HAVE_XCB
#include <dlfcn.h>
#include <xcb/xproto.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace harbex::ui::x11 {

bool isOwnWindow(std::uint32_t id) {
    // Compares ids on our side without asking the server. The handle is tested first because
    // winId() would create the native window of one that has none.
    for (QWindow* window : QGuiApplication::allWindows())
        if (window->handle() && window->winId() == id)
            return true;
    return false;
}

// Emitted by DesktopWatch alone, so listeners hear nothing until some call, such as watchDesktop,
// has started the watch.
const Signal<DesktopChange>& desktopChanges() {
    static const Signal<DesktopChange> changes;
    return changes;
}

namespace {
// The server's time of the last key or button event that passed through the watch's filter; 0
// until there was one. Written in the filter and read by userTime.
std::atomic<std::uint32_t> latestUserTime{0};
} // namespace

std::uint32_t userTime() { return latestUserTime.load(); }

// Hands out the single handler by reference for the caller to assign, so a new one replaces the
// old. While it is empty, grabbed keys are still swallowed but call nothing.
std::function<void(std::uint32_t, std::uint16_t)>& onGrabbedKey() {
    static std::function<void(std::uint32_t, std::uint16_t)> handler;
    return handler;
}

#ifdef HARBEX_HAVE_XCB

namespace {

// The desktop number that means every desktop in the window manager hints, used both in the
// property and in the message.
constexpr std::uint32_t allDesktops = 0xFFFFFFFF;
constexpr std::uint32_t stateAdd = 1; // _NET_WM_STATE_ADD

// Costs a round trip the first time a name is asked for. Atoms are numbered by the server, not by
// connection, so the map needs only the name.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    static std::map<std::string, xcb_atom_t> known;
    if (const auto it = known.find(name); it != known.end())
        return it->second;
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    // A failure is not stored, so the next call asks again.
    if (value != XCB_ATOM_NONE)
        known[name] = value;
    return value;
}

xcb_window_t rootOf(xcb_connection_t* c) {
    const xcb_screen_t* screen = firstScreen(c);
    return screen ? screen->root : xcb_window_t(XCB_WINDOW_NONE);
}

// The 32-bit values of a property; none when it is missing or of another kind.
std::optional<std::vector<std::uint32_t>> property32(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name,
                                                     xcb_atom_t type) {
    // The length counts 32-bit units: at most 1024 values are read, and a longer property is cut
    // there.
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 1024), nullptr);
    if (!reply)
        return std::nullopt;
    std::optional<std::vector<std::uint32_t>> values;
    // A missing property comes back with no type and format 0, and so gives none. One that exists
    // but is empty gives an empty list; activeWindow relies on the difference.
    if (reply->format == 32 && reply->type == type) {
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        values.emplace(data, data + xcb_get_property_value_length(reply) / 4);
    }
    free(reply);
    return values;
}

// A message to the window manager about `window`, as the hints ask clients to send them.
void tellWindowManager(xcb_connection_t* c, xcb_window_t window, xcb_atom_t type, std::array<std::uint32_t, 5> data) {
    // Does not flush: the caller does so once after its last request.
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    for (std::size_t i = 0; i < data.size(); ++i)
        event.data.data32[i] = data[i];
    // The substructure masks on the root window select the window manager, which listens there for
    // requests about windows it manages.
    xcb_send_event(c, 0, rootOf(c), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
}

} // namespace

bool offerOnlyMoveAndClose(QWindow& window) {
    xcb_connection_t* c = connection();
    if (!c || !window.handle())
        return false;
    // The Motif hints every window manager still reads: flags (functions, decorations),
    // functions (move, close), decorations (border, title, window menu), input mode, status.
    constexpr std::uint32_t functionsAndDecorations = 1 | 2, move = 4, close = 32;
    constexpr std::uint32_t border = 2, title = 8, menu = 16;
    // The words come out as 3, 36 (4 + 32), 26 (2 + 8 + 16), 0 and 0. Resize, minimise and
    // maximise are left out of the functions, and their buttons out of the decorations.
    const std::uint32_t hints[5] = {functionsAndDecorations, move | close, border | title | menu, 0, 0};
    const xcb_atom_t motif = atom(c, "_MOTIF_WM_HINTS");
    // The property's name is also its type. Replace mode overwrites hints already on the window,
    // so this has to run after whatever else writes them.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window.winId()), motif, motif, 32, 5, hints);
    xcb_flush(c);
    return true;
}

bool declareDock(QWindow& window) {
    xcb_connection_t* c = connection();
    if (!c || !window.handle())
        return false;
    // Qt writes the window type from this property whenever the window's flags change.
    window.setProperty("_q_xcb_wm_window_type", 0x000004); // Qt's code for the dock type
    // The type is also written directly, since the dynamic property above takes effect only when
    // Qt next writes the window type.
    const auto id = xcb_window_t(window.winId());
    const xcb_atom_t type = atom(c, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t dock = atom(c, "_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, type, XCB_ATOM_ATOM, 32, 1, &dock);
    const xcb_atom_t desktop = atom(c, "_NET_WM_DESKTOP");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &allDesktops);

    // Qt keeps the states it finds on the window when it maps it: add ours to them.
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    // A window without the property starts from an empty list, so that ours are the only states
    // written.
    std::vector<std::uint32_t> states = property32(c, id, state, XCB_ATOM_ATOM).value_or(std::vector<std::uint32_t>{});
    for (const char* name : {"_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        const xcb_atom_t wanted = atom(c, name);
        // Keeps a second call from listing a state twice.
        if (std::find(states.begin(), states.end(), wanted) == states.end())
            states.push_back(wanted);
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, uint32_t(states.size()), states.data());

    // A mapped window's hints are the window manager's: ask it.
    tellWindowManager(c, id, desktop, {allDesktops, 2, 0, 0, 0});
    // The action word applies to both states named after it. The property written above serves a
    // window not yet mapped; this message serves one the manager already holds.
    tellWindowManager(c, id, state,
                      {stateAdd, atom(c, "_NET_WM_STATE_STICKY"), atom(c, "_NET_WM_STATE_SKIP_TASKBAR"), 2, 0});
    xcb_flush(c);
    return true;
}

// Reserves a strip of the desktop's edge for the window, or gives it back when `strut` is none.
bool setStrut(QWindow& window, const std::optional<Strut>& strut) {
    xcb_connection_t* c = connection();
    if (!c || !window.handle())
        return false;
    const auto id = xcb_window_t(window.winId());
    const xcb_atom_t partial = atom(c, "_NET_WM_STRUT_PARTIAL");
    const xcb_atom_t plain = atom(c, "_NET_WM_STRUT");
    if (!strut) {
        // Both forms are removed, because a manager could otherwise go on honouring the one left
        // behind.
        xcb_delete_property(c, id, partial);
        xcb_delete_property(c, id, plain);
    } else {
        // Window managers that know only the older hint read its first four numbers.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, partial, XCB_ATOM_CARDINAL, 32, 12, strut->data());
        // The numbers are left, right, top and bottom, then a start and end for each. A strip 60
        // high along the bottom of a 1920 wide desktop is 60 in the fourth place and 0 to 1919 in
        // the last two.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, plain, XCB_ATOM_CARDINAL, 32, 4, strut->data());
    }
    xcb_flush(c);
    return true;
}

// Has three kinds of answer: none when there is no connection or the manager does not publish an
// active window, a default ActiveWindow when nothing is active, and a filled one otherwise.
std::optional<ActiveWindow> activeWindow() {
    xcb_connection_t* c = connection();
    if (!c)
        return std::nullopt;
    const auto active = property32(c, rootOf(c), atom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    if (!active)
        return std::nullopt;
    ActiveWindow result;
    if (active->empty() || active->front() == XCB_WINDOW_NONE)
        return result;
    result.id = active->front();
    // The window may belong to another program and vanish between these requests. A failed reply
    // just leaves the matching field at its default.
    if (const auto states = property32(c, result.id, atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM)) {
        const xcb_atom_t fullScreen = atom(c, "_NET_WM_STATE_FULLSCREEN");
        result.fullScreen = std::find(states->begin(), states->end(), fullScreen) != states->end();
    }
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, result.id), nullptr);
    // The window's own geometry gives a position relative to its parent, often the manager's
    // frame. Translating its corner (0, 0) to the root gives the place on the desktop; only the
    // size is taken from the geometry.
    xcb_translate_coordinates_reply_t* origin =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, result.id, rootOf(c), 0, 0), nullptr);
    if (geometry && origin)
        result.frame = Rect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    free(geometry);
    free(origin);
    return result;
}

// Works out how far other programs' reserved strips reach into `screen`, from the window manager's
// list of clients. None means that there is no such list to read.
std::optional<EdgeInsets> othersStruts(const Rect& screen) {
    xcb_connection_t* c = connection();
    if (!c)
        return std::nullopt;
    const xcb_window_t root = rootOf(c);
    const auto clients = property32(c, root, atom(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    if (!clients)
        return std::nullopt;
    // The root's size is needed because right and bottom strips are measured from the far edges of
    // the whole desktop, not of one screen.
    xcb_get_geometry_reply_t* rootSize = xcb_get_geometry_reply(c, xcb_get_geometry(c, root), nullptr);
    const double width = rootSize ? rootSize->width : 0, height = rootSize ? rootSize->height : 0;
    free(rootSize);
    EdgeInsets insets;
    for (const std::uint32_t id : *clients) {
        // Our own reservation is no one else's; counted here, it would take room away from
        // ourselves.
        if (isOwnWindow(id))
            continue;
        auto strut = property32(c, id, atom(c, "_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL);
        // The partial form needs all twelve numbers. A shorter one is treated as absent and the
        // older form is tried instead.
        if (!strut || strut->size() < 12) {
            strut = property32(c, id, atom(c, "_NET_WM_STRUT"), XCB_ATOM_CARDINAL);
            if (!strut || strut->size() < 4)
                continue;
            // Without the partial form a strip runs along the whole edge.
            strut->resize(12, 0);
            (*strut)[5] = (*strut)[7] = std::uint32_t(height);
            (*strut)[9] = (*strut)[11] = std::uint32_t(width);
        }
        const auto& s = *strut;
        // A strip counts for the screen when it runs along part of that screen's edge.
        auto alongY = [&](std::uint32_t from, std::uint32_t to) {
            // A strip's end is its last pixel, while maxY is one past the screen. A strip from 0
            // to 1079 counts for a screen spanning 0 to 1080, but not for one that starts at 1080.
            return double(to) >= screen.minY() && double(from) < screen.maxY();
        };
        auto alongX = [&](std::uint32_t from, std::uint32_t to) {
            return double(to) >= screen.minX() && double(from) < screen.maxX();
        };
        // The part of the strip before the screen is subtracted: with a screen starting at x 1920,
        // a left strip of 1970 reaches 50 into it. Strips on one edge do not add up; the deepest
        // counts.
        if (s[0] > 0 && alongY(s[4], s[5]))
            insets.left = std::max(insets.left, double(s[0]) - screen.minX());
        // With a desktop 3840 wide and a screen ending at 1920, a right strip of 40 gives 40 -
        // 1920 = -1880, short of this screen. For a screen ending at 3840 it gives 40.
        if (s[1] > 0 && alongY(s[6], s[7]))
            insets.right = std::max(insets.right, double(s[1]) - (width - screen.maxX()));
        if (s[2] > 0 && alongX(s[8], s[9]))
            insets.top = std::max(insets.top, double(s[2]) - screen.minY());
        if (s[3] > 0 && alongX(s[10], s[11]))
            insets.bottom = std::max(insets.bottom, double(s[3]) - (height - screen.maxY()));
    }
    return insets;
}

bool compositorRunning() {
    xcb_connection_t* c = connection();
    if (!c)
        return false;
    // A compositing manager announces itself by owning this selection, whose last digit is the
    // screen's number. No owner means that no such manager runs.
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom(c, "_NET_WM_CM_S0")), nullptr);
    const bool owned = reply && reply->owner != XCB_WINDOW_NONE;
    free(reply);
    return owned;
}

std::optional<std::string> windowManagerName() {
    xcb_connection_t* c = connection();
    if (!c)
        return std::nullopt;
    // The root property names a small window that the manager keeps for this purpose, and the
    // manager's name is read from that window.
    const auto check = property32(c, rootOf(c), atom(c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
    if (!check || check->empty() || check->front() == XCB_WINDOW_NONE)
        return std::nullopt;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, check->front(), atom(c, "_NET_WM_NAME"), atom(c, "UTF8_STRING"), 0, 256), nullptr);
    std::optional<std::string> name;
    // An empty name counts as none. The property's bytes have no terminator, so the length is
    // passed along.
    if (reply && reply->format == 8 && xcb_get_property_value_length(reply) > 0)
        name.emplace(static_cast<const char*>(xcb_get_property_value(reply)),
                     std::size_t(xcb_get_property_value_length(reply)));
    free(reply);
    return name;
}

namespace {

// The selection-owner notices of the fixes extension, loaded from its library
// at run time (Qt's connection has the extension set up already).
struct SelectionNotify {
    // The fields mirror the event as it arrives and add up to 32 bytes: 4 for the first three, 20
    // for the next five, 8 of padding. Changing a size or the order would misread the selection.
    uint8_t responseType;
    uint8_t subtype;
    uint16_t sequence;
    xcb_window_t window;
    xcb_window_t owner;
    xcb_atom_t selection;
    xcb_timestamp_t timestamp;
    xcb_timestamp_t selectionTimestamp;
    uint8_t pad[8];
};

// Either member stays null when the library or symbol is missing, and the watch then polls
// instead.
struct FixesLibrary {
    xcb_extension_t* id = nullptr;
    xcb_void_cookie_t (*selectSelectionInput)(xcb_connection_t*, xcb_window_t, xcb_atom_t, uint32_t) = nullptr;
};

const FixesLibrary& fixesLibrary() {
    // Loaded once, with a failure remembered as well; the library stays open because the pointers
    // lead into it.
    static const FixesLibrary library = [] {
        FixesLibrary loaded;
        if (void* handle = dlopen("libxcb-xfixes.so.0", RTLD_NOW | RTLD_LOCAL)) {
            loaded.id = static_cast<xcb_extension_t*>(dlsym(handle, "xcb_xfixes_id"));
            loaded.selectSelectionInput = reinterpret_cast<decltype(loaded.selectSelectionInput)>(
                dlsym(handle, "xcb_xfixes_select_selection_input"));
        }
        return loaded;
    }();
    return library;
}

// The input extension's calls, from Qt's own copy of the library: presses
// anywhere on the screen reach us only through it.
struct InputLibrary {
    // With either member null, startWatchingPresses falls back to presses on the bare root window.
    xcb_extension_t* id = nullptr;
    xcb_void_cookie_t (*selectEvents)(xcb_connection_t*, xcb_window_t, uint16_t, const void*) = nullptr;
};

const InputLibrary& inputLibrary() {
    static const InputLibrary library = [] {
        InputLibrary loaded;
        if (void* handle = dlopen("libxcb-xinput.so.0", RTLD_NOW | RTLD_LOCAL)) {
            loaded.id = static_cast<xcb_extension_t*>(dlsym(handle, "xcb_input_id"));
            // The checked form is the one loaded, so that a refusal comes back through
            // xcb_request_check instead of turning up among Qt's events.
            loaded.selectEvents =
                reinterpret_cast<decltype(loaded.selectEvents)>(dlsym(handle, "xcb_input_xi_select_events_checked"));
        }
        return loaded;
    }();
    return library;
}

// One device's event mask as the input extension's select request takes it.
struct InputEventMask {
    // Sent to the server as it lies in memory: a header followed by the mask's words. With a
    // single word of mask, maskLength has to be 1.
    uint16_t deviceID;
    uint16_t maskLength; // in 32-bit words
    uint32_t mask;
};
constexpr uint16_t allMasterDevices = 1;
// The event's number is also its bit in the mask: 1u << 15 is 0x8000.
constexpr uint16_t rawButtonPress = 15;
constexpr uint8_t genericEvent = 35;

constexpr uint32_t ownerChanges = 1 | 2 | 4; // set owner, owner's window destroyed, owner's client gone

// Keys we grabbed: the key code and the modifiers asked for.
struct Grab {
    // Callers name a grab by symbol and modifiers. The key code is the one found when grabbing;
    // events carry it, and releasing needs that same code even if the keyboard's mapping has
    // changed since.
    std::uint32_t keysym = 0;
    std::uint16_t modifiers = 0;
    xcb_keycode_t keycode = 0;
};

class DesktopWatch;
// The watch of Qt's connection; started when `start` asks for it.
DesktopWatch* desktopWatch(bool start);

// Sees the connection's events before Qt handles them and keeps the grabs and listeners that
// depend on them. Deferred press calls look the watch up again through desktopWatch instead of
// holding `this`, because a new connection replaces the object.
class DesktopWatch final : public QAbstractNativeEventFilter {
public:
    explicit DesktopWatch(xcb_connection_t* c) : c(c), root(rootOf(c)) {
        // Our client's own interest in the root window: Qt's, plus property changes.
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, root), nullptr);
        // Setting an event mask replaces this client's previous one. Qt shares the connection, so
        // leaving out its bits would cut off its own root window events.
        const uint32_t mask = (attributes ? attributes->your_event_mask : 0) | XCB_EVENT_MASK_PROPERTY_CHANGE;
        free(attributes);
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
        activeAtom = atom(c, "_NET_ACTIVE_WINDOW");
        stateAtom = atom(c, "_NET_WM_STATE");
        compositorAtom = atom(c, "_NET_WM_CM_S0");
        const FixesLibrary& fixes = fixesLibrary();
        // This reply belongs to libxcb's cache and must not be freed, unlike the others here.
        const xcb_query_extension_reply_t* extension = fixes.id ? xcb_get_extension_data(c, fixes.id) : nullptr;
        if (fixes.selectSelectionInput && extension && extension->present) {
            fixesEvent = extension->first_event; // XFixesSelectionNotify is its first event
            fixes.selectSelectionInput(c, root, compositorAtom, ownerChanges);
        } else {
            // Without the extension a compositing manager is looked for now and then.
            poll.setInterval(2000);
            QObject::connect(&poll, &QTimer::timeout, [this] { checkCompositor(); });
            poll.start();
        }
        // Read after asking for notices, so a change that comes later is reported and none falls
        // in between.
        composited = compositorRunning();
        followActiveWindow();
        xcb_flush(c);
        // Installed last, when the atoms and the starting state that the filter compares with are
        // in place.
        qGuiApp->installNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        // Other platforms hand filters messages of other types, which must not be cast to an X
        // event.
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const uint8_t kind = event->response_type & 0x7f;
        if (kind == XCB_PROPERTY_NOTIFY) {
            const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            // The root property changes when another window becomes active. `watched` is moved
            // first, so that state changes of the new window are recognised from then on.
            if (notify->window == root && notify->atom == activeAtom) {
                followActiveWindow();
                report(DesktopChange::activeWindow);
            } else if (notify->window == watched && notify->window != XCB_WINDOW_NONE && notify->atom == stateAtom) {
                // A state change, such as entering full screen, is reported as a change of the
                // active window, since activeWindow() returns both.
                report(DesktopChange::activeWindow);
            }
        } else if (fixesEvent && kind == *fixesEvent) {
            const auto* notify = reinterpret_cast<const SelectionNotify*>(event);
            // The notice only prompts a look: checkCompositor asks for the owner again and decides
            // whether anything changed.
            if (notify->selection == compositorAtom)
                checkCompositor();
        } else if (kind == XCB_KEY_PRESS) {
            const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
            latestUserTime = press->time;
            // Keys are grabbed on the root window, so a press reported there may be one of ours.
            // Presses reported to other windows go on to Qt.
            if (press->event == root)
                return keyPressed(press->detail, press->state);
        } else if (kind == XCB_KEY_RELEASE || kind == XCB_BUTTON_PRESS || kind == XCB_BUTTON_RELEASE) {
            // The four share their layout up to the time.
            const auto* press = reinterpret_cast<const xcb_button_press_event_t*>(event);
            latestUserTime = press->time;
            // No child means that the press hit the bare desktop and not a window on it. The
            // `watching` test keeps this path for the fallback, so that a press is not told twice
            // when raw presses arrive too.
            if (kind == XCB_BUTTON_PRESS && press->event == root && press->child == XCB_WINDOW_NONE &&
                watching == Presses::onTheDesktop && !isScroll(press->detail))
                QTimer::singleShot(0, qGuiApp, [c = this->c] {
                    // By the time the timer fires, the watch may be gone or belong to another
                    // connection; then the press is dropped.
                    if (DesktopWatch* watch = desktopWatch(false); watch && watch->c == c)
                        watch->pressedOutside();
                });
        } else if (kind == genericEvent && inputOpcode && watching == Presses::anywhere) {
            const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
            // Extensions share the one generic event code, so both the opcode and the type must
            // match before the bytes are read as a raw press.
            if (generic->extension == *inputOpcode && generic->event_type == rawButtonPress) {
                // A raw press names its button 12 bytes in, and no window: where it
                // fell is asked once the event is done.
                uint32_t button = 0;
                // Copied instead of read through a cast pointer, which keeps clear of alignment
                // and aliasing rules.
                std::memcpy(&button, reinterpret_cast<const char*>(event) + 12, sizeof button);
                if (!isScroll(button))
                    QTimer::singleShot(0, qGuiApp, [c = this->c] {
                        DesktopWatch* watch = desktopWatch(false);
                        // Raw presses are told for our own windows as well, so those are left out
                        // here by asking where the pointer is now.
                        if (watch && watch->c == c && !watch->pointerOverOwnWindow())
                            watch->pressedOutside();
                    });
            }
        }
        return false;
    }

    PressWatch addPressListener(std::function<void()> onPress) {
        // The first listener turns the watching on. If neither way works, nothing is registered
        // and the caller gets null.
        if (pressListeners.empty() && !startWatchingPresses())
            return nullptr;
        // Ids rise and are not used again within this watch, so an old token cannot drop a newer
        // listener.
        const std::uint64_t id = nextPressListener++;
        pressListeners.emplace(id, std::move(onPress));
        // Dropped with the watch; a watch outliving the connection finds no listener to drop.
        return PressWatch(new char, [id, c = this->c](char* token) {
            // The char carries nothing: it is there so that the token has something to own, and
            // releasing it runs this function.
            delete token;
            DesktopWatch* current = desktopWatch(false);
            if (!current || current->c != c)
                return;
            current->pressListeners.erase(id);
            // The last listener to leave ends the interest in presses, so the server stops sending
            // them.
            if (current->pressListeners.empty())
                current->stopWatchingPresses();
        });
    }

    bool grabPointer(xcb_window_t window) {
        // Our own windows keep their events (owner events); a press elsewhere is
        // reported to `window` alone.
        const uint16_t mask = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE;
        xcb_grab_pointer_reply_t* reply =
            xcb_grab_pointer_reply(c,
                                   xcb_grab_pointer(c, 1, window, mask, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                                                    XCB_WINDOW_NONE, XCB_CURSOR_NONE, XCB_CURRENT_TIME),
                                   nullptr);
        // The server refuses when, for instance, another client holds the pointer or the window is
        // not viewable. That is an ordinary outcome, which the caller learns as false.
        const bool grabbed = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
        free(reply);
        grabbedFor = grabbed ? window : xcb_window_t(XCB_WINDOW_NONE);
        return grabbed;
    }

    void releasePointer(xcb_window_t window) {
        // Only the window that got the grab may end it, so a late release from another window
        // leaves the current grab alone.
        if (grabbedFor != window || window == XCB_WINDOW_NONE)
            return;
        grabbedFor = XCB_WINDOW_NONE;
        xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
        xcb_flush(c);
    }

    xcb_connection_t* const c;
    const xcb_window_t root;
    std::vector<Grab> grabs;
    // Filled anew by each grabKey with the masks of the lock keys. keyPressed takes these out of
    // an event's state before comparing it with a grab.
    std::uint16_t lockMasks[8] = {0};
    int lockMaskCount = 0;
    // Ordered by id, and so called in the order in which they were added.
    std::map<std::uint64_t, std::function<void()>> pressListeners;

private:
    // How presses outside our windows reach us: the input extension's raw presses
    // tell of every press on the screen, whoever gets it; without them only the
    // bare desktop's own presses can, and only while no other client takes them.
    enum class Presses { none, anywhere, onTheDesktop };

    // X reports wheel steps as presses of buttons 4 to 7. Scrolling elsewhere must not count as a
    // press outside.
    static bool isScroll(uint32_t button) { return button >= 4 && button <= 7; }

    bool startWatchingPresses() {
        const InputLibrary& input = inputLibrary();
        const xcb_query_extension_reply_t* extension = input.id ? xcb_get_extension_data(c, input.id) : nullptr;
        if (input.selectEvents && extension && extension->present) {
            // The master devices' own entry: Qt's selections on the root window are for all devices.
            const InputEventMask mask{allMasterDevices, 1, 1u << rawButtonPress};
            // Waits for the server's verdict: null means accepted. On an error the code goes on to
            // the root window's presses.
            if (xcb_generic_error_t* error = xcb_request_check(c, input.selectEvents(c, root, 1, &mask))) {
                free(error);
            } else {
                // Generic events name their extension by this opcode, which the server assigns, so
                // it has to be kept for the filter.
                inputOpcode = extension->major_opcode;
                watching = Presses::anywhere;
                return true;
            }
        }
        if (!setRootPresses(true))
            return false;
        watching = Presses::onTheDesktop;
        return true;
    }

    void stopWatchingPresses() {
        if (watching == Presses::anywhere) {
            // An empty mask for the same device entry withdraws just what startWatchingPresses
            // selected and leaves the entry for all devices as it was.
            const InputEventMask mask{allMasterDevices, 1, 0};
            free(xcb_request_check(c, inputLibrary().selectEvents(c, root, 1, &mask)));
        } else if (watching == Presses::onTheDesktop) {
            setRootPresses(false);
        }
        watching = Presses::none;
    }

    // Presses on the root window itself: added to or taken from this client's interest in it.
    bool setRootPresses(bool wanted) {
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, root), nullptr);
        const uint32_t mask = attributes ? attributes->your_event_mask : uint32_t(XCB_EVENT_MASK_PROPERTY_CHANGE);
        free(attributes);
        const uint32_t changed = wanted ? mask | XCB_EVENT_MASK_BUTTON_PRESS : mask & ~XCB_EVENT_MASK_BUTTON_PRESS;
        // Nothing to change counts as success and spares the request, for instance when presses
        // are already selected.
        if (changed == mask)
            return true;
        const auto cookie = xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &changed);
        if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
            free(error); // BadAccess: another client takes the root window's presses
            return false;
        }
        return true;
    }

    // Whether the pointer is over one of our windows, however deep the window
    // manager's frames put it.
    bool pointerOverOwnWindow() {
        // Walks down from the root: each query names the child under the pointer, first perhaps a
        // manager's frame, then the window inside it. It ends at our window, at a window with no
        // child there, or after 16 levels, with a round trip for each.
        xcb_window_t window = root;
        for (int depth = 0; depth < 16; ++depth) {
            xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, window), nullptr);
            const xcb_window_t child = reply ? reply->child : xcb_window_t(XCB_WINDOW_NONE);
            free(reply);
            if (child == XCB_WINDOW_NONE)
                return false;
            if (isOwnWindow(child))
                return true;
            window = child;
        }
        return false;
    }

    void pressedOutside() {
        // A listener may drop its own watch or another's: each is looked up as its turn comes.
        std::vector<std::uint64_t> ids;
        for (const auto& [id, listener] : pressListeners)
            ids.push_back(id);
        for (const std::uint64_t id : ids)
            if (const auto it = pressListeners.find(id); it != pressListeners.end()) {
                // Called through a copy: a listener that drops its own watch erases the map's
                // entry, which would destroy the function while it runs.
                const auto listener = it->second;
                listener();
            }
    }

    Presses watching = Presses::none;
    // Keeps its value after watching stops, which is why the filter also tests `watching`.
    std::optional<uint8_t> inputOpcode;
    std::uint64_t nextPressListener = 1;
    xcb_window_t grabbedFor = XCB_WINDOW_NONE;

    void report(DesktopChange change) {
        // Out of Qt's event handling: a listener may talk to the X server itself.
        QTimer::singleShot(0, qGuiApp, [change] { desktopChanges().emit(change); });
    }

    void checkCompositor() {
        const bool now = compositorRunning();
        // One manager taking over from another, or a poll that finds nothing new, leaves the
        // answer the same and is not reported.
        if (now == composited)
            return;
        composited = now;
        report(DesktopChange::compositor);
    }

    // The active window's state changes reach us only when we ask for them.
    void followActiveWindow() {
        const auto active = property32(c, root, activeAtom, XCB_ATOM_WINDOW);
        const xcb_window_t window = active && !active->empty() ? active->front() : xcb_window_t(XCB_WINDOW_NONE);
        // The root property can be written again with the same window, which is then already
        // followed.
        if (window == watched)
            return;
        watched = window;
        // `watched` is set for our own windows too, but their event mask is left alone: writing
        // property changes alone would replace what Qt selected on them. The interest in the
        // previous window stays, and its events no longer match `watched`.
        if (window == XCB_WINDOW_NONE || isOwnWindow(window))
            return;
        // Adds to what this client already asked of that window (nothing, for another program's).
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c);
    }

    bool keyPressed(xcb_keycode_t keycode, uint16_t state) {
        std::uint16_t locks = 0;
        for (int i = 0; i < lockMaskCount; ++i)
            locks |= lockMasks[i];
        // With Control (0x04) and Num Lock on 0x10, the state is 0x14 and the locks are 0x12,
        // which leaves 0x04. The 0xff keeps the eight modifiers and drops the pointer button bits
        // above them.
        const std::uint16_t pressed = state & ~locks & 0xff;
        for (const Grab& grab : grabs) {
            // The modifiers must match exactly: Control with Shift does not set off a grab for
            // Control alone.
            if (grab.keycode != keycode || grab.modifiers != pressed)
                continue;
            // Answered first; whoever listens hears of it on a later turn.
            QTimer::singleShot(0, qGuiApp, [keysym = grab.keysym, modifiers = grab.modifiers] {
                if (auto& handler = onGrabbedKey())
                    handler(keysym, modifiers);
            });
            // Ends the event here, so Qt does not handle the grabbed key as well.
            return true;
        }
        return false;
    }

    xcb_atom_t activeAtom = XCB_ATOM_NONE;
    xcb_atom_t stateAtom = XCB_ATOM_NONE;
    xcb_atom_t compositorAtom = XCB_ATOM_NONE;
    std::optional<uint8_t> fixesEvent;
    // The active window as last seen; none while nothing is active.
    xcb_window_t watched = XCB_WINDOW_NONE;
    bool composited = false;
    QTimer poll;
};

// One watch per connection, for the application's life.
DesktopWatch* desktopWatch(bool start) {
    static std::unique_ptr<DesktopWatch> watch;
    xcb_connection_t* c = connection();
    if (!c)
        return nullptr;
    // A watch left from another connection is replaced, and its grabs and listeners go with it.
    // Without `start`, no watch is ever made, which suits callers that only clean up.
    if (start && (!watch || watch->c != c))
        watch = std::make_unique<DesktopWatch>(c);
    return watch && watch->c == c ? watch.get() : nullptr;
}

// The key codes that produce a key symbol without shift levels beyond the
// first two; none when the keyboard has no such key.
std::optional<xcb_keycode_t> keycodeOf(xcb_connection_t* c, std::uint32_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    // Both ends count: codes 8 to 255 make 248.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* reply =
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, uint8_t(count)), nullptr);
    if (!reply)
        return std::nullopt;
    std::optional<xcb_keycode_t> found;
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(reply);
    const int perCode = reply->keysyms_per_keycode;
    for (int code = 0; code < count && !found; ++code) {
        for (int level = 0; level < std::min(perCode, 2); ++level) {
            // The table holds one row of perCode symbols for each key code. With 7 to a row, code
            // index 3 at level 1 is entry 22. The first match wins, and only the plain and shifted
            // levels are searched.
            if (symbols[code * perCode + level] == keysym) {
                found = xcb_keycode_t(setup->min_keycode + code);
                break;
            }
        }
    }
    free(reply);
    return found;
}

// The modifier masks of Caps Lock, Num Lock and Scroll Lock on this keyboard.
std::vector<std::uint16_t> lockModifiers(xcb_connection_t* c) {
    // Caps Lock has a modifier of its own in X. The other two lock keys sit on whichever modifier
    // the keyboard's mapping gives them, so they are looked up; if that fails, Caps Lock alone is
    // returned.
    std::vector<std::uint16_t> masks{XCB_MOD_MASK_LOCK};
    xcb_get_modifier_mapping_reply_t* reply = xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr);
    if (!reply)
        return masks;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
    // The table has eight rows of this many key codes, one row for each modifier: Shift, Lock,
    // Control and the five Mods.
    const int perModifier = reply->keycodes_per_modifier;
    for (const std::uint32_t lock : {0xff7fu /* Num_Lock */, 0xff14u /* Scroll_Lock */}) {
        const auto keycode = keycodeOf(c, lock);
        if (!keycode)
            continue;
        // Modifiers 3 to 7 are Mod1 … Mod5.
        for (int modifier = 3; modifier < 8; ++modifier) {
            for (int i = 0; i < perModifier; ++i) {
                if (codes[modifier * perModifier + i] == *keycode) {
                    // The row's number is the mask's bit: a lock key found in row 4 gives 0x10.
                    const auto mask = std::uint16_t(1u << modifier);
                    // Two lock keys on one modifier are listed once; a repeat would double the
                    // combinations without adding a new one.
                    if (std::find(masks.begin(), masks.end(), mask) == masks.end())
                        masks.push_back(mask);
                }
            }
        }
    }
    free(reply);
    return masks;
}

// Every combination of the lock masks: 1, 2, 4 or 8 of them.
std::vector<std::uint16_t> lockCombinations(const std::vector<std::uint16_t>& locks) {
    std::vector<std::uint16_t> combinations;
    // Each bit of `subset` stands for one lock. The masks 0x02 and 0x10 give 0, 0x02, 0x10 and
    // 0x12; the 0 is the case with no lock on.
    for (unsigned subset = 0; subset < (1u << locks.size()); ++subset) {
        std::uint16_t mask = 0;
        for (std::size_t i = 0; i < locks.size(); ++i)
            if (subset & (1u << i))
                mask |= locks[i];
        combinations.push_back(mask);
    }
    return combinations;
}

} // namespace

bool watchDesktop() { return desktopWatch(true) != nullptr; }

PressWatch watchPressesOutside(std::function<void()> onPress) {
    DesktopWatch* watch = desktopWatch(true);
    return watch ? watch->addPressListener(std::move(onPress)) : nullptr;
}

bool grabPointer(QWindow& window) {
    DesktopWatch* watch = desktopWatch(true);
    // The handle is tested before winId(), which would otherwise create the native window.
    return watch && window.handle() && watch->grabPointer(xcb_window_t(window.winId()));
}

void releasePointer(QWindow& window) {
    // Looks for an existing watch only: without one there is no grab to end.
    if (DesktopWatch* watch = desktopWatch(false); watch && window.handle())
        watch->releasePointer(xcb_window_t(window.winId()));
}

// Grabs a key for the whole desktop. The server matches modifiers exactly, lock keys included, so
// the key is grabbed once for each lock combination: four times with two lock masks.
KeyGrab grabKey(std::uint32_t keysym, std::uint16_t modifiers) {
    DesktopWatch* watch = desktopWatch(true);
    if (!watch)
        return KeyGrab::unavailable;
    xcb_connection_t* c = watch->c;
    const auto keycode = keycodeOf(c, keysym);
    if (!keycode)
        return KeyGrab::unavailable;
    const std::vector<std::uint16_t> locks = lockModifiers(c);
    // Started afresh, as the keyboard's mapping may have changed since the last grab. keyPressed
    // then uses the new masks for earlier grabs as well.
    watch->lockMaskCount = 0;
    for (const std::uint16_t lock : locks)
        if (watch->lockMaskCount < 8)
            watch->lockMasks[watch->lockMaskCount++] = lock;
    std::vector<std::uint16_t> done;
    bool taken = false;
    for (const std::uint16_t locked : lockCombinations(locks)) {
        // Reported to the root window even while one of our own windows has the keyboard.
        const auto cookie = xcb_grab_key_checked(c, 0, watch->root, std::uint16_t(modifiers | locked), *keycode,
                                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
            free(error); // BadAccess: another client holds it
            taken = true;
            break;
        }
        // Remembered so that a later refusal can undo exactly the grabs that succeeded.
        done.push_back(std::uint16_t(modifiers | locked));
    }
    if (taken) {
        // All or nothing: a key half ours would work only with some lock keys on.
        for (const std::uint16_t mask : done)
            xcb_ungrab_key(c, *keycode, watch->root, mask);
        // Ungrabbing brings no reply, so the requests are pushed out here.
        xcb_flush(c);
        return KeyGrab::taken;
    }
    // Recorded only once every combination is held; keyPressed answers to nothing that is not in
    // this list.
    watch->grabs.push_back({keysym, modifiers, *keycode});
    return KeyGrab::grabbed;
}

// Answers from our own list without asking the server, and without starting a watch.
bool holdsKey(std::uint32_t keysym, std::uint16_t modifiers) {
    DesktopWatch* watch = desktopWatch(false);
    if (!watch)
        return false;
    return std::any_of(watch->grabs.begin(), watch->grabs.end(),
                       [&](const auto& grab) { return grab.keysym == keysym && grab.modifiers == modifiers; });
}

void ungrabKey(std::uint32_t keysym, std::uint16_t modifiers) {
    DesktopWatch* watch = desktopWatch(true);
    if (!watch)
        return;
    auto& grabs = watch->grabs;
    // Goes through the whole list, so a key grabbed twice is released with both its entries.
    // erase() returns the next position, which is why only the other branch steps forward.
    for (auto it = grabs.begin(); it != grabs.end();) {
        if (it->keysym != keysym || it->modifiers != modifiers) {
            ++it;
            continue;
        }
        // Uses the key code kept with the grab, but works out the lock combinations from the
        // keyboard's present mapping.
        for (const std::uint16_t locked : lockCombinations(lockModifiers(watch->c)))
            xcb_ungrab_key(watch->c, it->keycode, watch->root, std::uint16_t(modifiers | locked));
        it = grabs.erase(it);
    }
    xcb_flush(watch->c);
}

#else

// Without libxcb's headers these give the answers the real ones give without a connection, so
// callers need no second path.
bool offerOnlyMoveAndClose(QWindow&) { return false; }
bool declareDock(QWindow&) { return false; }
bool setStrut(QWindow&, const std::optional<Strut>&) { return false; }
std::optional<ActiveWindow> activeWindow() { return std::nullopt; }
bool compositorRunning() { return false; }
std::optional<std::string> windowManagerName() { return std::nullopt; }
std::optional<EdgeInsets> othersStruts(const Rect&) { return std::nullopt; }
bool watchDesktop() { return false; }
KeyGrab grabKey(std::uint32_t, std::uint16_t) { return KeyGrab::unavailable; }
void ungrabKey(std::uint32_t, std::uint16_t) {}
bool holdsKey(std::uint32_t, std::uint16_t) { return false; }
PressWatch watchPressesOutside(std::function<void()>) { return nullptr; }
bool grabPointer(QWindow&) { return false; }
void releasePointer(QWindow&) {}

#endif

} // namespace harbex::ui::x11
