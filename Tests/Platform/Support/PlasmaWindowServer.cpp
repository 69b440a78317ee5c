/*
 * Serves a list of windows to Wayland clients from a thread of its own. The public methods that
 * change windows do not touch the list themselves: they queue a job and write to an eventfd, and
 * the server's thread wakes, runs the jobs in order and sends the resulting events. A change may
 * therefore still be pending when its method returns, and a test has to wait for the client to see
 * it. In the other direction, client requests are handled on the server's thread and recorded
 * under the mutex for the test to read. The destructor joins the thread before it takes anything
 * down.
 */
#include "Platform/Support/PlasmaWindowServer.h"

#include "plasma-window-management-server-protocol.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <wayland-server.h>

namespace harbex::testing {

// The mutex guards jobs and requests, and stopping is atomic, because both threads use them while
// the server runs. The setup fields are written before the thread starts.
struct PlasmaWindowServer::State {
    std::uint32_t version = 16;
    wl_display* display = nullptr;
    wl_global* global = nullptr;
    wl_event_source* wakeSource = nullptr;
    // Negative until opened, which tells the destructor there is nothing to close.
    int wake = -1;
    std::string folder, socket;
    std::thread thread;
    std::atomic<bool> stopping{false};

    mutable std::mutex mutex;
    std::vector<std::function<void()>> jobs;
    std::vector<Request> requests;

    // On the server's thread alone.
    struct Mapped {
        Window window;
        std::uint32_t internalId = 0;
    };
    std::vector<Mapped> windows; // bottom to top
    // Counts up with each map, so a uuid mapped a second time gets a new id.
    std::uint32_t nextInternalId = 1;
    std::vector<wl_resource*> managers;
    // Several clients, or one client asking twice, can hold resources for the same window, hence a
    // multimap.
    std::multimap<std::string, wl_resource*> windowResources; // by uuid

    // The pointer goes into the vector and is good until windows next changes, so callers use it
    // at once.
    Mapped* find(const std::string& uuid) {
        for (Mapped& mapped : windows)
            if (mapped.window.uuid == uuid)
                return &mapped;
        return nullptr;
    }
    Mapped* findById(std::uint32_t id) {
        for (Mapped& mapped : windows)
            if (mapped.internalId == id)
                return &mapped;
        return nullptr;
    }
    template <typename Send>
    void toWindows(const std::string& uuid, Send&& send) {
        // The send callback must not add or remove entries for this uuid, as the loop is still
        // walking over them.
        auto [from, to] = windowResources.equal_range(uuid);
        for (auto it = from; it != to; ++it)
            send(it->second);
    }
    // A client bound at version 12 or later gets both forms, one at 11 just the ids, and an older
    // one nothing. An event newer than the bound version would be unknown to the client.
    void sendStacking(wl_resource* manager) {
        const std::uint32_t version = wl_resource_get_version(manager);
        if (version >= 12) {
            std::string uuids;
            // Bottom to top with semicolons between: windows a and b give "a;b", and no windows
            // give an empty text.
            for (const Mapped& mapped : windows)
                uuids += (uuids.empty() ? "" : ";") + mapped.window.uuid;
            org_kde_plasma_window_management_send_stacking_order_uuid_changed(manager, uuids.c_str());
        }
        if (version >= 11) {
            wl_array ids;
            wl_array_init(&ids);
            // wl_array_add grows the array and returns the place of the new element, which is
            // filled right there.
            for (const Mapped& mapped : windows)
                *static_cast<std::uint32_t*>(wl_array_add(&ids, sizeof(std::uint32_t))) = mapped.internalId;
            org_kde_plasma_window_management_send_stacking_order_changed(manager, &ids);
            wl_array_release(&ids);
        }
    }
    // Before version 13 a client learns just the internal id and has to ask for the window by
    // that.
    void announce(wl_resource* manager, const Mapped& mapped) {
        if (wl_resource_get_version(manager) >= 13)
            org_kde_plasma_window_management_send_window_with_uuid(manager, mapped.internalId,
                                                                   mapped.window.uuid.c_str());
        else
            org_kde_plasma_window_management_send_window(manager, mapped.internalId);
    }
    // Called on the server's thread while the test may be reading the list through requests().
    void record(Request request) {
        std::lock_guard lock(mutex);
        requests.push_back(std::move(request));
    }
};

namespace {

using Server = PlasmaWindowServer::State;

// For manager resources. A window's user data is a WindowData, so windows must go through dataOf
// instead.
Server* serverOf(wl_resource* resource) { return static_cast<Server*>(wl_resource_get_user_data(resource)); }

// The window resources keep their uuid and the server beside it.
struct WindowData {
    // Not owned. It stays valid because the destructor destroys the clients, and their resources
    // with them, before the state is freed.
    Server* server;
    std::string uuid;
};

WindowData* dataOf(wl_resource* window) { return static_cast<WindowData*>(wl_resource_get_user_data(window)); }

// The request is recorded and nothing else: the window's state stays as it was and no event goes
// out until the test calls setState.
void windowSetState(wl_client*, wl_resource* resource, uint32_t flags, uint32_t state) {
    dataOf(resource)->server->record({dataOf(resource)->uuid, "set_state", flags, state});
}
// Closing is recorded too; the window stays in the list until the test unmaps it.
void windowClose(wl_client*, wl_resource* resource) {
    dataOf(resource)->server->record({dataOf(resource)->uuid, "close"});
}
// Destroying the resource runs windowGone, which frees its data.
void windowDestroy(wl_client*, wl_resource* resource) { wl_resource_destroy(resource); }
// Stubs for requests that are accepted and ignored, shared by requests with the same arguments. A
// slot cannot stay null, since libwayland aborts when a request arrives for one.
void windowNumber(wl_client*, wl_resource*, uint32_t) {}
void windowGeometry(wl_client*, wl_resource*, wl_resource*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void windowPanel(wl_client*, wl_resource*, wl_resource*) {}
void windowNothing(wl_client*, wl_resource*) {}
// The received descriptor belongs to this side, so it must be closed even though no icon is
// written; otherwise each request would leak one.
void windowIcon(wl_client*, wl_resource*, int32_t fd) { ::close(fd); }
void windowText(wl_client*, wl_resource*, const char*) {}

const struct org_kde_plasma_window_interface windowImplementation {
    .set_state = windowSetState, .set_virtual_desktop = windowNumber, .set_minimized_geometry = windowGeometry,
    .unset_minimized_geometry = windowPanel, .close = windowClose, .request_move = windowNothing,
    .request_resize = windowNothing, .destroy = windowDestroy, .get_icon = windowIcon,
    .request_enter_virtual_desktop = windowText, .request_enter_new_virtual_desktop = windowNothing,
    .request_leave_virtual_desktop = windowText, .request_enter_activity = windowText,
    .request_leave_activity = windowText, .send_to_output = windowPanel,
};

// Runs when a client destroys the window and also when the client disconnects. The uuid may have
// several entries, so the one with this resource is looked for, and the loop ends right after the
// erase because the iterator is then invalid. A window that was given as unmapped has no entry,
// and just its data is freed.
void windowGone(wl_resource* resource) {
    WindowData* data = dataOf(resource);
    auto [from, to] = data->server->windowResources.equal_range(data->uuid);
    for (auto it = from; it != to; ++it)
        if (it->second == resource) {
            data->server->windowResources.erase(it);
            break;
        }
    delete data;
}

// As KWin answers a window asked for: everything known of it, then that this was all.
void giveWindow(wl_client* client, wl_resource* manager, uint32_t id, const Server::Mapped* mapped,
                const std::string& uuid) {
    Server* server = serverOf(manager);
    wl_resource* window =
        wl_resource_create(client, &org_kde_plasma_window_interface, wl_resource_get_version(manager), id);
    // From here the resource owns the WindowData, and windowGone deletes it.
    wl_resource_set_implementation(window, &windowImplementation, new WindowData{server, uuid}, windowGone);
    // The window may have gone between its announcement and the client's request. The client still
    // gets a valid object, told at once that it is unmapped, and it is not entered for later
    // changes.
    if (!mapped) {
        org_kde_plasma_window_send_unmapped(window);
        org_kde_plasma_window_send_initial_state(window);
        return;
    }
    // Jobs run on this same thread, so no change can slip in between entering the window and
    // sending its present values.
    server->windowResources.emplace(uuid, window);
    const PlasmaWindowServer::Window& w = mapped->window;
    org_kde_plasma_window_send_title_changed(window, w.title.c_str());
    org_kde_plasma_window_send_app_id_changed(window, w.appId.c_str());
    org_kde_plasma_window_send_pid_changed(window, w.pid);
    org_kde_plasma_window_send_state_changed(window, w.state);
    if (wl_resource_get_version(window) >= 6)
        org_kde_plasma_window_send_geometry(window, w.x, w.y, std::uint32_t(w.width), std::uint32_t(w.height));
    if (wl_resource_get_version(window) >= 4)
        org_kde_plasma_window_send_initial_state(window);
}

void managerShowDesktop(wl_client*, wl_resource*, uint32_t) {}
void managerGetWindow(wl_client* client, wl_resource* manager, uint32_t id, uint32_t internalId) {
    // An unknown id gives a null window and an empty uuid, which giveWindow answers as unmapped.
    const Server::Mapped* mapped = serverOf(manager)->findById(internalId);
    giveWindow(client, manager, id, mapped, mapped ? mapped->window.uuid : "");
}
void managerGetWindowByUuid(wl_client* client, wl_resource* manager, uint32_t id, const char* uuid) {
    giveWindow(client, manager, id, serverOf(manager)->find(uuid ? uuid : ""), uuid ? uuid : "");
}

const struct org_kde_plasma_window_management_interface managerImplementation {
    .show_desktop = managerShowDesktop, .get_window = managerGetWindow, .get_window_by_uuid = managerGetWindowByUuid,
};

// Without this, later jobs would send to a manager resource that has been freed.
void managerGone(wl_resource* resource) { std::erase(serverOf(resource)->managers, resource); }

void bindManager(wl_client* client, void* data, uint32_t version, uint32_t id) {
    auto* server = static_cast<Server*>(data);
    wl_resource* manager = wl_resource_create(client, &org_kde_plasma_window_management_interface,
                                              int(std::min(version, server->version)), id);
    wl_resource_set_implementation(manager, &managerImplementation, server, managerGone);
    // A client that binds late still learns of the windows already there, bottom to top, and then
    // their order. Later changes reach it through this list.
    server->managers.push_back(manager);
    org_kde_plasma_window_management_send_show_desktop_changed(manager, 0);
    for (const Server::Mapped& mapped : server->windows)
        server->announce(manager, mapped);
    server->sendStacking(manager);
}

int wakeUp(int fd, uint32_t, void* data) {
    std::uint64_t count = 0;
    // Reading an eventfd takes its whole count and sets it back to 0, so three posts may end in
    // one wake. It must come before the swap: a job added after the swap then brings a new wake,
    // while in the other order its wake could be swallowed.
    [[maybe_unused]] const auto read = ::read(fd, &count, sizeof count);
    auto* server = static_cast<Server*>(data);
    std::vector<std::function<void()>> work;
    {
        std::lock_guard lock(server->mutex);
        // Takes the whole queue and lets go of the lock before the jobs run, so the test's thread
        // can go on posting.
        work.swap(server->jobs);
    }
    for (auto& job : work)
        job();
    return 0;
}

} // namespace

// Each failure returns early with no thread started; running() then says false, and the destructor
// clears up what had been made.
PlasmaWindowServer::PlasmaWindowServer(std::uint32_t version) : state(std::make_unique<State>()) {
    State& s = *state;
    s.version = std::min<std::uint32_t>(version, 16);
    // mkdtemp writes the chosen name over the X's, so this has to be an array and not a pointer to
    // a literal.
    char folder[] = "/tmp/harbex-plasma-XXXXXX";
    if (!::mkdtemp(folder))
        return;
    s.folder = folder;
    s.socket = s.folder + "/wayland-plasma";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed and the last byte is left out of the copy, so the path stays
    // terminated.
    std::strncpy(address.sun_path, s.socket.c_str(), sizeof address.sun_path - 1);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    s.display = wl_display_create();
    // On success the display takes over the descriptor and closes it itself; on failure it is
    // still ours to close.
    if (wl_display_add_socket_fd(s.display, fd) != 0) {
        ::close(fd);
        wl_display_destroy(s.display);
        // The destructor goes by this pointer, and must not destroy the display twice.
        s.display = nullptr;
        return;
    }
    s.global =
        wl_global_create(s.display, &org_kde_plasma_window_management_interface, int(s.version), &s, bindManager);
    // Made before the thread starts, so the first post already finds a working wake. Nonblocking
    // keeps the read from ever stalling the loop.
    s.wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    s.wakeSource = wl_event_loop_add_fd(wl_display_get_event_loop(s.display), s.wake, WL_EVENT_READABLE, wakeUp, &s);
    // The reference stays good because the state is on the heap and the destructor joins the
    // thread before freeing it.
    s.thread = std::thread([&s] {
        wl_event_loop* loop = wl_display_get_event_loop(s.display);
        while (!s.stopping) {
            // Waits at most 50 ms, so the stopping flag is noticed even without a wake.
            wl_event_loop_dispatch(loop, 50);
            // Sent events sit in each client's buffer until flushed, including those from jobs
            // just run.
            wl_display_flush_clients(s.display);
        }
    });
}

PlasmaWindowServer::~PlasmaWindowServer() {
    State& s = *state;
    if (s.thread.joinable()) {
        s.stopping = true;
        const std::uint64_t one = 1;
        // Wakes the loop so that the join need not wait out the rest of the 50 ms.
        [[maybe_unused]] const auto written = ::write(s.wake, &one, sizeof one);
        s.thread.join();
    }
    if (s.display) {
        // This runs windowGone and managerGone, which still use the maps in the state. The wake
        // source goes next, before the event loop that dies with the display.
        wl_display_destroy_clients(s.display);
        wl_event_source_remove(s.wakeSource);
        wl_display_destroy(s.display);
    }
    if (s.wake >= 0)
        ::close(s.wake);
    // The socket file goes first, as rmdir removes just an empty folder.
    if (!s.socket.empty())
        ::unlink(s.socket.c_str());
    if (!s.folder.empty())
        ::rmdir(s.folder.c_str());
}

bool PlasmaWindowServer::running() const { return state->thread.joinable(); }

const std::string& PlasmaWindowServer::socket() const { return state->socket; }

namespace {
// The job is queued before the wake is written, so the thread that wakes finds it. Jobs run in the
// order they were posted.
void post(PlasmaWindowServer::State& s, std::function<void()> job) {
    {
        std::lock_guard lock(s.mutex);
        s.jobs.push_back(std::move(job));
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(s.wake, &one, sizeof one);
}
} // namespace

void PlasmaWindowServer::map(const Window& window) {
    State& s = *state;
    // The window is copied into the job, because the caller's object may be gone by the time it
    // runs.
    post(s, [&s, window] {
        s.windows.push_back({window, s.nextInternalId++});
        for (wl_resource* manager : s.managers) {
            s.announce(manager, s.windows.back());
            s.sendStacking(manager);
        }
    });
}

void PlasmaWindowServer::setState(const std::string& uuid, std::uint32_t flags) {
    State& s = *state;
    post(s, [&s, uuid, flags] {
        // The stored flags serve clients that ask later; the event below serves those already
        // holding the window.
        if (State::Mapped* mapped = s.find(uuid))
            mapped->window.state = flags;
        s.toWindows(uuid, [&](wl_resource* window) { org_kde_plasma_window_send_state_changed(window, flags); });
    });
}

void PlasmaWindowServer::setTitle(const std::string& uuid, const std::string& title) {
    State& s = *state;
    post(s, [&s, uuid, title] {
        if (State::Mapped* mapped = s.find(uuid))
            mapped->window.title = title;
        s.toWindows(uuid,
                    [&](wl_resource* window) { org_kde_plasma_window_send_title_changed(window, title.c_str()); });
    });
}

void PlasmaWindowServer::setGeometry(const std::string& uuid, int x, int y, int width, int height) {
    State& s = *state;
    post(s, [&s, uuid, x, y, width, height] {
        if (State::Mapped* mapped = s.find(uuid)) {
            mapped->window.x = x;
            mapped->window.y = y;
            mapped->window.width = width;
            mapped->window.height = height;
        }
        s.toWindows(uuid, [&](wl_resource* window) {
            // Clients bound below version 6 are not told, though the stored place changes all the
            // same.
            if (wl_resource_get_version(window) >= 6)
                org_kde_plasma_window_send_geometry(window, x, y, std::uint32_t(width), std::uint32_t(height));
        });
    });
}

void PlasmaWindowServer::restack(const std::vector<std::string>& uuids) {
    State& s = *state;
    post(s, [&s, uuids] {
        // Built from copies, since find points into the list that is replaced at the end.
        std::vector<State::Mapped> order;
        for (const std::string& uuid : uuids)
            if (State::Mapped* mapped = s.find(uuid))
                order.push_back(*mapped);
        // Windows not named go beneath the named ones, each put at the very bottom in turn. With
        // a, b, c mapped, restacking c alone gives b, a, c.
        for (const State::Mapped& mapped : s.windows)
            if (std::find(uuids.begin(), uuids.end(), mapped.window.uuid) == uuids.end())
                order.insert(order.begin(), mapped);
        s.windows = std::move(order);
        for (wl_resource* manager : s.managers)
            s.sendStacking(manager);
    });
}

void PlasmaWindowServer::unmap(const std::string& uuid) {
    State& s = *state;
    post(s, [&s, uuid] {
        // Removed first, so that the stacking order sent below no longer holds it.
        std::erase_if(s.windows, [&](const State::Mapped& mapped) { return mapped.window.uuid == uuid; });
        std::vector<wl_resource*> resources;
        s.toWindows(uuid, [&](wl_resource* window) { resources.push_back(window); });
        // The client's objects outlive the window: their entries stay until the client destroys
        // them and windowGone runs.
        for (wl_resource* window : resources)
            org_kde_plasma_window_send_unmapped(window);
        for (wl_resource* manager : s.managers)
            s.sendStacking(manager);
    });
}

// Returns a copy made under the lock. Requests pile up over the server's life and are not cleared
// by reading.
std::vector<PlasmaWindowServer::Request> PlasmaWindowServer::requests() const {
    std::lock_guard lock(state->mutex);
    return state->requests;
}

} // namespace harbex::testing
