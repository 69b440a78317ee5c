/*
 * Follows an X11 desktop over xcb and acts on its windows: it keeps a model of the window
 * manager's client list, hands out copies as snapshots, and asks the window manager to activate,
 * minimize, close or move windows. connect() opens the display and fills a Connection, which holds
 * both the xcb handle and that model. start() reads the model and reports it on the caller's
 * thread, then launches a thread that takes events, updates the model and calls the handler at a
 * limited rate. From then until stop() the model belongs to that thread; the other calls ask the
 * server directly instead. Built without xcb, connect() returns null and the remaining methods are
 * empty shells.
 */
#include "Platform/X11Desktop.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <poll.h>
#include <set>
#include <sys/eventfd.h>
#include <tuple>
#include <unistd.h>

#ifdef HARBEX_HAVE_XCB
#include <xcb/composite.h>
#ifdef HARBEX_HAVE_RANDR
#include <xcb/randr.h>
#endif
#include <xcb/res.h>
#include <xcb/xcb.h>
#endif

namespace harbex {

#ifdef HARBEX_HAVE_XCB

namespace {

// Indexes into Connection::atoms. The order must match the names array in connect(), which interns
// by position: an entry added to one and not the other shifts every atom after it. atomCount stays
// last because it sizes both arrays.
enum Atom {
    netClientList,
    netClientListStacking,
    netActiveWindow,
    netWmName,
    utf8String,
    netWmPid,
    netWmState,
    netWmStateHidden,
    netWmStateFullscreen,
    netWmStateSkipTaskbar,
    netWmStateDemandsAttention,
    netWmWindowType,
    netWmWindowTypeNormal,
    netWmWindowTypeDialog,
    netWmDesktop,
    netCurrentDesktop,
    netStartupId,
    netSupportingWmCheck,
    netCloseWindow,
    netMoveResizeWindow,
    wmChangeState,
    netStartupInfoBegin,
    netStartupInfo,
    netWmCmS,
    gtkApplicationId,
    kdeNetWmDesktopFile,
    netWmIcon,
    atomCount
};

// A property that isn't set comes back with format 0, so the format test covers an absent property
// as well as a wrong type. Embedded NULs are kept, which the WM_CLASS parsing in readWindow relies
// on.
std::string propertyText(const xcb_get_property_reply_t* reply) {
    if (!reply || reply->format != 8)
        return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(reply)),
                       std::size_t(xcb_get_property_value_length(reply)));
}

// xcb gives the value length in bytes, hence the division by 4: 12 bytes are 3 values. The result
// is a copy, so callers may pass the value of a temporary Reply that is freed at the end of the
// statement.
std::vector<std::uint32_t> numbers(const xcb_get_property_reply_t* reply) {
    if (!reply || reply->format != 32)
        return {};
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    return {values, values + xcb_get_property_value_length(reply) / 4};
}

using Clock = std::chrono::steady_clock;

// A value of an X reply that frees itself.
template <class T>
struct Reply {
    // Null when the request failed, for example because the window is gone. Test it before using
    // the arrow.
    T* value = nullptr;
    explicit Reply(T* reply) : value(reply) {}
    ~Reply() { std::free(value); }
    // Two copies would free the same reply twice. Functions can still return a Reply because it is
    // built directly in the caller's place.
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    T* operator->() const { return value; }
    explicit operator bool() const { return value != nullptr; }
};

// Scales 32-bit pixels to the size asked for: each target pixel is the average
// of the source pixels it covers, so a window shrunk to a preview stays legible.
std::vector<unsigned char> scaled(const unsigned char* source, int width, int height, int stride, int toWidth,
                                  int toHeight) {
    // Target rows are packed, toWidth * 4 bytes each, whatever padding the source's stride has.
    std::vector<unsigned char> result(std::size_t(toWidth) * std::size_t(toHeight) * 4);
    for (int y = 0; y < toHeight; ++y) {
        // Target row 1 of 30 from a source of 100 rows covers rows 3 to 5: 100 / 30 is 3 and 200 /
        // 30 is 6, the end being exclusive. When enlarging, both quotients can be equal; the max
        // then keeps one source row, so count is not 0 at the division below.
        const int y0 = y * height / toHeight;
        const int y1 = std::max(y0 + 1, (y + 1) * height / toHeight);
        for (int x = 0; x < toWidth; ++x) {
            const int x0 = x * width / toWidth;
            const int x1 = std::max(x0 + 1, (x + 1) * width / toWidth);
            unsigned sum[4] = {0, 0, 0, 0};
            // Large shrinks sample a grid of at most 4 × 4 pixels per target pixel.
            const int stepY = std::max(1, (y1 - y0) / 4), stepX = std::max(1, (x1 - x0) / 4);
            unsigned count = 0;
            // The step is a quarter of the span, rounded down: a span of 40 rows is read at steps
            // of 10, so 4 rows, while a span of 7 steps by 1 and reads all 7.
            for (int sy = y0; sy < y1; sy += stepY) {
                for (int sx = x0; sx < x1; sx += stepX) {
                    const unsigned char* p = source + std::size_t(sy) * std::size_t(stride) + std::size_t(sx) * 4;
                    for (int c = 0; c < 4; ++c)
                        sum[c] += p[c];
                    ++count;
                }
            }
            unsigned char* out = result.data() + (std::size_t(y) * std::size_t(toWidth) + std::size_t(x)) * 4;
            for (int c = 0; c < 4; ++c)
                out[c] = static_cast<unsigned char>(sum[c] / count);
        }
    }
    return result;
}

} // namespace

// The fields from xcb to randrEvents are filled by connect() and only read afterwards, so
// different threads may use them. requestMutex also guards startupSender. The fields below it are
// unlocked and belong to the follower's thread while it runs.
struct X11Desktop::Connection {
    xcb_connection_t* xcb = nullptr;
    xcb_window_t root = 0;
    Size screen;
    xcb_atom_t atoms[atomCount] = {};
    bool hasComposite = false;
    bool hasRes = false;
    bool hasMonitors = false;              // RandR 1.5
    // 0 means RandR is not there. take() tests for that first, since an error from the server
    // arrives with the event number 0.
    std::uint8_t randrEvents = 0;          // RandR's first event number
    std::mutex requestMutex;               // keeps one request's messages together
    // XCB_NONE until the first sendStartupMessage(), which creates the window; later messages
    // reuse it.
    xcb_window_t startupSender = XCB_NONE; // the window our startup notifications come from

    // The thread's view of the desktop.
    std::map<std::uint32_t, X11Window> windows;
    // May name a window that has no entry in the map; snapshot() skips such ids.
    std::vector<std::uint32_t> stacking; // bottom to top
    std::optional<std::uint32_t> active;
    std::uint32_t currentDesktop = 0;
    // Kept apart by sender because the pieces of two launchers' messages can arrive interleaved.
    // An entry goes away once its message is complete.
    std::map<std::uint32_t, std::string> startupMessages; // partial messages by sender window
    // Filled by startupMessage() and emptied by snapshot(), so each finished startup is reported
    // in one snapshot.
    std::vector<std::string> completedStartups;

    // Also runs when connect() gives up halfway. xcb_connect returns an object even for a failed
    // connection, and that one must be disconnected too.
    ~Connection() {
        if (xcb)
            xcb_disconnect(xcb);
    }

    // Sends the request without waiting for it, so several can share one round trip if they are
    // all asked before the first answer. The length counts 4-byte units: the default of 1024 reads
    // at most 4096 bytes and cuts off a longer value.
    xcb_get_property_cookie_t ask(xcb_window_t window, xcb_atom_t property, std::uint32_t length = 1024) {
        return xcb_get_property(xcb, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, length);
    }
    // Waits for the reply. An error, such as for a window destroyed in the meantime, is dropped
    // and gives a null Reply, which propertyText() and numbers() turn into an empty result.
    Reply<xcb_get_property_reply_t> answer(xcb_get_property_cookie_t cookie) {
        return Reply<xcb_get_property_reply_t>(xcb_get_property_reply(xcb, cookie, nullptr));
    }

    // A compositing manager announces itself by owning the screen's _NET_WM_CM_S selection. Each
    // call is a round trip to the server.
    bool compositing() {
        Reply<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(xcb, xcb_get_selection_owner(xcb, atoms[netWmCmS]), nullptr));
        return owner && owner->owner != XCB_NONE;
    }

    // Asks the server which local process owns the connection that created the window.
    // readWindow() uses it for windows that don't state their process themselves; 0 means unknown.
    pid_t clientPid(xcb_window_t window) {
        if (!hasRes)
            return 0;
        xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        Reply<xcb_res_query_client_ids_reply_t> reply(
            xcb_res_query_client_ids_reply(xcb, xcb_res_query_client_ids(xcb, 1, &spec), nullptr));
        if (!reply)
            return 0;
        for (auto it = xcb_res_query_client_ids_ids_iterator(reply.value); it.rem; xcb_res_client_id_value_next(&it)) {
            // The mask tells which kind of id an entry holds, and the length is checked because
            // the value is read from behind the entry's header.
            if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
                xcb_res_client_id_value_value_length(it.data) >= 1)
                return pid_t(*xcb_res_client_id_value_value(it.data));
        }
        return 0;
    }

    // A window's own x and y are relative to its parent, which is often a frame made by the window
    // manager. Translating its corner (0, 0) to the root gives the place on the screen. If either
    // reply fails, the former frame stays.
    void readGeometry(X11Window& window) {
        auto geometry = xcb_get_geometry(xcb, window.id);
        auto translated = xcb_translate_coordinates(xcb, window.id, root, 0, 0);
        Reply<xcb_get_geometry_reply_t> size(xcb_get_geometry_reply(xcb, geometry, nullptr));
        Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(xcb, translated, nullptr));
        if (size && origin)
            window.frame = Rect(origin->dst_x, origin->dst_y, size->width, size->height);
    }

    // _NET_WM_NAME is UTF-8 and wins over the older WM_NAME. Both are asked at once to save a
    // round trip, and both replies are collected even if the second isn't needed, since xcb would
    // otherwise hold on to it.
    void readTitle(X11Window& window) {
        auto name = ask(window.id, atoms[netWmName]);
        auto legacy = ask(window.id, XCB_ATOM_WM_NAME);
        auto utf8 = answer(name);
        auto plain = answer(legacy);
        window.title = propertyText(utf8.value);
        if (window.title.empty())
            window.title = propertyText(plain.value);
    }

    // skipTaskbar is handed back apart from the window because it isn't kept there: readWindow()
    // combines it with the window type into isAppWindow.
    void readState(X11Window& window, bool& skipTaskbar) {
        auto reply = answer(ask(window.id, atoms[netWmState]));
        const auto states = numbers(reply.value);
        auto has = [&](Atom atom) { return std::find(states.begin(), states.end(), atoms[atom]) != states.end(); };
        window.minimized = has(netWmStateHidden);
        window.fullScreen = has(netWmStateFullscreen);
        window.demandsAttention = has(netWmStateDemandsAttention);
        skipTaskbar = has(netWmStateSkipTaskbar);
        // The older way an app asks: the urgency bit (256) of its WM_HINTS.
        const auto hints = numbers(answer(ask(window.id, XCB_ATOM_WM_HINTS, 9)).value);
        if (!hints.empty() && (hints[0] & 256u))
            window.demandsAttention = true;
    }

    // Everything about one window, its requests sent together.
    X11Window readWindow(xcb_window_t id) {
        X11Window window;
        window.id = id;
        // These requests are written before any reply is awaited. The helpers called next wait for
        // their own replies, and xcb keeps the ones that arrive earlier until they are claimed by
        // cookie, so the order of the answers below is free.
        auto pid = ask(id, atoms[netWmPid]);
        auto wmClass = ask(id, XCB_ATOM_WM_CLASS);
        auto startup = ask(id, atoms[netStartupId]);
        auto desktop = ask(id, atoms[netWmDesktop]);
        auto type = ask(id, atoms[netWmWindowType]);
        auto gtkApplication = ask(id, atoms[gtkApplicationId]);
        auto kdeDesktopFile = ask(id, atoms[kdeNetWmDesktopFile]);
        readTitle(window);
        bool skipTaskbar = false;
        readState(window, skipTaskbar);
        readGeometry(window);
        if (auto values = numbers(answer(pid).value); !values.empty())
            window.pid = pid_t(values[0]);
        // WM_CLASS is two NUL-terminated strings, the instance and the class. From xterm NUL XTerm
        // NUL the first find gives 5, so the instance is xterm, and c_str() from offset 6 reads
        // XTerm up to the second NUL. With no NUL at all the whole text is the instance and the
        // class is left alone.
        if (auto names = propertyText(answer(wmClass).value); !names.empty()) {
            const auto nul = names.find('\0');
            window.wmInstance = names.substr(0, nul);
            if (nul != std::string::npos)
                window.wmClass = std::string(names.c_str() + nul + 1);
        }
        window.startupID = propertyText(answer(startup).value);
        window.applicationID = propertyText(answer(gtkApplication).value);
        // The reply is claimed in either case, but GTK's id takes precedence over KDE's desktop
        // file name.
        if (auto named = propertyText(answer(kdeDesktopFile).value); window.applicationID.empty())
            window.applicationID = std::move(named);
        if (auto values = numbers(answer(desktop).value); !values.empty())
            window.desktop = values[0];
        // Without a type a window is normal (a transient one a dialog): both belong to the app.
        const auto types = numbers(answer(type).value);
        // A window may list several types. One normal or dialog entry is enough, while a window
        // listing only others, such as a dock, doesn't count as an app window.
        bool normal = types.empty();
        for (auto t : types) {
            if (t == atoms[netWmWindowTypeNormal] || t == atoms[netWmWindowTypeDialog]) {
                normal = true;
                break;
            }
        }
        window.isAppWindow = normal && !skipTaskbar;
        // Done last and only when needed, because it costs a round trip of its own.
        if (window.pid == 0)
            window.pid = clientPid(id);
        return window;
    }

    // Brings the map in line with the window manager's list: entries for vanished windows go, new
    // windows are read in full, and known ones are kept as they are, since their own events keep
    // them current.
    void readClientList() {
        // The length is in 4-byte units, so this has room for 65536 window ids. A window manager
        // without the stacking list still gets its windows read, from the plain list below.
        auto list = answer(ask(root, atoms[netClientListStacking], 1 << 16));
        auto ids = numbers(list.value);
        if (ids.empty()) {
            auto plain = answer(ask(root, atoms[netClientList], 1 << 16));
            ids = numbers(plain.value);
        }
        std::set<std::uint32_t> present(ids.begin(), ids.end());
        std::erase_if(windows, [&](const auto& entry) { return !present.contains(entry.first); });
        for (auto id : ids) {
            if (windows.contains(id))
                continue;
            // The events are selected before the window is read. A change made in between then
            // still arrives as an event; the other way round it would be lost.
            const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            xcb_change_window_attributes(xcb, id, XCB_CW_EVENT_MASK, &mask);
            windows[id] = readWindow(id);
        }
        // Moved only now, because the loop above still walks the ids.
        stacking = std::move(ids);
    }

    // A missing property and window 0 both mean that no window is active.
    void readActive() {
        auto values = numbers(answer(ask(root, atoms[netActiveWindow])).value);
        active = values.empty() || values[0] == 0 ? std::nullopt : std::optional<std::uint32_t>(values[0]);
    }

    void readDesktop() {
        auto values = numbers(answer(ask(root, atoms[netCurrentDesktop])).value);
        currentDesktop = values.empty() ? 0 : values[0];
    }

    // A window property changed: read only that one.
    void propertyChanged(xcb_window_t id, xcb_atom_t atom) {
        // A notice can arrive for a window that has already been dropped from the list, and is
        // ignored.
        auto it = windows.find(id);
        if (it == windows.end())
            return;
        X11Window& window = it->second;
        if (atom == atoms[netWmName] || atom == XCB_ATOM_WM_NAME) {
            readTitle(window);
        } else if (atom == atoms[netWmState] || atom == atoms[netWmPid] || atom == XCB_ATOM_WM_CLASS ||
                   atom == atoms[netStartupId] || atom == atoms[netWmDesktop] || atom == atoms[netWmWindowType] ||
                   atom == XCB_ATOM_WM_HINTS || atom == atoms[gtkApplicationId] || atom == atoms[kdeNetWmDesktopFile]) {
            // The task-list flag depends on the state and the type together.
            window = readWindow(id);
        }
    }

    // Startup notification: messages of 20 bytes each until a NUL ends one.
    void startupMessage(const xcb_client_message_event_t& event) {
        // A begin message drops whatever an earlier unfinished message from the same sender left
        // behind.
        std::string& buffer = startupMessages[event.window];
        if (event.type == atoms[netStartupInfoBegin])
            buffer.clear();
        const char* data = reinterpret_cast<const char*>(event.data.data8);
        // The 20 bytes have no terminator when they are full, so the search for one is bounded. A
        // length of 20 means more is to come. A text of 30 characters arrives as 20 and then 10
        // with a NUL after it, and that second piece completes it.
        const std::size_t length = strnlen(data, 20);
        buffer.append(data, length);
        if (length == 20)
            return;
        // buffer refers to the map's entry, so the text must be moved out before the entry is
        // erased.
        const std::string message = std::move(buffer);
        startupMessages.erase(event.window);
        // Only the end of a startup matters here; announcements and changes are read to their end
        // and dropped.
        if (!message.starts_with("remove:"))
            return;
        // "remove: ID=<id>", the id possibly quoted.
        auto at = message.find("ID=");
        if (at == std::string::npos)
            return;
        std::string id;
        std::size_t i = at + 3;
        if (i < message.size() && message[i] == '"') {
            for (++i; i < message.size() && message[i] != '"'; ++i) {
                // Within quotes a backslash makes the next character literal, so an escaped quote
                // becomes part of the id instead of ending it.
                if (message[i] == '\\' && i + 1 < message.size())
                    ++i;
                id += message[i];
            }
        } else {
            for (; i < message.size() && message[i] != ' '; ++i)
                id += message[i];
        }
        if (!id.empty())
            completedStartups.push_back(std::move(id));
    }

    // Turns the model into a copy with the topmost window first, the reverse of stacking. It isn't
    // a pure read: it takes the completed startups with it, so a snapshot thrown away loses them.
    X11Snapshot snapshot(bool withCompositing) {
        X11Snapshot shot;
        for (auto it = stacking.rbegin(); it != stacking.rend(); ++it) {
            if (auto found = windows.find(*it); found != windows.end())
                shot.windows.push_back(found->second);
        }
        shot.active = active;
        shot.currentDesktop = currentDesktop;
        shot.screen = screen;
        // The server is asked only if the caller wants to know, as this is a round trip.
        shot.compositing = withCompositing && compositing();
        shot.completedStartups = std::exchange(completedStartups, {});
        return shot;
    }

    // Sends a request in the form window managers expect: the event goes to the root and names the
    // window it is about. The substructure masks select the window manager as its receiver.
    void send(xcb_window_t window, xcb_atom_t type, std::array<std::uint32_t, 5> data) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = type;
        std::memcpy(event.data.data32, data.data(), sizeof event.data.data32);
        // Without the lock this message could land between the pieces of a startup message sent
        // from another thread.
        std::lock_guard lock(requestMutex);
        xcb_send_event(xcb, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
        // xcb buffers requests, so without a flush the message could stay in the process until
        // something else writes.
        xcb_flush(xcb);
    }

    // What the events taken since the follower last looked changed.
    struct Changes {
        // A snapshot is owed to the handler. It stays set over several turns of the loop while the
        // interval since the last one hasn't passed.
        bool dirty = false;
        // Reading the list waits until the queue is drained, so a burst of changes costs one read.
        // The monitors are handled the same way.
        bool listChanged = false;
        bool monitorsChanged = false;
    };
    // Takes one event in, and frees it.
    void take(xcb_generic_event_t* event, Changes& changes);
    void rootPropertyChanged(xcb_atom_t atom, Changes& changes);
};

// Returns null if any step fails; the Connection's destructor then closes what was opened.
std::unique_ptr<X11Desktop> X11Desktop::connect(const std::string& display) {
    auto connection = std::make_unique<Connection>();
    int screenNumber = 0;
    // A null name makes xcb use the DISPLAY variable. Failure shows in xcb_connection_has_error,
    // since the returned pointer is normally not null even then.
    connection->xcb = xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber);
    if (!connection->xcb || xcb_connection_has_error(connection->xcb))
        return nullptr;
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection->xcb));
    // The setup lists the screens in order, so the wanted one is reached by stepping screenNumber
    // times. A number beyond the list leaves rem at 0.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem)
        return nullptr;
    connection->root = screens.data->root;
    connection->screen = Size{double(screens.data->width_in_pixels), double(screens.data->height_in_pixels)};

    // Each screen has its own compositor selection: screen 0 uses _NET_WM_CM_S0. The string must
    // outlive the interning below, as names holds a pointer into it.
    const std::string compositorSelection = "_NET_WM_CM_S" + std::to_string(screenNumber);
    // In the order of the Atom enum.
    const char* names[atomCount] = {"_NET_CLIENT_LIST",
                                    "_NET_CLIENT_LIST_STACKING",
                                    "_NET_ACTIVE_WINDOW",
                                    "_NET_WM_NAME",
                                    "UTF8_STRING",
                                    "_NET_WM_PID",
                                    "_NET_WM_STATE",
                                    "_NET_WM_STATE_HIDDEN",
                                    "_NET_WM_STATE_FULLSCREEN",
                                    "_NET_WM_STATE_SKIP_TASKBAR",
                                    "_NET_WM_STATE_DEMANDS_ATTENTION",
                                    "_NET_WM_WINDOW_TYPE",
                                    "_NET_WM_WINDOW_TYPE_NORMAL",
                                    "_NET_WM_WINDOW_TYPE_DIALOG",
                                    "_NET_WM_DESKTOP",
                                    "_NET_CURRENT_DESKTOP",
                                    "_NET_STARTUP_ID",
                                    "_NET_SUPPORTING_WM_CHECK",
                                    "_NET_CLOSE_WINDOW",
                                    "_NET_MOVERESIZE_WINDOW",
                                    "WM_CHANGE_STATE",
                                    "_NET_STARTUP_INFO_BEGIN",
                                    "_NET_STARTUP_INFO",
                                    compositorSelection.c_str(),
                                    "_GTK_APPLICATION_ID",
                                    "_KDE_NET_WM_DESKTOP_FILE",
                                    "_NET_WM_ICON"};
    xcb_intern_atom_cookie_t cookies[atomCount];
    // All the names are sent before the first reply is awaited, so interning costs about one round
    // trip instead of one per atom. The 0 makes the server create atoms it doesn't know yet.
    for (int i = 0; i < atomCount; ++i)
        cookies[i] = xcb_intern_atom(connection->xcb, 0, std::uint16_t(std::strlen(names[i])), names[i]);
    for (int i = 0; i < atomCount; ++i) {
        Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection->xcb, cookies[i], nullptr));
        if (!reply)
            return nullptr;
        connection->atoms[i] = reply->atom;
    }
    // Extension data belongs to the connection and must not be freed, so it is held by a plain
    // pointer and not by a Reply.
    if (const auto* composite = xcb_get_extension_data(connection->xcb, &xcb_composite_id))
        connection->hasComposite = composite->present;
    if (const auto* res = xcb_get_extension_data(connection->xcb, &xcb_res_id))
        connection->hasRes = res->present;
#ifdef HARBEX_HAVE_RANDR
    if (const auto* randr = xcb_get_extension_data(connection->xcb, &xcb_randr_id); randr && randr->present) {
        Reply<xcb_randr_query_version_reply_t> version(
            xcb_randr_query_version_reply(connection->xcb, xcb_randr_query_version(connection->xcb, 1, 5), nullptr));
        // The monitor requests came with RandR 1.5: a server answering 1.4 fails this test, while
        // 1.5 and 2.0 pass.
        connection->hasMonitors =
            version && (version->major_version > 1 || (version->major_version == 1 && version->minor_version >= 5));
        connection->randrEvents = randr->first_event;
    }
#endif
    return std::unique_ptr<X11Desktop>(new X11Desktop(std::move(connection)));
}

X11Desktop::X11Desktop(std::unique_ptr<Connection> c)
    : connection(std::move(c)), wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

// The thread uses both the connection and the wake descriptor, so it has to be joined before
// either goes away.
X11Desktop::~X11Desktop() {
    stop();
    if (wake >= 0)
        ::close(wake);
}

// Goes by the connector's prefix in any letter case: eDP-1 becomes EDP-1 and matches, while DP-1
// and HDMI-1 don't.
bool X11Desktop::isBuiltInConnector(const std::string& name) {
    std::string upper;
    for (char c : name)
        upper += char(std::toupper(static_cast<unsigned char>(c)));
    return upper.starts_with("EDP") || upper.starts_with("LVDS") || upper.starts_with("DSI");
}

// The result is empty when RandR lacks monitors or the request fails. It uses only fields fixed by
// connect(), so the follower's thread can call it from run().
std::vector<X11Monitor> X11Desktop::monitors() {
    std::vector<X11Monitor> found;
#ifdef HARBEX_HAVE_RANDR
    auto& c = *connection;
    if (!c.hasMonitors)
        return found;
    Reply<xcb_randr_get_monitors_reply_t> reply(
        xcb_randr_get_monitors_reply(c.xcb, xcb_randr_get_monitors(c.xcb, c.root, 1), nullptr));
    if (!reply)
        return found;
    auto nameOf = [&](xcb_atom_t atom) {
        Reply<xcb_get_atom_name_reply_t> name(xcb_get_atom_name_reply(c.xcb, xcb_get_atom_name(c.xcb, atom), nullptr));
        return name ? std::string(xcb_get_atom_name_name(name.value),
                                  std::size_t(xcb_get_atom_name_name_length(name.value)))
                    : std::string();
    };
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.value); it.rem; xcb_randr_monitor_info_next(&it)) {
        X11Monitor monitor;
        monitor.name = nameOf(it.data->name);
        monitor.frame = Rect(it.data->x, it.data->y, it.data->width, it.data->height);
        monitor.primary = it.data->primary;
        monitor.builtIn = isBuiltInConnector(monitor.name);
        // A monitor's name need not be that of its connector, so the outputs behind it are checked
        // by name as well. Each check is a round trip, and the loop ends at the first built-in
        // one.
        const xcb_randr_output_t* outputs = xcb_randr_monitor_info_outputs(it.data);
        for (int i = 0; i < xcb_randr_monitor_info_outputs_length(it.data) && !monitor.builtIn; ++i) {
            Reply<xcb_randr_get_output_info_reply_t> output(xcb_randr_get_output_info_reply(
                c.xcb, xcb_randr_get_output_info(c.xcb, outputs[i], XCB_CURRENT_TIME), nullptr));
            if (output)
                monitor.builtIn = isBuiltInConnector(
                    std::string(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(output.value)),
                                std::size_t(xcb_randr_get_output_info_name_length(output.value))));
        }
        found.push_back(std::move(monitor));
    }
    // Puts the primary monitor first and keeps the server's order otherwise: A, B, C with B
    // primary becomes B, A, C.
    std::stable_partition(found.begin(), found.end(), [](const X11Monitor& m) { return m.primary; });
#endif
    return found;
}

// Set this before start(): the follower's thread reads the callback without a lock.
void X11Desktop::followMonitors(std::function<void(std::vector<X11Monitor>)> changed) {
    onMonitors = std::move(changed);
}

// A window manager that follows the EWMH standard puts the id of a window of its own in this root
// property; a missing or zero value counts as none.
bool X11Desktop::hasWindowManager() const {
    auto& c = *connection;
    auto reply = c.answer(c.ask(c.root, c.atoms[netSupportingWmCheck]));
    return !numbers(reply.value).empty() && numbers(reply.value)[0] != 0;
}

X11Snapshot X11Desktop::read() {
    if (thread.joinable())
        return {}; // the thread owns the state while it follows
    auto& c = *connection;
    c.readClientList();
    c.readActive();
    c.readDesktop();
    return c.snapshot(true);
}

// Does nothing if the thread is already running. The handler first runs here on the caller's
// thread, and after that on the follower's.
void X11Desktop::start(std::function<void(X11Snapshot)> handler) {
    if (thread.joinable())
        return;
    onChange = std::move(handler);
    auto& c = *connection;
    // Selected before the state is read, so that a change during the reading shows up as an event
    // later.
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c.xcb, c.root, XCB_CW_EVENT_MASK, &mask);
#ifdef HARBEX_HAVE_RANDR
    if (c.hasMonitors)
        xcb_randr_select_input(c.xcb, c.root,
                               XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                                   XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE | XCB_RANDR_NOTIFY_MASK_RESOURCE_CHANGE);
#endif
    c.readClientList();
    c.readActive();
    c.readDesktop();
    xcb_flush(c.xcb);
    if (onChange)
        onChange(c.snapshot(true));
    // Started last: until here this thread alone used the model, and from here on the other one
    // owns it.
    thread = std::thread([this] { run(); });
}

// The flag is set before the write, so the loop sees it once poll returns. The write is what ends
// a poll that may have no timeout. Don't call this from a handler running on the follower's
// thread, because that thread would be joining itself.
void X11Desktop::stop() {
    if (!thread.joinable())
        return;
    stopping = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(wake, &one, sizeof one);
    thread.join();
}

// The active window and the desktop are single values and read at once; the client list is only
// marked, for run() to read after the queue is empty.
void X11Desktop::Connection::rootPropertyChanged(xcb_atom_t atom, Changes& changes) {
    if (atom == atoms[netClientList] || atom == atoms[netClientListStacking]) {
        changes.listChanged = true;
        changes.dirty = true;
    } else if (atom == atoms[netActiveWindow]) {
        readActive();
        changes.dirty = true;
    } else if (atom == atoms[netCurrentDesktop]) {
        readDesktop();
        changes.dirty = true;
    }
}

void X11Desktop::Connection::take(xcb_generic_event_t* event, Changes& changes) {
    // The top bit marks events sent by another client. Masking it off treats a window manager's
    // synthetic ConfigureNotify like the server's own. Errors come with 0 here, match no branch
    // and are merely freed.
    const auto kind = event->response_type & 0x7f;
    if (kind == XCB_PROPERTY_NOTIFY) {
        const auto* e = reinterpret_cast<xcb_property_notify_event_t*>(event);
        if (e->window == root) {
            rootPropertyChanged(e->atom, changes);
        } else {
            propertyChanged(e->window, e->atom);
            changes.dirty = true;
        }
    } else if (kind == XCB_CONFIGURE_NOTIFY) {
        const auto* e = reinterpret_cast<xcb_configure_notify_event_t*>(event);
        if (auto it = windows.find(e->window); it != windows.end()) {
            // The position is asked for afresh because the event's own coordinates can be relative
            // to the parent frame.
            readGeometry(it->second);
            changes.dirty = true;
        }
    } else if (randrEvents && (kind == randrEvents || kind == randrEvents + 1)) {
        // A screen change or one of RandR's notices: monitors came, went or moved.
        changes.monitorsChanged = true;
    } else if (kind == XCB_CLIENT_MESSAGE) {
        const auto* e = reinterpret_cast<xcb_client_message_event_t*>(event);
        // Sent as client messages to the root; the format must be 8 because startupMessage() reads
        // the data as bytes.
        if (e->format == 8 && (e->type == atoms[netStartupInfoBegin] || e->type == atoms[netStartupInfo])) {
            startupMessage(*e);
            changes.dirty = true;
        }
    }
    std::free(event);
}

// Each turn drains the events, does the reading they called for, reports if the interval allows,
// and then sleeps until the socket, the wake descriptor or an owed snapshot needs it.
void X11Desktop::run() {
    auto& c = *connection;
    const int fd = xcb_get_file_descriptor(c.xcb);
    Connection::Changes changes;
    // Set back by a second so that the first change after start() needn't wait, given an interval
    // no longer than that.
    auto lastEmit = Clock::now() - std::chrono::seconds(1);
    const auto interval = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(coalescing));
    // A broken connection ends the thread; the handler gets no further snapshots.
    while (!stopping && !xcb_connection_has_error(c.xcb)) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c.xcb))
            c.take(event, changes);
        if (changes.listChanged) {
            changes.listChanged = false;
            c.readClientList();
            // Pushes out requests still buffered, such as event selections, before the thread may
            // sleep.
            xcb_flush(c.xcb);
        }
        if (changes.monitorsChanged) {
            changes.monitorsChanged = false;
            if (onMonitors)
                onMonitors(monitors());
        }
        // With an interval of 100 ms, a change at 0 ms is reported at once. Another at 30 ms stays
        // owed, the poll below gets a timeout of 70 ms, and one snapshot then covers all that
        // changed meanwhile.
        if (changes.dirty && Clock::now() - lastEmit >= interval) {
            changes.dirty = false;
            lastEmit = Clock::now();
            if (onChange)
                onChange(c.snapshot(true));
        }
        // Replies read on the way may have brought events along: they wait in
        // the connection's queue, and the socket would not wake us for them.
        if (xcb_generic_event_t* queued = xcb_poll_for_queued_event(c.xcb)) {
            // The turn starts over so that this event's consequences are dealt with before
            // sleeping.
            c.take(queued, changes);
            continue;
        }
        // With nothing owed, -1 sleeps until a descriptor is ready.
        int timeout = -1;
        if (changes.dirty) {
            const auto due = lastEmit + interval;
            // Rounded up, as a timeout cut to 0 ms would make the loop spin through the last
            // fraction of a millisecond. The lower limit of 0 matters because a negative timeout
            // means waiting without end.
            timeout = std::max<int>(0, int(std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()).count()));
        }
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
        ::poll(fds, 2, timeout);
    }
}

// The source gives the X server time of the user's last action. activate() calls it on its
// caller's thread and falls back to XCB_CURRENT_TIME without one.
void X11Desktop::setUserTime(std::function<std::uint32_t()> source) { userTime = std::move(source); }

void X11Desktop::activate(std::uint32_t window) {
    auto& c = *connection;
    // Source 2: a pager or task list acts for the user, at the time of the user's click.
    const std::uint32_t time = userTime ? userTime() : std::uint32_t(XCB_CURRENT_TIME);
    // A window on another workspace: that workspace is shown first, as a pager does.
    auto where = c.ask(window, c.atoms[netWmDesktop]);
    // Asked before the first answer is awaited, so both values take one round trip.
    auto shown = c.ask(c.root, c.atoms[netCurrentDesktop]);
    const auto desktop = numbers(c.answer(where).value);
    const auto current = numbers(c.answer(shown).value);
    // 0xFFFFFFFF marks a window shown on all workspaces, which needs no switch. A window on 2
    // while 0 is shown sends the switch to 2 first and the activation after it. If either value is
    // missing, the window is just activated.
    if (!desktop.empty() && !current.empty() && desktop[0] != 0xFFFFFFFF && desktop[0] != current[0])
        c.send(c.root, c.atoms[netCurrentDesktop], {desktop[0], time, 0, 0, 0});
    c.send(window, c.atoms[netActiveWindow], {2, time, 0, 0, 0});
}

// Asks the server each time, because the model's own value belongs to the follower's thread.
std::optional<std::uint32_t> X11Desktop::activeWindow() {
    auto& c = *connection;
    // xcb pairs each reply with its request, so this may run beside the follower's thread.
    auto values = numbers(c.answer(c.ask(c.root, c.atoms[netActiveWindow])).value);
    if (values.empty() || values[0] == 0)
        return std::nullopt;
    return values[0];
}

// This is a request: snapshots show the window as minimized once the window manager has set its
// hidden state.
void X11Desktop::minimize(std::uint32_t window) {
    auto& c = *connection;
    c.send(window, c.atoms[wmChangeState], {3 /* IconicState */, 0, 0, 0, 0});
}

// Mapping an iconified window is how a client asks for it to be restored. It bypasses send(), so
// it takes the lock and flushes itself.
void X11Desktop::unminimize(std::uint32_t window) {
    auto& c = *connection;
    std::lock_guard lock(c.requestMutex);
    xcb_map_window(c.xcb, window);
    xcb_flush(c.xcb);
}

void X11Desktop::close(std::uint32_t window) {
    auto& c = *connection;
    // The time comes first and the source second, the reverse of activate(). The window manager
    // asks the window to close, so an app can still put up a question or stay open.
    c.send(window, c.atoms[netCloseWindow], {XCB_CURRENT_TIME, 2, 0, 0, 0});
}

void X11Desktop::moveResize(std::uint32_t window, Rect frame) {
    auto& c = *connection;
    // Static gravity: the numbers are the client's own corner, not its frame's.
    constexpr std::uint32_t staticGravity = 10;
    // The flags sit in bits 8 to 11 and the source in bits 12 to 15, so the first word comes to
    // 0x2F0A with the gravity in the low byte.
    constexpr std::uint32_t allFour = 0xF << 8; // x, y, width and height are given
    constexpr std::uint32_t fromPager = 2 << 12;
    // Coordinates may be negative and travel as two's complement: -5 is sent as 0xFFFFFFFB. Width
    // and height are kept at 1 or more, since X has no empty windows.
    c.send(window, c.atoms[netMoveResizeWindow],
           {staticGravity | allFour | fromPager, std::uint32_t(std::int32_t(std::lround(frame.minX()))),
            std::uint32_t(std::int32_t(std::lround(frame.minY()))),
            std::uint32_t(std::max(1L, std::lround(frame.width()))),
            std::uint32_t(std::max(1L, std::lround(frame.height())))});
}

namespace {

// _NET_WM_ICON: width, height and the pixels of each size, one after another.
// The smallest at least `size` wide, else the largest.
std::optional<X11Icon> chosenNetIcon(const std::vector<std::uint32_t>& values, int size) {
    std::optional<std::pair<std::size_t, std::uint32_t>> chosen; // offset, width
    for (std::size_t at = 0; at + 2 <= values.size();) {
        const std::uint32_t w = values[at], h = values[at + 1];
        // An entry with an impossible size, or one whose pixels would run past the data, ends the
        // scan, because the start of the next entry can't be known. Those found before it stay
        // eligible.
        if (w == 0 || h == 0 || w > 1024 || h > 1024 || at + 2 + std::size_t(w) * h > values.size())
            break;
        // For size 32 and widths 16, 48, 32, 64: 16 is taken as the first, 48 replaces it because
        // 16 is too small, 32 replaces 48 as the smaller one that suffices, and 64 changes
        // nothing.
        const bool better =
            !chosen || (chosen->second < std::uint32_t(size) ? w > chosen->second
                                                             : w >= std::uint32_t(size) && w < chosen->second);
        if (better)
            chosen = std::pair{at, w};
        // Steps over the two size values and the pixels to the next entry.
        at += 2 + std::size_t(w) * h;
    }
    if (!chosen)
        return std::nullopt;
    X11Icon icon;
    icon.width = int(values[chosen->first]);
    icon.height = int(values[chosen->first + 1]);
    const auto* start = values.data() + chosen->first + 2;
    icon.pixels.assign(start, start + std::size_t(icon.width) * std::size_t(icon.height));
    return icon;
}

// The pixels of a pixmap as the server keeps them.
struct DrawablePicture {
    int width = 0, height = 0, depth = 0;
    std::vector<std::uint8_t> bytes;
};

// Works for icon pixmaps of up to 1024 pixels a side; anything larger, or a drawable the server no
// longer has, gives nothing. The limit is checked before the image is requested.
std::optional<DrawablePicture> drawablePicture(xcb_connection_t* xcb, xcb_drawable_t drawable) {
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(xcb, xcb_get_geometry(xcb, drawable), nullptr));
    if (!geometry || geometry->width == 0 || geometry->height == 0 || geometry->width > 1024 || geometry->height > 1024)
        return std::nullopt;
    Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(
        xcb, xcb_get_image(xcb, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, 0, 0, geometry->width, geometry->height, ~0u),
        nullptr));
    if (!image)
        return std::nullopt;
    const auto* data = xcb_get_image_data(image.value);
    return DrawablePicture{int(geometry->width), int(geometry->height), int(image->depth),
                           std::vector<std::uint8_t>(data, data + xcb_get_image_data_length(image.value))};
}

X11Icon iconOfPicture(const DrawablePicture& colours) {
    const auto& [w, h, depth, bytes] = colours;
    X11Icon icon;
    icon.width = w;
    icon.height = h;
    icon.pixels.resize(std::size_t(w) * std::size_t(h));
    // The server pads its rows, so the row length is taken from the data: a bitmap 17 pixels wide
    // padded to 32 bits has 4 bytes a row, not 3.
    const std::size_t stride = bytes.size() / std::size_t(h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint32_t value = 0;
            if (depth == 1) { // a bitmap: set bits are black on white
                // The lowest bit is the leftmost pixel: x = 10 is bit 2 of the row's byte 1.
                const bool set = (bytes[std::size_t(y) * stride + std::size_t(x) / 8] >> (x % 8)) & 1;
                value = set ? 0xff000000 : 0xffffffff;
            } else if (std::size_t(y) * stride + std::size_t(x) * 4 + 4 <= bytes.size()) {
                // Copied because a byte buffer can't simply be read as 32-bit values. The top byte
                // is then replaced, which makes the pixel opaque; a pixel past the end of the data
                // stays 0, which is transparent.
                std::memcpy(&value, bytes.data() + std::size_t(y) * stride + std::size_t(x) * 4, 4);
                value = 0xff000000 | (value & 0xffffff);
            }
            icon.pixels[std::size_t(y) * std::size_t(w) + std::size_t(x)] = value;
        }
    }
    return icon;
}

// Clears what a bitmap mask of the icon's size leaves out.
void applyIconMask(X11Icon& icon, const DrawablePicture& mask) {
    // A mask of another size or depth is ignored and the icon stays as it is. The equal size is
    // also what keeps the loops below within both buffers.
    if (mask.depth != 1 || mask.width != icon.width || mask.height != icon.height)
        return;
    const int w = icon.width, h = icon.height;
    const std::size_t maskStride = mask.bytes.size() / std::size_t(h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (!((mask.bytes[std::size_t(y) * maskStride + std::size_t(x) / 8] >> (x % 8)) & 1))
                icon.pixels[std::size_t(y) * std::size_t(w) + std::size_t(x)] = 0;
}

} // namespace

// size only guides the choice among the window's own icons. Nothing is rescaled, so the caller
// must go by the width and height returned.
std::optional<X11Icon> X11Desktop::icon(std::uint32_t window, int size) {
    auto& c = *connection;
    // Icons need far more than ask()'s default of 4096 bytes: a single one of 32 × 32 takes 4104
    // with its two size values.
    auto reply = c.answer(c.ask(window, c.atoms[netWmIcon], 1 << 22));
    if (auto chosen = chosenNetIcon(numbers(reply.value), size))
        return chosen;

    // WM_HINTS: flags, input, initial state, icon pixmap, icon window, x, y, icon mask, group.
    const auto hints = numbers(c.answer(c.ask(window, XCB_ATOM_WM_HINTS, 9)).value);
    constexpr std::uint32_t iconPixmapHint = 1 << 2, iconMaskHint = 1 << 5;
    // A short property must not be read past its end, so the length is tested before the pixmap's
    // field, and again before the mask's at index 7.
    if (hints.size() < 4 || !(hints[0] & iconPixmapHint) || hints[3] == 0)
        return std::nullopt;
    auto colours = drawablePicture(c.xcb, hints[3]);
    if (!colours)
        return std::nullopt;
    X11Icon icon = iconOfPicture(*colours);
    if ((hints[0] & iconMaskHint) && hints.size() >= 8 && hints[7] != 0) {
        if (auto mask = drawablePicture(c.xcb, hints[7]))
            applyIconMask(icon, *mask);
    }
    return icon;
}

void X11Desktop::sendStartupMessage(const std::string& message) {
    auto& c = *connection;
    // Held until the last piece is sent, so that two messages from the same window can't mix.
    std::lock_guard lock(c.requestMutex);
    // Messages come from a window of the sender's own, 20 bytes at a time, the last ending in NUL.
    if (c.startupSender == XCB_NONE) {
        c.startupSender = xcb_generate_id(c.xcb);
        xcb_create_window(c.xcb, XCB_COPY_FROM_PARENT, c.startupSender, c.root, -100, -100, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    }
    // The added NUL is what tells the receiver that the message is over. A text of exactly 20
    // characters makes 21 bytes, and so a second event that carries just the NUL.
    const std::string text = message + '\0';
    for (std::size_t at = 0; at < text.size(); at += 20) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = c.startupSender;
        // Only the first piece has the begin type, which makes startupMessage() on the receiving
        // side clear its buffer.
        event.type = c.atoms[at == 0 ? netStartupInfoBegin : netStartupInfo];
        std::memcpy(event.data.data8, text.data() + at, std::min<std::size_t>(20, text.size() - at));
        // Reaches the clients that listen for property changes on the root. start() selects these
        // too, so the follower sees messages sent from here.
        xcb_send_event(c.xcb, 0, c.root, XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<const char*>(&event));
    }
    xcb_flush(c.xcb);
}

std::optional<CapturedImage> X11Desktop::capture(std::uint32_t window, int width, int height) {
    auto& c = *connection;
    // The picture is the window manager's frame around the client (what a compositor keeps).
    xcb_window_t frame = window;
    // Climbs from the client to the ancestor directly below the root. With client, frame and root,
    // the first turn moves to the frame and the second stops there. The limit of 16 bounds the
    // round trips.
    for (int depth = 0; depth < 16; ++depth) {
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c.xcb, xcb_query_tree(c.xcb, frame), nullptr));
        if (!tree)
            return std::nullopt;
        if (tree->parent == c.root || tree->parent == XCB_NONE)
            break;
        frame = tree->parent;
    }
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c.xcb, xcb_get_window_attributes(c.xcb, frame), nullptr));
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c.xcb, xcb_get_geometry(c.xcb, frame), nullptr));
    // A window that isn't on display, such as one unmapped while minimized, has no contents the
    // server could hand out.
    if (!attributes || !geometry || attributes->map_state != XCB_MAP_STATE_VIEWABLE || geometry->width == 0)
        return std::nullopt;

    xcb_drawable_t drawable = frame;
    xcb_pixmap_t pixmap = XCB_NONE;
    // With a compositor running, the window's own pixmap holds its picture even where other
    // windows cover it. Otherwise the window is read directly from the screen.
    if (c.hasComposite && c.compositing()) {
        pixmap = xcb_generate_id(c.xcb);
        xcb_composite_name_window_pixmap(c.xcb, frame, pixmap);
        drawable = pixmap;
    }
    Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(
        c.xcb, xcb_get_image(c.xcb, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, 0, 0, geometry->width, geometry->height, ~0u),
        nullptr));
    // Freed once the image has arrived and before the returns below, so no path leaves it behind.
    // This drops just the name given here, not the window's contents.
    if (pixmap != XCB_NONE)
        xcb_free_pixmap(c.xcb, pixmap);
    const int w = geometry->width, h = geometry->height;
    // Everything below counts on 4 bytes a pixel, so windows with fewer, such as 16-bit ones, are
    // turned down.
    if (!image || xcb_get_image_data_length(image.value) < w * h * 4)
        return std::nullopt;
    // Taken from the data to include any padding at the end of the rows.
    const int stride = xcb_get_image_data_length(image.value) / h;
    std::vector<unsigned char> opaque(xcb_get_image_data(image.value), xcb_get_image_data(image.value) + stride * h);
    // A 24-bit window leaves the fourth byte undefined: it is fully opaque.
    if (image->depth != 32) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                opaque[std::size_t(y) * std::size_t(stride) + std::size_t(x) * 4 + 3] = 255;
    }
    CapturedImage captured;
    // The picture is stretched to exactly this size; keeping its proportions is up to the caller.
    // At least 1 pixel each way keeps the result from being empty.
    captured.width = std::max(1, width);
    captured.height = std::max(1, height);
    captured.pixels = scaled(opaque.data(), w, h, stride, captured.width, captured.height);
    return captured;
}

#else // no X headers: nothing to connect to

// Empty, but it must be a complete type for the unique_ptr to destroy it.
struct X11Desktop::Connection {};
std::unique_ptr<X11Desktop> X11Desktop::connect(const std::string&) { return nullptr; }
X11Desktop::X11Desktop(std::unique_ptr<Connection> c) : connection(std::move(c)) {}
X11Desktop::~X11Desktop() = default;
bool X11Desktop::hasWindowManager() const { return false; }
std::vector<X11Monitor> X11Desktop::monitors() { return {}; }
bool X11Desktop::isBuiltInConnector(const std::string&) { return false; }
// The callback is stored but nothing calls it in this build.
void X11Desktop::followMonitors(std::function<void(std::vector<X11Monitor>)> changed) {
    onMonitors = std::move(changed);
}
X11Snapshot X11Desktop::read() { return {}; }
void X11Desktop::start(std::function<void(X11Snapshot)>) {}
void X11Desktop::stop() {}
void X11Desktop::run() {}
void X11Desktop::activate(std::uint32_t) {}
std::optional<std::uint32_t> X11Desktop::activeWindow() { return std::nullopt; }
void X11Desktop::setUserTime(std::function<std::uint32_t()> source) { userTime = std::move(source); }
void X11Desktop::minimize(std::uint32_t) {}
void X11Desktop::unminimize(std::uint32_t) {}
void X11Desktop::close(std::uint32_t) {}
void X11Desktop::moveResize(std::uint32_t, Rect) {}
// Callers see the same answer as for a window without an icon, so they need no separate case for
// this build.
std::optional<X11Icon> X11Desktop::icon(std::uint32_t, int) { return std::nullopt; }
void X11Desktop::sendStartupMessage(const std::string&) {}
std::optional<CapturedImage> X11Desktop::capture(std::uint32_t, int, int) { return std::nullopt; }

#endif

} // namespace harbex
