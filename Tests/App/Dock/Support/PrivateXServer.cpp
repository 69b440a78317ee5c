/*
 * Runs a private Xvfb for the test program and, on request, openbox on it, both as child processes
 * whose ids live in one shared object. Starting the server learns the display number through a
 * pipe and exports DISPLAY, which later children and X clients inherit, so it has to succeed
 * before the window manager can start. Stopping ends the manager first, then the server it is
 * connected to. Without XCB at build time both starts just answer false.
 */
#include "PrivateXServer.h"

#include "Support/WaitUntil.h"

#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifdef HARBEX_HAVE_XCB
#include <xcb/xcb.h>
#endif

extern char** environ;

namespace harbex::testing {

namespace {

// Searches three fixed folders in order, not PATH; the first executable match wins.
std::optional<std::string> found(const char* program) {
    for (const char* folder : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        const std::string path = std::string(folder) + "/" + program;
        if (::access(path.c_str(), X_OK) == 0)
            return path;
    }
    return std::nullopt;
}

// Takes the arguments by value because argv points into these strings, which must stay alive until
// posix_spawn returns. Output goes to /dev/null, while other open descriptors, such as the ready
// pipe, are inherited. Answers -1 on failure.
pid_t spawn(const std::string& program, std::vector<std::string> arguments) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

// The guard matters: kill with 0 or -1 would signal a whole group of processes. Resetting the id
// makes a second call do nothing.
void end(pid_t& pid) {
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

} // namespace

PrivateXServer& PrivateXServer::shared() {
    static PrivateXServer server;
    return server;
}

bool PrivateXServer::start() {
#ifndef HARBEX_HAVE_XCB
    return false;
#else
    const auto xvfb = found("Xvfb");
    if (!xvfb)
        return false;
    // The server picks a free display itself and writes its number once it takes
    // connections: test programs running side by side never share one.
    int ready[2];
    if (::pipe(ready) != 0)
        return false;
    server = spawn(*xvfb, {"-displayfd", std::to_string(ready[1]), "-screen", "0", "1440x900x24", "-nolisten", "tcp"});
    ::close(ready[1]);
    std::string number;
    pollfd wait{ready[0], POLLIN, 0};
    // The ten seconds apply to each byte, not the whole wait. A server that exits early closes the
    // pipe, so read returns 0 and the loop ends. "42" and a newline give display ":42".
    while (server > 0 && ::poll(&wait, 1, 10000) > 0) {
        char c = 0;
        if (::read(ready[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    ::close(ready[0]);
    if (server <= 0 || number.empty()) {
        end(server);
        return false;
    }
    display = ":" + number;
    ::setenv("DISPLAY", display.c_str(), 1);
    return true;
#endif
}

void PrivateXServer::stop() {
    stopWindowManager();
    end(server);
}

bool PrivateXServer::startWindowManager() {
#ifndef HARBEX_HAVE_XCB
    return false;
#else
    const auto openbox = found("openbox");
    if (!openbox || server <= 0)
        return false;
    manager = spawn(*openbox, {"--sm-disable"});
    // The manager is up once it has worked out the desktop's work area (the last of its start).
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_intern_atom_reply_t* name = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 13, "_NET_WORKAREA"), nullptr);
    const xcb_atom_t atom = name ? name->atom : 0;
    free(name);
    const bool up = waitUntil([&] {
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(c, xcb_get_property(c, 0, root, atom, XCB_ATOM_CARDINAL, 0, 4), nullptr);
        // Four 32-bit values, x, y, width and height, make 16 bytes.
        const bool worked = reply && xcb_get_property_value_length(reply) >= 16;
        free(reply);
        return worked;
    });
    xcb_disconnect(c);
    if (!up)
        end(manager);
    return up;
#endif
}

void PrivateXServer::stopWindowManager() { end(manager); }

} // namespace harbex::testing
