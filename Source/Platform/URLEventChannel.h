#pragma once

#include "Foundation/Expected.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace harbex {

// How URLs of the application's scheme ("harbex://add?path=…") reach the
// running application from other processes of the same user: the file-manager
// extension, a link opened elsewhere. On the Mac this is the URL Apple event;
// here it is a Unix-domain socket in the user's runtime folder.
//
// The folder is made 0700 and must belong to us; the socket is 0600; and every
// connection's peer credentials (SO_PEERCRED) must name our own user, or it is
// closed unread. A request is one URL of at most `maximumBytes`, ended by a
// line feed or the end of the stream. The answer waits for the handler on the
// main queue: "ok" once the request is applied (and saved), or "failed: " and
// the handler's message, so the sender can tell the user what went wrong.
//
// Connections are served side by side, each with a deadline for its whole
// request, so a client that stalls or trickles bytes never holds up the next
// one (the sender gives up after a few seconds).
class URLEventListener {
public:
    // On the main queue, one call per URL received; its result is the answer.
    using Handler = std::function<Status(std::string url)>;

    struct Options {
        std::string socketPath;
        uid_t allowedUser = ::getuid();
        std::size_t maximumBytes = 64 * 1024;
        // Real time for a whole request, from its connection to its line feed.
        double readTimeoutSeconds = 2;
        // Connections read at once; more wait in the listen queue.
        std::size_t maximumConnections = 32;
    };

    // Binds the socket (a stale socket left by a crash is replaced; a live one
    // means another instance listens, which is an error) and starts listening
    // on a thread of its own.
    static Expected<std::unique_ptr<URLEventListener>> listen(Options options, Handler handler);
    // Stops listening and removes the socket.
    ~URLEventListener();
    URLEventListener(const URLEventListener&) = delete;
    URLEventListener& operator=(const URLEventListener&) = delete;

    const std::string& path() const { return options.socketPath; }
    // Connections closed unread because they came from another user, or were too long.
    int refusedCount() const { return refused.load(); }
    // Connections closed because their request did not come in time.
    int timedOutCount() const { return timedOut.load(); }

private:
    struct Connection;

    URLEventListener(Options options, Handler handler, int socket, int wake);
    void run();
    void accept(std::vector<Connection>& connections);
    // Reads what has arrived; true once the connection is done with.
    bool read(Connection& connection);
    void finish(Connection& connection);

    Options options;
    Handler handler;
    int listening = -1;
    int wakeDescriptor = -1;
    std::atomic<int> refused{0};
    std::atomic<int> timedOut{0};
    std::thread thread;
};

namespace URLEventChannel {

// The user's runtime folder for the application: "harbex" in
// $XDG_RUNTIME_DIR, else "/tmp/harbex-<uid>-<session>" (the session from
// $DISPLAY or $WAYLAND_DISPLAY; just "/tmp/harbex-<uid>" without either); made
// 0700 when missing. Fails when it is not a real folder that belongs to us.
Expected<std::string> runtimeFolder();
// The display's name as a file name: ":0.0" and ":0" give "0",
// "localhost:10.0" gives "localhost_10"; the X display wins over Wayland's;
// empty without either.
std::string sessionName(std::string_view x11Display, std::string_view waylandDisplay);
// "url-events.sock" in the runtime folder.
Expected<std::string> socketPath();

// Hands one URL to the running application and waits (at most a few seconds)
// for its answer. Fails when nothing listens, when the request was refused or
// not answered in time, and with the application's own message when it could
// not apply the request.
Status send(const std::string& url, const std::optional<std::string>& socketPath = std::nullopt);
// The same, for a copy that may still be starting: tries again until it
// listens or `waitSeconds` of real time have passed. A copy that listens and
// answers is never asked twice.
Status sendWhenListening(const std::string& url, double waitSeconds,
                         const std::optional<std::string>& socketPath = std::nullopt);
// Whether a copy of the application listens on the socket.
bool isListening(const std::optional<std::string>& socketPath = std::nullopt);

// One copy of the application per session: true when this process now holds
// the session's instance lock ("instance.lock" in the runtime folder, held
// until the process ends, however it ends), false when a running copy holds
// it. When the runtime folder can't be used the start goes on (true).
bool claimInstance();

// What a copy that owns a home folder's data says of itself, for a copy that
// finds the home taken: where it listens and on which display it runs.
struct HomeOwner {
    std::string socketPath; // empty when unknown
    std::string display;    // $DISPLAY, else $WAYLAND_DISPLAY; empty when unknown
};
struct HomeClaim {
    bool owned = true;
    HomeOwner owner; // the other copy's, when not owned
};
// One owner per home folder, whatever the session: the settings and the dock
// are the home's, and two copies writing them lose each other's edits. The
// lock is "instance.lock" in `supportFolder`, held until the process ends;
// the owner writes its record (`socketPath` and its display) into it. When the
// folder can't be used the start goes on (owned).
HomeClaim claimHome(const std::string& supportFolder, const std::string& socketPath);
// $DISPLAY, else $WAYLAND_DISPLAY; empty without either.
std::string currentDisplay();

} // namespace URLEventChannel

// The contract with the file-manager extension: "harbex://add" with one query
// item "path" per item, its value the item's absolute path.
namespace AddToDockRequest {

std::string url(const std::vector<std::string>& paths);
// What the extension calls with the selected items.
Status send(const std::vector<std::string>& paths, const std::optional<std::string>& socketPath = std::nullopt);

} // namespace AddToDockRequest

} // namespace harbex
