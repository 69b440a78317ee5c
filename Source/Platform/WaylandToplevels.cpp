/*
 * Keeps a live list of the windows on a Wayland desktop and sends them requests to activate,
 * minimise or close. `connect` binds the compositor's window list, the wlroots one or else KDE's
 * where that is built in, and `start` runs a thread that handles the connection from then on.
 * Event listeners fill one Handle per window; when something has changed, `run` builds a fresh
 * list, keeps a copy in `latest` under the mutex and passes it to the handler. Requests from other
 * threads are queued by `post`, which wakes that thread through an eventfd. Where the compositor
 * names no process for a window, one is searched for in procfs by the app id.
 */
#include "Platform/WaylandToplevels.h"

#include "Foundation/FileSystem.h"
#include "Platform/X11Desktop.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef HARBEX_HAVE_WAYLAND
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"
#ifdef HARBEX_HAVE_PLASMA_WINDOWS
#include "plasma-window-management-client-protocol.h"
#endif

#include <wayland-client.h>
#endif

namespace harbex {

namespace {

// Works byte by byte; the unsigned char parameter keeps bytes above 127 from reaching std::tolower
// as negative numbers, which is undefined.
std::string lowercasedAppId(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Gives nullopt when nothing could be read, as happens when a process ends during the walk through
// procfs; callers then skip the process or take the value as unknown.
std::optional<std::string> readSmallFile(const std::string& path) {
    auto text = FileSystem::readFile(path, 64 * 1024);
    return text ? std::optional<std::string>(std::move(*text)) : std::nullopt;
}

// The arguments of a process's command line (NUL-separated in procfs).
std::vector<std::string> commandLineArguments(const std::string& cmdline) {
    std::vector<std::string> arguments;
    std::size_t start = 0;
    // A closing NUL adds no empty argument, since `start` then equals the size: "a", NUL, "b", NUL
    // gives two arguments. Empty arguments in between are kept.
    while (start < cmdline.size()) {
        const std::size_t end = cmdline.find('\0', start);
        arguments.push_back(cmdline.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return arguments;
}

// The process's start, in clock ticks since boot (the 22nd field of stat), and
// whether it has ended without being reaped.
struct ProcessStartTime {
    // Stays 0 when the line is too short to hold the field, and so counts as the earliest start in
    // `processForAppId`.
    unsigned long long ticks = 0;
    bool zombie = false;
};

// Reads procfs's one-line stat file. Gives nullopt when the file cannot be read or has no state
// after the name.
std::optional<ProcessStartTime> processStart(const std::string& folder) {
    const auto stat = readSmallFile(folder + "/stat");
    if (!stat)
        return std::nullopt;
    // The name in parentheses may itself hold spaces and closing parentheses, so fields are
    // counted from the last one: in "7 (a) b) S 1" the state is S.
    const auto close = stat->rfind(')');
    if (close == std::string::npos || close + 2 >= stat->size())
        return std::nullopt;
    ProcessStartTime start;
    start.zombie = (*stat)[close + 2] == 'Z';
    // Fields after the name: state is the 3rd field, starttime the 22nd.
    std::size_t at = close + 2;
    // `at` begins on the state, field 3, and each pass moves it to the next space. After 19 passes
    // it stands on the space before field 22, so the number begins at `at + 1`.
    for (int field = 3; field < 22 && at != std::string::npos; ++field)
        at = stat->find(' ', at + 1);
    if (at != std::string::npos)
        start.ticks = std::strtoull(stat->c_str() + at + 1, nullptr, 10);
    return start;
}

// The values of a process's environment at its start (NUL-separated in procfs).
std::optional<std::string> environmentValue(const std::string& environ, const std::string& name) {
    // The "=" belongs to the prefix, so that a longer variable name beginning with `name` does not
    // match.
    const std::string prefix = name + "=";
    std::size_t start = 0;
    while (start < environ.size()) {
        const std::size_t end = environ.find('\0', start);
        // A view into `environ`, so entries are compared without copying; only the value found is
        // copied out. The first matching entry wins.
        const std::string_view entry(environ.data() + start, (end == std::string::npos ? environ.size() : end) - start);
        if (entry.starts_with(prefix))
            return std::string(entry.substr(prefix.size()));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return std::nullopt;
}

} // namespace

// Follows libwayland's rule for finding the socket: "wayland-1" with "/run/user/1000" gives
// "/run/user/1000/wayland-1", an absolute name is taken as it is, and an empty one means
// "wayland-0". It only builds the text and does not look whether the socket exists.
std::string WaylandToplevels::socketPath(const std::string& display, const std::string& runtimeFolder) {
    const std::string name = display.empty() ? "wayland-0" : display;
    if (name.starts_with("/"))
        return name;
    return runtimeFolder + "/" + name;
}

// A variable that is set but empty counts as no session.
bool WaylandToplevels::isWaylandSession() {
    const char* display = std::getenv("WAYLAND_DISPLAY");
    return display && *display;
}

// Walks the numbered folders in `processes`, keeps this user's live processes that fit the app id,
// and returns the best of them, or 0 when none fits. `taken` holds processes already matched to
// other app ids; they are ranked lower but not ruled out.
pid_t WaylandToplevels::processForAppId(const std::string& appId, const std::set<pid_t>& taken,
                                        const std::string& socket, const std::string& processes) {
    if (appId.empty())
        return 0;
    const std::string wanted = lowercasedAppId(appId);
    const auto dot = wanted.rfind('.');
    // For "org.example.Notes" this is "notes", so a program file called "notes" fits as well as
    // one named after the whole id.
    const std::string lastPart = dot == std::string::npos ? wanted : wanted.substr(dot + 1);
    const uid_t user = ::getuid();
    const pid_t own = ::getpid();

    struct Candidate {
        pid_t pid = 0;
        int score = 0;
        bool takenByOther = false;
        unsigned long long started = 0;
    };
    std::optional<Candidate> best;
    // A higher score decides first, so a process named by argument wins even when it is taken.
    // Then comes one not taken, then the earliest start, since helper processes start after the
    // program that launches them. The pid only settles ties, so the result does not depend on the
    // order of the folder.
    auto better = [](const Candidate& a, const Candidate& b) {
        if (a.score != b.score)
            return a.score > b.score;
        if (a.takenByOther != b.takenByOther)
            return !a.takenByOther;
        if (a.started != b.started)
            return a.started < b.started;
        return a.pid < b.pid;
    };
    std::error_code error;
    // With the error code given, a folder that cannot be opened yields no entries instead of an
    // exception, and the result is 0.
    for (const auto& entry : std::filesystem::directory_iterator(processes, error)) {
        const std::string name = entry.path().filename().string();
        // Procfs also holds entries that are not processes; only names made of digits are process
        // ids.
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isdigit(c); }))
            continue;
        const pid_t pid = pid_t(std::strtol(name.c_str(), nullptr, 10));
        const std::string folder = entry.path().string();
        struct stat info {};
        // The folder's owner tells whose process it is. A failing stat means the process ended
        // after the folder was listed.
        if (pid <= 0 || pid == own || ::stat(folder.c_str(), &info) != 0 || info.st_uid != user)
            continue;
        const auto start = processStart(folder);
        // A zombie keeps its folder until its parent reaps it, but can no longer own a window.
        if (!start || start->zombie)
            continue;
        const auto arguments = commandLineArguments(readSmallFile(folder + "/cmdline").value_or(""));
        if (arguments.empty())
            continue; // a kernel thread, or one that has ended
        int score = 0;
        // Starts at 1 to leave out the program's own name. Both "org.example.Notes" alone and
        // "--class=org.example.Notes" score 2; the comparison respects case, and the "=" keeps an
        // argument that merely ends in the id from matching.
        for (std::size_t i = 1; i < arguments.size() && score < 2; ++i) {
            const std::string& argument = arguments[i];
            if (argument == appId || (argument.size() > appId.size() && argument.ends_with("=" + appId)))
                score = 2;
        }
        if (score == 0) {
            std::error_code ignored;
            // The link cannot be read for some processes; `exe` is then empty, its base name too,
            // and only the first argument is left to compare.
            const std::string exe = std::filesystem::read_symlink(folder + "/exe", ignored).string();
            // The file being run and the name it was started under can differ, for instance
            // through a symbolic link, so either may match, without regard to case.
            for (const std::string& program : {exe, arguments.front()}) {
                const std::string base = lowercasedAppId(FileSystem::lastPathComponent(program));
                if (!base.empty() && (base == wanted || base == lastPart))
                    score = 1;
            }
        }
        if (score == 0)
            continue;
        // Leaves out processes started for another compositor: WAYLAND_DISPLAY "wayland-1" in
        // "/run/user/1000" does not fit the socket "/run/user/1000/wayland-0". A process that
        // names no display, or whose environment cannot be read, stays a candidate.
        if (!socket.empty()) {
            const std::string environ = readSmallFile(folder + "/environ").value_or("");
            if (const auto display = environmentValue(environ, "WAYLAND_DISPLAY");
                display && !display->empty() &&
                socketPath(*display, environmentValue(environ, "XDG_RUNTIME_DIR").value_or("")) != socket)
                continue;
        }
        Candidate candidate{pid, score, taken.contains(pid), start->ticks};
        if (!best || better(candidate, *best))
            best = candidate;
    }
    return best ? best->pid : 0;
}

// Puts the toplevels into the form used for X11 windows, in the same order. `maximized` and
// `parent` are not carried over.
X11Snapshot WaylandToplevels::snapshotOf(const std::vector<WaylandToplevel>& toplevels) {
    X11Snapshot shot;
    // Every Wayland compositor composites.
    shot.compositing = true;
    for (const WaylandToplevel& toplevel : toplevels) {
        // A window without a known process is left out. If it is the activated one, `shot.active`
        // keeps its initial value.
        if (toplevel.pid <= 0)
            continue;
        X11Window window;
        window.id = toplevel.id;
        window.pid = toplevel.pid;
        window.title = toplevel.title;
        // The app id names the desktop entry the way a window class and a GTK app id do on X11.
        window.wmClass = toplevel.appId;
        window.wmInstance = toplevel.appId;
        window.applicationID = toplevel.appId;
        window.frame = toplevel.frame;
        window.minimized = toplevel.minimized;
        window.fullScreen = toplevel.fullScreen;
        shot.windows.push_back(std::move(window));
        // Reads from `toplevel`, because `window` has just been moved from.
        if (toplevel.activated)
            shot.active = toplevel.id;
    }
    return shot;
}

// Returns a copy of the list `run` handed on last, so the caller can keep it while the thread
// replaces `latest`.
std::vector<WaylandToplevel> WaylandToplevels::toplevels() const {
    std::lock_guard lock(mutex);
    return latest;
}

// Looks at the last list handed on, not at the compositor, so it can lag behind a request just
// posted. Gives nullopt when no listed window is activated.
std::optional<std::uint32_t> WaylandToplevels::activeWindow() const {
    std::lock_guard lock(mutex);
    for (const WaylandToplevel& toplevel : latest)
        if (toplevel.activated)
            return toplevel.id;
    return std::nullopt;
}

#ifndef HARBEX_HAVE_WAYLAND

// Without Wayland support the type still has to be complete, because the unique_ptr holding it
// must be able to delete it.
struct WaylandToplevels::Connection {};

WaylandToplevels::WaylandToplevels(std::unique_ptr<Connection> connection) : connection(std::move(connection)) {}
WaylandToplevels::~WaylandToplevels() = default;
// Returning null tells the caller that no window list is available; the empty members below let
// the rest of the program link unchanged.
std::unique_ptr<WaylandToplevels> WaylandToplevels::connect(const std::string&) { return nullptr; }
void WaylandToplevels::start(std::function<void(std::vector<WaylandToplevel>)>) {}
void WaylandToplevels::stop() {}
void WaylandToplevels::run() {}
void WaylandToplevels::post(std::function<void(Connection&)>) {}
void WaylandToplevels::activate(std::uint32_t) {}
void WaylandToplevels::minimize(std::uint32_t) {}
void WaylandToplevels::unminimize(std::uint32_t) {}
void WaylandToplevels::close(std::uint32_t) {}
bool WaylandToplevels::givesPlaces() const { return false; }

#else

// Everything bound on one Wayland connection. Listeners hold raw pointers to it and to its Outputs
// and Handles, which is why those sit in unique_ptrs: their addresses must not change when the
// containers grow. After `start`, requests have to go through `post` instead of using it from
// another thread.
struct WaylandToplevels::Connection {
    // The position is in the compositor's layout, while width and height are the current mode in
    // pixels; `list` divides them by the scale. A width of 0 means no mode has come yet.
    struct Output {
        wl_output* proxy = nullptr;
        int x = 0, y = 0, width = 0, height = 0, scale = 1;
    };
    // One window. `proxy` is set when it comes from the wlroots list, `window` when it comes from
    // KDE's, and the requests test which one is there.
    struct Handle {
        Connection* owner = nullptr;
        zwlr_foreign_toplevel_handle_v1* proxy = nullptr;
        WaylandToplevel state;
        // The output entered last, or null. It is only compared with the proxies in `outputs`,
        // never used to send anything.
        wl_output* output = nullptr;
        bool ready = false; // its first done has come
        std::string pidFor; // the app id `state.pid` was found for
#ifdef HARBEX_HAVE_PLASMA_WINDOWS
        // KDE's window list instead: the compositor names the process and the
        // window's place itself, and keeps task switchers' windows out.
        org_kde_plasma_window* window = nullptr;
        // Empty when the window was announced by number alone; it matches the window to the uuid
        // stacking order.
        std::string uuid;
        std::uint32_t internalId = 0;
        // True once the compositor has named a process other than 0; `list` then trusts
        // `state.pid` and does not search.
        bool pidGiven = false;
        bool skipsTaskbar = false;
        std::optional<Rect> geometry;
#endif
    };

    wl_display* display = nullptr;
    std::string socket; // the compositor's socket, which the processes of its windows name
    wl_registry* registry = nullptr;
    // Null when the wlroots list is not offered, and again after the compositor has finished it.
    zwlr_foreign_toplevel_manager_v1* manager = nullptr;
#ifdef HARBEX_HAVE_PLASMA_WINDOWS
    org_kde_plasma_window_management* plasma = nullptr;
    // The lower of the offered version and the highest known here. It decides which of KDE's
    // events are followed: by number below 13, by uuid from 13 on.
    std::uint32_t plasmaVersion = 0;
    std::uint32_t plasmaName = 0; // its global's name, bound once it is known no other list is offered
#endif
    wl_seat* seat = nullptr;
    std::vector<std::unique_ptr<Output>> outputs;
    // Keyed by our own ids, which are also what callers pass to `activate` and the other requests.
    std::map<std::uint32_t, std::unique_ptr<Handle>> handles;
    std::vector<std::uint32_t> order; // front to back
    // Starts at 1 because 0 stands for "no parent" in `state.parent`.
    std::uint32_t nextId = 1;
    // Set by the listeners and cleared by `run` just before it builds a list, so many events in
    // one round give one list.
    bool changed = false;

    // Proxies go before the display they belong to, which is disconnected last. Each pointer is
    // tested because `connect` may drop a Connection that is only partly set up.
    ~Connection() {
        // A Handle has no destructor of its own, so its proxy must be destroyed here; clearing the
        // map alone would leave it behind, pointing at freed memory.
        for (auto& [id, handle] : handles)
            destroy(*handle);
        handles.clear();
        if (manager)
            zwlr_foreign_toplevel_manager_v1_destroy(manager);
#ifdef HARBEX_HAVE_PLASMA_WINDOWS
        if (plasma)
            org_kde_plasma_window_management_destroy(plasma);
#endif
        for (auto& output : outputs)
            wl_output_destroy(output->proxy);
        if (seat)
            wl_seat_destroy(seat);
        if (registry)
            wl_registry_destroy(registry);
        if (display)
            wl_display_disconnect(display);
    }

    // To be called once, just before the Handle is dropped: `window` keeps its old value, so the
    // Handle must not be used again.
    static void destroy(Handle& handle) {
        if (handle.proxy)
            zwlr_foreign_toplevel_handle_v1_destroy(handle.proxy);
#ifdef HARBEX_HAVE_PLASMA_WINDOWS
        if (handle.window) {
            // Before version 4 there is no destructor request: the proxy alone goes.
            if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(handle.window)) >= 4)
                org_kde_plasma_window_destroy(handle.window);
            else
                wl_proxy_destroy(reinterpret_cast<wl_proxy*>(handle.window));
        }
#endif
        handle.proxy = nullptr;
    }

    // Gives null for a window that has closed, which happens when a request was queued before the
    // close was read.
    Handle* handle(std::uint32_t id) {
        auto found = handles.find(id);
        return found == handles.end() ? nullptr : found->second.get();
    }

    // Removing the id first keeps it in `order` only once: 3, 1, 2 becomes 2, 3, 1 for id 2.
    void toFront(std::uint32_t id) {
        std::erase(order, id);
        order.insert(order.begin(), id);
    }

    // The list as it stands, each toplevel with the process behind it.
    std::vector<WaylandToplevel> list() {
        // The process known for each app id, so that windows of one application share it and
        // procfs is searched at most once for an id that is found. `emplace` keeps the first
        // entry, that of the lowest window id.
        std::map<std::string, pid_t> byAppId;
        // This pass gathers the processes already known before any search, so that the search can
        // tell which are taken, whatever the stacking order.
        for (auto& [id, handle] : handles) {
            WaylandToplevel& state = handle->state;
            if (!handle->ready)
                continue;
            if (given(*handle)) {
                byAppId.emplace(state.appId, state.pid);
                continue;
            }
            // A process found earlier is dropped when the window has changed its app id or the
            // process has ended. Signal 0 is not delivered; kill then only tests whether the
            // process exists.
            if (state.pid > 0 && (handle->pidFor != state.appId || ::kill(state.pid, 0) != 0))
                state.pid = 0;
            if (state.pid > 0)
                byAppId.emplace(state.appId, state.pid);
        }
        std::vector<WaylandToplevel> result;
        // The result follows `order`, front to back. Windows still waiting for their first
        // complete state are left out, as are those kept off the task bar.
        for (std::uint32_t id : order) {
            Handle* handle = this->handle(id);
            if (!handle || !handle->ready || skipsTaskbar(*handle))
                continue;
            WaylandToplevel& state = handle->state;
            if (!given(*handle) && state.pid <= 0 && !state.appId.empty()) {
                if (auto known = byAppId.find(state.appId); known != byAppId.end())
                    state.pid = known->second;
                else {
                    std::set<pid_t> taken;
                    for (const auto& [appId, pid] : byAppId)
                        taken.insert(pid);
                    // Reached only when no listed window of this app id has a process. Processes
                    // of other app ids are passed as taken, so a free one with the same score is
                    // preferred.
                    state.pid = processForAppId(state.appId, taken, socket);
                    if (state.pid > 0)
                        byAppId.emplace(state.appId, state.pid);
                }
                // Noted even when nothing was found; `state.pid` is then still 0, and the next
                // list searches again.
                handle->pidFor = state.appId;
            }
            // Set anew for each list, so a place worked out earlier for a full-screen window does
            // not linger. An empty Rect means the place is unknown.
            state.frame = placeOf(*handle).value_or(Rect{});
            // A full-screen window covers its output, so its place can be told even when the
            // compositor sends none.
            if (state.fullScreen && state.frame.isEmpty())
                for (const auto& output : outputs)
                    if (output->proxy == handle->output && output->width > 0) {
                        // A mode of 3840 by 2160 at scale 2 gives a frame of 1920 by 1080. The
                        // lower bound of 1 rules out a division by zero.
                        const int scale = std::max(1, output->scale);
                        state.frame =
                            Rect(output->x, output->y, double(output->width) / scale, double(output->height) / scale);
                    }
            // Adds a copy; the Handle keeps its state, with the process found, for the next list.
            result.push_back(state);
        }
        return result;
    }

#ifdef HARBEX_HAVE_PLASMA_WINDOWS
    static bool given(const Handle& handle) { return handle.pidGiven && handle.state.pid > 0; }
    static bool skipsTaskbar(const Handle& handle) { return handle.skipsTaskbar; }
    static std::optional<Rect> placeOf(const Handle& handle) { return handle.geometry; }
#else
    // The wlroots list names neither process nor place, so without KDE's list each process is
    // searched for and only full-screen windows get a frame.
    static bool given(const Handle&) { return false; }
    static bool skipsTaskbar(const Handle&) { return false; }
    static std::optional<Rect> placeOf(const Handle&) { return std::nullopt; }
#endif
};

namespace {

using ToplevelConnection = WaylandToplevels::Connection;

// Null becomes an empty text, as a std::string must not be assigned a null pointer. `changed` is
// left alone here and in the next listeners, because `handleDone` ends each batch of events.
void handleTitle(void* data, zwlr_foreign_toplevel_handle_v1*, const char* title) {
    static_cast<ToplevelConnection::Handle*>(data)->state.title = title ? title : "";
}

// A new app id also makes `list` drop the process found for the old one, through `pidFor`.
void handleAppId(void* data, zwlr_foreign_toplevel_handle_v1*, const char* appId) {
    static_cast<ToplevelConnection::Handle*>(data)->state.appId = appId ? appId : "";
}

void handleOutputEnter(void* data, zwlr_foreign_toplevel_handle_v1*, wl_output* output) {
    static_cast<ToplevelConnection::Handle*>(data)->output = output;
}

// Clears the output only if it is still the current one: after entering A, entering B and leaving
// A, the window stays on B.
void handleOutputLeave(void* data, zwlr_foreign_toplevel_handle_v1*, wl_output* output) {
    auto* handle = static_cast<ToplevelConnection::Handle*>(data);
    if (handle->output == output)
        handle->output = nullptr;
}

void handleState(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
    auto* handle = static_cast<ToplevelConnection::Handle*>(data);
    WaylandToplevel& state = handle->state;
    // Remembered so that only the change to activated moves the window to the front; a repeated
    // state event must not disturb the order.
    const bool wasActive = state.activated;
    // The event carries the full set of states, so a state not named in it is off.
    state.activated = state.minimized = state.maximized = state.fullScreen = false;
    const auto* values = static_cast<const std::uint32_t*>(states->data);
    // The array's size is in bytes: 8 bytes hold two states. Values not known here are passed
    // over.
    for (std::size_t i = 0; i < states->size / sizeof(std::uint32_t); ++i) {
        switch (values[i]) {
        case ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MAXIMIZED: state.maximized = true; break;
        case ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MINIMIZED: state.minimized = true; break;
        case ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED: state.activated = true; break;
        case ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_FULLSCREEN: state.fullScreen = true; break;
        default: break;
        }
    }
    // The protocol has no stacking order: the window activated last stands in front.
    if (state.activated && !wasActive)
        handle->owner->toFront(state.id);
}

// The compositor sends this after a group of changes, so from here on the window is fit to be
// listed.
void handleDone(void* data, zwlr_foreign_toplevel_handle_v1*) {
    auto* handle = static_cast<ToplevelConnection::Handle*>(data);
    handle->ready = true;
    handle->owner->changed = true;
}

void handleClosed(void* data, zwlr_foreign_toplevel_handle_v1* proxy) {
    auto* handle = static_cast<ToplevelConnection::Handle*>(data);
    ToplevelConnection* owner = handle->owner;
    const std::uint32_t id = handle->state.id;
    // Children of the closed window lose their parent, so that no list names an id that is gone.
    for (auto& [other, entry] : owner->handles)
        if (entry->state.parent == id)
            entry->state.parent = 0;
    std::erase(owner->order, id);
    owner->handles.erase(id); // `handle` is gone from here on
    // Uses the argument, since the Handle that also held the proxy has been freed by now.
    zwlr_foreign_toplevel_handle_v1_destroy(proxy);
    owner->changed = true;
}

void handleParent(void* data, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1* parent) {
    auto* handle = static_cast<ToplevelConnection::Handle*>(data);
    // The user data of a toplevel's proxy is its Handle, set with the listener in
    // `managerToplevel`.
    auto* of = parent ? static_cast<ToplevelConnection::Handle*>(zwlr_foreign_toplevel_handle_v1_get_user_data(parent))
                      : nullptr;
    handle->state.parent = of ? of->state.id : 0;
}

// The entries are matched by position, so they must stay in the order in which the protocol
// declares its events.
const zwlr_foreign_toplevel_handle_v1_listener handleListener{
    handleTitle, handleAppId, handleOutputEnter, handleOutputLeave, handleState, handleDone, handleClosed, handleParent,
};

// Sets up a Handle for a window the compositor announces. It is not listed until `handleDone`
// marks it ready.
void managerToplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* proxy) {
    auto* connection = static_cast<ToplevelConnection*>(data);
    auto handle = std::make_unique<ToplevelConnection::Handle>();
    handle->owner = connection;
    handle->proxy = proxy;
    handle->state.id = connection->nextId++;
    // Added at once, so that no event for the new proxy is dispatched without a listener. The
    // pointer stays valid when the unique_ptr moves into the map.
    zwlr_foreign_toplevel_handle_v1_add_listener(proxy, &handleListener, handle.get());
    // A window mapped now is usually the newest in front until another is activated.
    connection->order.insert(connection->order.begin(), handle->state.id);
    connection->handles.emplace(handle->state.id, std::move(handle));
}

// The compositor sends no further windows after this. Setting the pointer to null keeps
// ~Connection from destroying the manager a second time.
void managerFinished(void* data, zwlr_foreign_toplevel_manager_v1* manager) {
    auto* connection = static_cast<ToplevelConnection*>(data);
    if (connection->manager == manager) {
        zwlr_foreign_toplevel_manager_v1_destroy(manager);
        connection->manager = nullptr;
    }
}

const zwlr_foreign_toplevel_manager_v1_listener managerListener{managerToplevel, managerFinished};

#ifdef HARBEX_HAVE_PLASMA_WINDOWS

// ---- KDE's window list (KWin), where the wlroots one is not offered ----------

ToplevelConnection::Handle* plasmaHandleOf(void* data) { return static_cast<ToplevelConnection::Handle*>(data); }

// KDE's list has no event that closes a batch, so each of these listeners sets `changed` itself;
// `run` still builds one list for all events dispatched in a round.
void plasmaTitle(void* data, org_kde_plasma_window*, const char* title) {
    plasmaHandleOf(data)->state.title = title ? title : "";
    plasmaHandleOf(data)->owner->changed = true;
}

void plasmaAppId(void* data, org_kde_plasma_window*, const char* appId) {
    plasmaHandleOf(data)->state.appId = appId ? appId : "";
    plasmaHandleOf(data)->owner->changed = true;
}

// `flags` is the complete state as bits, so each field is simply overwritten.
void plasmaState(void* data, org_kde_plasma_window*, uint32_t flags) {
    auto* handle = plasmaHandleOf(data);
    WaylandToplevel& state = handle->state;
    const bool wasActive = state.activated;
    state.activated = flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE;
    state.minimized = flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_MINIMIZED;
    state.maximized = flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_MAXIMIZED;
    state.fullScreen = flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_FULLSCREEN;
    // Panels, the desktop and other windows the desktop keeps off its task bar.
    handle->skipsTaskbar = flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_SKIPTASKBAR;
    // Until the compositor sends its stacking order, the window activated last stands in front.
    if (state.activated && !wasActive)
        handle->owner->toFront(state.id);
    handle->owner->changed = true;
}

void plasmaUnmapped(void* data, org_kde_plasma_window*) {
    auto* handle = plasmaHandleOf(data);
    ToplevelConnection* owner = handle->owner;
    const std::uint32_t id = handle->state.id;
    for (auto& [other, entry] : owner->handles)
        if (entry->state.parent == id)
            entry->state.parent = 0;
    std::erase(owner->order, id);
    // Must come before the erase, because the proxy to destroy is read from the Handle.
    ToplevelConnection::destroy(*handle);
    owner->handles.erase(id); // `handle` is gone from here on
    owner->changed = true;
}

// Sent from version 4 on, once the window's first properties have been sent; until then `list`
// leaves the window out.
void plasmaInitialState(void* data, org_kde_plasma_window*) {
    plasmaHandleOf(data)->ready = true;
    plasmaHandleOf(data)->owner->changed = true;
}

void plasmaParent(void* data, org_kde_plasma_window*, org_kde_plasma_window* parent) {
    auto* of =
        parent ? static_cast<ToplevelConnection::Handle*>(wl_proxy_get_user_data(reinterpret_cast<wl_proxy*>(parent)))
               : nullptr;
    plasmaHandleOf(data)->state.parent = of ? of->state.id : 0;
    plasmaHandleOf(data)->owner->changed = true;
}

// Stored apart from `state.frame`, which `list` fills from here through `placeOf`.
void plasmaGeometry(void* data, org_kde_plasma_window*, int32_t x, int32_t y, uint32_t width, uint32_t height) {
    plasmaHandleOf(data)->geometry = Rect(x, y, width, height);
    plasmaHandleOf(data)->owner->changed = true;
}

void plasmaPid(void* data, org_kde_plasma_window*, uint32_t pid) {
    auto* handle = plasmaHandleOf(data);
    handle->state.pid = pid_t(pid);
    // A pid of 0 means the compositor does not know the process, and `list` falls back to
    // searching by app id.
    handle->pidGiven = pid > 0;
    handle->owner->changed = true;
}

// These do nothing but must exist: libwayland aborts when an event arrives whose listener entry is
// null.
void plasmaIgnoredNumber(void*, org_kde_plasma_window*, int32_t) {}
void plasmaIgnoredText(void*, org_kde_plasma_window*, const char*) {}
void plasmaIgnored(void*, org_kde_plasma_window*) {}
void plasmaIgnoredMenu(void*, org_kde_plasma_window*, const char*, const char*) {}

// Entries not named here are null. Before a higher version is bound, the events it adds need a
// handler in this table.
const org_kde_plasma_window_listener plasmaWindowListener{
    .title_changed = plasmaTitle,
    .app_id_changed = plasmaAppId,
    .state_changed = plasmaState,
    .virtual_desktop_changed = plasmaIgnoredNumber,
    .themed_icon_name_changed = plasmaIgnoredText,
    .unmapped = plasmaUnmapped,
    .initial_state = plasmaInitialState,
    .parent_window = plasmaParent,
    .geometry = plasmaGeometry,
    .icon_changed = plasmaIgnored,
    .pid_changed = plasmaPid,
    .virtual_desktop_entered = plasmaIgnoredText,
    .virtual_desktop_left = plasmaIgnoredText,
    .application_menu = plasmaIgnoredMenu,
    .activity_entered = plasmaIgnoredText,
    .activity_left = plasmaIgnoredText,
    .resource_name_changed = plasmaIgnoredText,
};

// A window the compositor announced: asked for by its uuid where the
// compositor speaks of uuids, else by its number.
void plasmaWindowAnnounced(ToplevelConnection& connection, std::uint32_t internalId, const char* uuid) {
    auto handle = std::make_unique<ToplevelConnection::Handle>();
    handle->owner = &connection;
    handle->state.id = connection.nextId++;
    handle->internalId = internalId;
    handle->uuid = uuid ? uuid : "";
    // The choice hangs on null, not on emptiness: an empty uuid still asks by uuid.
    handle->window = uuid ? org_kde_plasma_window_management_get_window_by_uuid(connection.plasma, uuid)
                          : org_kde_plasma_window_management_get_window(connection.plasma, internalId);
    org_kde_plasma_window_add_listener(handle->window, &plasmaWindowListener, handle.get());
    // Before version 4 no initial state is announced: the window is listed as it comes.
    handle->ready = connection.plasmaVersion < 4;
    // Placed in front until the compositor's stacking order says otherwise.
    connection.order.insert(connection.order.begin(), handle->state.id);
    connection.handles.emplace(handle->state.id, std::move(handle));
}

void plasmaShowDesktop(void*, org_kde_plasma_window_management*, uint32_t) {}

// Taking the window from both events would list it twice.
void plasmaWindow(void* data, org_kde_plasma_window_management*, uint32_t internalId) {
    auto* connection = static_cast<ToplevelConnection*>(data);
    // From version 13 each window also comes with its uuid, and is taken from there.
    if (connection->plasmaVersion < 13)
        plasmaWindowAnnounced(*connection, internalId, nullptr);
}

void plasmaWindowWithUuid(void* data, org_kde_plasma_window_management*, uint32_t internalId, const char* uuid) {
    // Null is turned into an empty text, since null would make `plasmaWindowAnnounced` ask by
    // number.
    plasmaWindowAnnounced(*static_cast<ToplevelConnection*>(data), internalId, uuid ? uuid : "");
}

// The compositor's stacking order, bottom to top; ours is front to back.
template <typename Matches>
void restack(ToplevelConnection& connection, std::size_t count, Matches&& matches) {
    std::vector<std::uint32_t> order;
    // Counts down from the topmost window: 5, 7, 9 from the compositor becomes 9, 7, 5. The test
    // comes before the decrement, so the unsigned index ends at 0 without wrapping. An entry that
    // matches no Handle is passed over.
    for (std::size_t i = count; i-- > 0;)
        for (const auto& [id, handle] : connection.handles)
            if (matches(i, *handle))
                order.push_back(id);
    // Windows the order does not name yet keep their places behind.
    for (std::uint32_t id : connection.order)
        if (std::find(order.begin(), order.end(), id) == order.end())
            order.push_back(id);
    connection.order = std::move(order);
    connection.changed = true;
}

void plasmaStackingOrder(void* data, org_kde_plasma_window_management*, wl_array* ids) {
    auto* connection = static_cast<ToplevelConnection*>(data);
    if (connection->plasmaVersion >= 13)
        return; // the windows are known by their uuids, whose order says the same
    const auto* values = static_cast<const std::uint32_t*>(ids->data);
    // `restack` calls the comparison only before it returns, so the lambda may refer to the
    // event's array, which is not kept.
    restack(*connection, ids->size / sizeof(std::uint32_t),
            [&](std::size_t i, const ToplevelConnection::Handle& handle) { return handle.internalId == values[i]; });
}

void plasmaStackingOrderUuids(void* data, org_kde_plasma_window_management*, const char* uuids) {
    // Before version 13 the windows come by number alone: their numbers' order is the one to follow.
    if (static_cast<ToplevelConnection*>(data)->plasmaVersion < 13)
        return;
    std::vector<std::string> names;
    const std::string text = uuids ? uuids : "";
    // Splits at semicolons and drops empty parts: "a;b;" gives "a" and "b". Without a further
    // semicolon `end` is the text's size, and `start` then passes it and ends the loop.
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find(';', start), text.size());
        if (end > start)
            names.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    restack(*static_cast<ToplevelConnection*>(data), names.size(),
            [&](std::size_t i, const ToplevelConnection::Handle& handle) { return handle.uuid == names[i]; });
}

const org_kde_plasma_window_management_listener plasmaManagementListener{
    .show_desktop_changed = plasmaShowDesktop,
    .window = plasmaWindow,
    .stacking_order_changed = plasmaStackingOrder,
    .stacking_order_uuid_changed = plasmaStackingOrderUuids,
    .window_with_uuid = plasmaWindowWithUuid,
};

// The highest version of KDE's list whose events are all understood here.
constexpr std::uint32_t plasmaVersionKnown = 16;

#endif

ToplevelConnection::Output* outputOf(void* data) { return static_cast<ToplevelConnection::Output*>(data); }

// Only the position is needed. The output listeners do not set `changed`; their values are used
// when the next list is built.
void outputGeometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t, const char*, const char*,
                    int32_t) {
    outputOf(data)->x = x;
    outputOf(data)->y = y;
}

void outputMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
    // An output may announce several modes, of which only the current one gives its size.
    if (flags & WL_OUTPUT_MODE_CURRENT) {
        outputOf(data)->width = width;
        outputOf(data)->height = height;
    }
}

void outputDone(void*, wl_output*) {}

// Not sent by a version 1 output, which keeps the initial scale of 1.
void outputScale(void* data, wl_output*, int32_t factor) { outputOf(data)->scale = factor; }

const wl_output_listener outputListener{outputGeometry, outputMode, outputDone, outputScale};

// Called for each global during the roundtrip in `connect`, and later on the thread for globals
// that appear then. Of the window lists and seats the first is taken, while each output is bound.
void registryGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    auto* connection = static_cast<ToplevelConnection*>(data);
    if (std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) == 0 && !connection->manager) {
        // Binding above the offered version is a protocol error, and above 3 there could be events
        // without a handler: an offer of 1 binds 1, an offer of 5 binds 3.
        connection->manager = static_cast<zwlr_foreign_toplevel_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_foreign_toplevel_manager_v1_interface, std::min(version, 3u)));
        zwlr_foreign_toplevel_manager_v1_add_listener(connection->manager, &managerListener, connection);
    }
#ifdef HARBEX_HAVE_PLASMA_WINDOWS
    else if (std::strcmp(interface, org_kde_plasma_window_management_interface.name) == 0 && !connection->plasmaName) {
        // Only noted, not bound: globals come in no fixed order, so whether the wlroots list is
        // offered is known only after the roundtrip in `connect`.
        connection->plasmaName = name;
        connection->plasmaVersion = std::min(version, plasmaVersionKnown);
    }
#endif
    else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !connection->seat) {
        // The seat is only passed along with wlroots' activate request, for which version 1 is
        // enough.
        connection->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
        auto output = std::make_unique<ToplevelConnection::Output>();
        // Version 2 brings the scale and done events, the last two that `outputListener` handles.
        output->proxy =
            static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, std::min(version, 2u)));
        wl_output_add_listener(output->proxy, &outputListener, output.get());
        connection->outputs.push_back(std::move(output));
    }
}

void registryGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener registryListener{registryGlobal, registryGlobalRemove};

} // namespace

WaylandToplevels::WaylandToplevels(std::unique_ptr<Connection> connection) : connection(std::move(connection)) {
    // Non-blocking, so that reading it can never hold up `run`; close-on-exec keeps it out of
    // programs started from here.
    wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

// The order matters: the thread uses both the connection and the eventfd, so it must have ended
// before either goes.
WaylandToplevels::~WaylandToplevels() {
    stop();
    connection.reset();
    if (wake >= 0)
        ::close(wake);
}

// An empty `display` means the session's own. Returns null when there is no session, the
// connection fails, or no window list is offered; ~Connection then releases what was set up. It
// waits for the compositor's answer.
std::unique_ptr<WaylandToplevels> WaylandToplevels::connect(const std::string& display) {
    if (display.empty() && !isWaylandSession())
        return nullptr;
    auto connection = std::make_unique<Connection>();
    const char* named = std::getenv("WAYLAND_DISPLAY");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // The same socket that libwayland will open, written as a path so that `processForAppId` can
    // compare it with what each process's environment names.
    connection->socket = socketPath(display.empty() ? (named ? named : "") : display, runtime ? runtime : "");
    connection->display = wl_display_connect(display.empty() ? nullptr : display.c_str());
    if (!connection->display)
        return nullptr;
    connection->registry = wl_display_get_registry(connection->display);
    wl_registry_add_listener(connection->registry, &registryListener, connection.get());
    // The registry's globals are all announced when the roundtrip returns, so what is missing
    // after it is not offered.
    if (wl_display_roundtrip(connection->display) < 0)
        return nullptr;
#ifdef HARBEX_HAVE_PLASMA_WINDOWS
    // KWin lists its windows in KDE's own terms; the wlroots list is preferred where both are offered.
    if (!connection->manager && connection->plasmaName) {
        // Its windows are not announced until `run` makes its first roundtrips.
        connection->plasma = static_cast<org_kde_plasma_window_management*>(
            wl_registry_bind(connection->registry, connection->plasmaName, &org_kde_plasma_window_management_interface,
                             connection->plasmaVersion));
        org_kde_plasma_window_management_add_listener(connection->plasma, &plasmaManagementListener, connection.get());
    }
    if (!connection->manager && !connection->plasma)
        return nullptr;
#else
    if (!connection->manager)
        return nullptr;
#endif
    return std::unique_ptr<WaylandToplevels>(new WaylandToplevels(std::move(connection)));
}

// Does nothing while a thread is already there. The handler is called on that thread, not the
// caller's.
void WaylandToplevels::start(std::function<void(std::vector<WaylandToplevel>)> handler) {
    if (thread.joinable())
        return;
    onChange = std::move(handler);
    // Both members are set before the thread exists, so it sees them without a lock.
    stopping = false;
    thread = std::thread([this] { run(); });
}

// Must not be called from the handler, as the thread would then join itself. `latest` keeps its
// last list, and `start` may be called again afterwards.
void WaylandToplevels::stop() {
    if (!thread.joinable())
        return;
    // Set before the wake-up, so that the loop finds it when poll returns. The eventfd keeps its
    // count, so the wake-up is not lost if the thread is not yet polling.
    stopping = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wake, &one, sizeof one);
    thread.join();
}

// Runs `job` on the connection's thread. The job is queued before the wake-up is written, so a
// woken thread finds it; without a running thread it stays queued.
void WaylandToplevels::post(std::function<void(Connection&)> job) {
    {
        std::lock_guard lock(mutex);
        jobs.push_back(std::move(job));
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wake, &one, sizeof one);
}

void WaylandToplevels::run() {
    Connection& c = *connection;
    // The lock covers only the store, not the call, so the handler may itself call `toplevels` or
    // `activeWindow` without a deadlock.
    auto handOn = [&](std::vector<WaylandToplevel> list) {
        {
            std::lock_guard lock(mutex);
            latest = list;
        }
        if (onChange)
            onChange(std::move(list));
    };
    // The toplevels mapped when the manager was bound, and their first states.
    bool alive = wl_display_roundtrip(c.display) >= 0 && wl_display_roundtrip(c.display) >= 0;
    c.changed = false;
    // Handed on even when empty, so the handler hears once at the start whatever the compositor
    // offers.
    handOn(alive ? c.list() : std::vector<WaylandToplevel>{});
    const int fd = wl_display_get_fd(c.display);
    while (alive && !stopping) {
        // libwayland refuses to prepare a read while events are still queued. They are dispatched
        // first, or poll could sleep with events waiting.
        while (wl_display_prepare_read(c.display) != 0)
            wl_display_dispatch_pending(c.display);
        // Requests still in the buffer must be sent before sleeping, or the compositor's answer to
        // them would never wake the poll.
        wl_display_flush(c.display);
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
        // There is no timeout: only the compositor or the eventfd ends the wait. An interrupted
        // poll leaves both `revents` at 0, so the pass cancels its read and the loop starts over.
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
            wl_display_cancel_read(c.display);
            alive = false;
            break;
        }
        // Each successful prepare must be matched by one read or one cancel, on every path.
        if (fds[0].revents & POLLIN) {
            if (wl_display_read_events(c.display) < 0)
                alive = false;
        } else {
            wl_display_cancel_read(c.display);
            if (fds[0].revents & (POLLHUP | POLLERR))
                alive = false;
        }
        // The listeners run here, on this thread, and set `changed`.
        if (wl_display_dispatch_pending(c.display) < 0)
            alive = false;
        if (fds[1].revents & POLLIN) {
            std::uint64_t count = 0;
            // Reading resets the count, so three posts may cause a single wake-up. It comes before
            // the swap: a job posted after the swap leaves the eventfd set for the next pass.
            [[maybe_unused]] const auto read = ::read(wake, &count, sizeof count);
            std::vector<std::function<void(Connection&)>> work;
            {
                std::lock_guard lock(mutex);
                // Taking the whole queue lets the jobs run without the lock, so `post` never waits
                // for one to finish.
                work.swap(jobs);
            }
            for (auto& job : work)
                job(c);
            // Sends the jobs' requests now; if `stopping` has been set meanwhile, the loop ends
            // without reaching its other flush.
            wl_display_flush(c.display);
        }
        if (alive && c.changed) {
            c.changed = false;
            handOn(c.list());
        }
    }
    // The compositor went away: none of its windows is left.
    if (!alive && !stopping)
        handOn({});
}

bool WaylandToplevels::givesPlaces() const {
#ifdef HARBEX_HAVE_PLASMA_WINDOWS
    // Once KDE's list is bound in `connect`, neither value changes, so this can be read from
    // another thread without a lock.
    return connection->plasma && connection->plasmaVersion >= 6;
#else
    return false;
#endif
}

// The window is looked up by id when the job runs, so one that has closed meanwhile is passed
// over. The wlroots request also needs a seat, and without one nothing is sent.
void WaylandToplevels::activate(std::uint32_t toplevel) {
    post([toplevel](Connection& c) {
        auto* handle = c.handle(toplevel);
        if (handle && handle->proxy && c.seat)
            zwlr_foreign_toplevel_handle_v1_activate(handle->proxy, c.seat);
#ifdef HARBEX_HAVE_PLASMA_WINDOWS
        // Made active, which also brings a minimised window back.
        if (handle && handle->window)
            org_kde_plasma_window_set_state(handle->window, ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE,
                                            ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE);
#endif
    });
}

// Only asks: `state.minimized` changes when the compositor reports the new state, and with it the
// next list.
void WaylandToplevels::minimize(std::uint32_t toplevel) {
    post([toplevel](Connection& c) {
        auto* handle = c.handle(toplevel);
        if (handle && handle->proxy)
            zwlr_foreign_toplevel_handle_v1_set_minimized(handle->proxy);
#ifdef HARBEX_HAVE_PLASMA_WINDOWS
        if (handle && handle->window)
            org_kde_plasma_window_set_state(handle->window, ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_MINIMIZED,
                                            ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_MINIMIZED);
#endif
    });
}

void WaylandToplevels::unminimize(std::uint32_t toplevel) {
    post([toplevel](Connection& c) {
        auto* handle = c.handle(toplevel);
        if (handle && handle->proxy)
            zwlr_foreign_toplevel_handle_v1_unset_minimized(handle->proxy);
#ifdef HARBEX_HAVE_PLASMA_WINDOWS
        if (handle && handle->window)
            org_kde_plasma_window_set_state(handle->window, ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_MINIMIZED, 0);
#endif
    });
}

// Only asks the window to close, which its program may refuse or delay. The Handle stays until the
// compositor reports the window gone, in `handleClosed` or `plasmaUnmapped`.
void WaylandToplevels::close(std::uint32_t toplevel) {
    post([toplevel](Connection& c) {
        auto* handle = c.handle(toplevel);
        if (handle && handle->proxy)
            zwlr_foreign_toplevel_handle_v1_close(handle->proxy);
#ifdef HARBEX_HAVE_PLASMA_WINDOWS
        if (handle && handle->window)
            org_kde_plasma_window_close(handle->window);
#endif
    });
}

#endif

} // namespace harbex
