/*
 * Carries URLs from one process to a running instance over a local socket, and uses file locks to
 * tell whether an instance already runs. The listener's own thread polls the sockets, collects one
 * newline-ended request per connection and posts it to the main queue, where the handler applies
 * it and the answer "ok" or "failed: ..." is written back. The sender connects, writes its line
 * and waits for that answer. Both sides derive the same socket path from the environment unless
 * one is given, in a folder checked to be private to the user. The locks are held by descriptors
 * left open for the life of the process.
 */
#include "Platform/URLEventChannel.h"

#include "Foundation/FileSystem.h"
#include "Foundation/Log.h"
#include "Foundation/MainQueue.h"
#include "Platform/URLComponents.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <utility>

namespace harbex {

namespace {

const Log& urlEventLog() {
    static const Log channelLog = Log::make("URLEvents");
    return channelLog;
}

// Reads errno, so it must be called before any cleanup such as close, which may overwrite it.
std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno) + "."; }

// The path must fit in sun_path together with its ending NUL, hence ">=": with Linux's 108 bytes,
// 107 characters fit and 108 do not.
Expected<sockaddr_un> socketAddress(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return makeError("The socket path “" + path + "” is too long for a local socket.");
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// Splits the seconds into whole and fractional parts: 2.5 becomes 2 s and 500000 µs. The limit
// holds for each blocking call, not for the whole exchange.
void setTimeouts(int descriptor, double seconds) {
    timeval timeout{};
    timeout.tv_sec = static_cast<time_t>(seconds);
    timeout.tv_usec = static_cast<suseconds_t>((seconds - std::floor(seconds)) * 1e6);
    ::setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(descriptor, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

// A stream socket may take only part of the bytes, so the rest is sent in further rounds.
// MSG_NOSIGNAL turns a peer that hung up into a false return; without it SIGPIPE would end the
// process.
bool writeAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::send(descriptor, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Whether something answers on the socket at `path` (a live listener).
bool answers(const sockaddr_un& address) {
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return false;
    // Connects and hangs up without sending a byte; the listener sees an empty request and drops
    // it without calling the handler.
    const bool connected = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    return connected;
}

// A folder that only we can enter: made 0700 when missing, refused when it is
// a link, someone else's or not a folder, and closed to others when it is ours.
Status privateFolder(const std::string& path) {
    // mkdir makes a single level, so the parent must exist. A folder already there is no error
    // yet: the checks below decide whether it may be used.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return makeError(systemError("The folder “" + path + "” can’t be made"));
    struct stat info {};
    // lstat looks at the link itself where stat would follow it, so a link to a folder fails the
    // S_ISDIR test.
    if (::lstat(path.c_str(), &info) != 0)
        return makeError(systemError("The folder “" + path + "” can’t be read"));
    if (!S_ISDIR(info.st_mode))
        return makeError("“" + path + "” is not a folder.");
    if (info.st_uid != ::getuid())
        return makeError("The folder “" + path + "” belongs to another user.");
    // 077 covers the group's and others' bits: 0755 leaves 055 and is changed to 0700, while 0700
    // leaves 0 and is not touched.
    if ((info.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0)
        return makeError(systemError("The folder “" + path + "” can’t be closed to other users"));
    return {};
}

} // namespace

// Gives back a listener whose thread is already running, or an error after undoing what was set up
// so far.
Expected<std::unique_ptr<URLEventListener>> URLEventListener::listen(Options options, Handler handler) {
    auto address = socketAddress(options.socketPath);
    if (!address)
        return address.error();

    // A socket file outlives a process that crashed, and bind fails on an existing path. A file
    // that nobody answers on is therefore removed, while a live listener or a file of another kind
    // is left alone.
    struct stat existing {};
    if (::lstat(options.socketPath.c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode))
            return makeError("“" + options.socketPath + "” exists and is not a socket.");
        if (answers(*address))
            return makeError("Another instance already listens on “" + options.socketPath + "”.");
        ::unlink(options.socketPath.c_str());
    }

    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return makeError(systemError("A local socket can’t be made"));
    // Closed to others before it listens; the peer check stands behind it all the same.
    const bool bound = ::bind(descriptor, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0;
    if (!bound || ::chmod(options.socketPath.c_str(), 0600) != 0 || ::listen(descriptor, 16) != 0) {
        // The message is built first, while errno still belongs to the call that failed.
        auto error = makeError(systemError("The socket “" + options.socketPath + "” can’t listen"));
        ::close(descriptor);
        // Without a successful bind the path is not ours, and removing it could take away another
        // process's socket.
        if (bound)
            ::unlink(options.socketPath.c_str());
        return error;
    }
    // Lets the destructor interrupt a poll that may have no timeout.
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        auto error = makeError(systemError("The socket listener can’t start"));
        ::close(descriptor);
        ::unlink(options.socketPath.c_str());
        return error;
    }
    return std::unique_ptr<URLEventListener>(
        new URLEventListener(std::move(options), std::move(handler), descriptor, wake));
}

URLEventListener::URLEventListener(Options options, Handler handler, int socket, int wake)
    : options(std::move(options)), handler(std::move(handler)), listening(socket), wakeDescriptor(wake) {
    // Started in the body, after the members are initialised, because run() uses them at once.
    thread = std::thread([this] { run(); });
}

// Wakes the thread, waits for it, and only then closes the descriptors: closed earlier, their
// numbers could be reused while the thread still polls them. Requests already posted to the main
// queue do not need the listener, as each task has its own copy of the handler and its own
// connection.
URLEventListener::~URLEventListener() {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto ignored = ::write(wakeDescriptor, &one, sizeof one);
    if (thread.joinable())
        thread.join();
    ::close(listening);
    ::close(wakeDescriptor);
    ::unlink(options.socketPath.c_str());
}

// A client whose request is still arriving. The deadline is set once at accept, so sending byte by
// byte does not extend it. The descriptor becomes -1 when finish() hands it to the reply, and then
// run() must not close it.
struct URLEventListener::Connection {
    int descriptor = -1;
    std::chrono::steady_clock::time_point deadline;
    std::string request;
};

// The thread's loop: drop the late connections, work out how long poll may sleep, wait, then serve
// what is ready. The connection list is local to this function and touched by this thread alone,
// so it needs no lock.
void URLEventListener::run() {
    using Clock = std::chrono::steady_clock;
    std::vector<Connection> connections;
    std::vector<pollfd> watched;
    while (true) {
        // Connections past their deadline are closed unanswered.
        const auto now = Clock::now();
        std::erase_if(connections, [&](Connection& connection) {
            if (connection.deadline > now)
                return false;
            ++timedOut;
            urlEventLog().error("Closed a URL connection whose request did not arrive within " +
                                std::to_string(options.readTimeoutSeconds) + " s.");
            ::close(connection.descriptor);
            return true;
        });
        // -1 lets poll wait without limit when there is no connection; otherwise the nearest
        // deadline sets the time.
        int timeout = -1;
        for (const auto& connection : connections) {
            // Rounded up: with 0.4 ms left, rounding down would give 0 and the loop would spin
            // until the deadline passed.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(connection.deadline - now).count();
            timeout = timeout < 0 ? int(left) : std::min(timeout, int(left));
        }

        // Slot 0 is the wake descriptor, slot 1 the listening socket, and connection i sits in
        // slot i + 2. poll skips a negative descriptor and reports no events for it, so the -1
        // keeps these positions fixed at the limit.
        watched.clear();
        watched.push_back({wakeDescriptor, POLLIN, 0});
        // At the limit the listen queue holds the rest until a connection is done.
        watched.push_back({connections.size() < options.maximumConnections ? listening : -1, POLLIN, 0});
        for (const auto& connection : connections)
            watched.push_back({connection.descriptor, POLLIN, 0});
        if (::poll(watched.data(), watched.size(), timeout) < 0) {
            if (errno == EINTR)
                continue;
            urlEventLog().error(systemError("The URL socket stopped listening"));
            break;
        }
        // Checked before anything else, so that a stopping listener takes no further request.
        if (watched[0].revents != 0)
            break;
        // Connections first, by index, before new ones change the list.
        for (std::size_t index = connections.size(); index-- > 0;) {
            if (watched[index + 2].revents == 0)
                continue;
            // True means the connection is finished, with its request handed over or dropped;
            // false leaves it in the list to wait for more.
            if (read(connections[index])) {
                if (connections[index].descriptor >= 0)
                    ::close(connections[index].descriptor);
                connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(index));
            }
        }
        if ((watched[1].revents & POLLIN) != 0)
            accept(connections);
    }
    for (const auto& connection : connections)
        ::close(connection.descriptor);
}

// Takes one waiting connection per round; if more are queued, the next poll reports the socket
// again. The new descriptor is non-blocking, since read() drains it until EAGAIN and a blocking
// recv would hold up the other clients.
void URLEventListener::accept(std::vector<Connection>& connections) {
    const int descriptor = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (descriptor < 0)
        return;
    ucred peer{};
    socklen_t length = sizeof peer;
    // The kernel supplies the peer's user id, so the client can't state it itself. A lookup that
    // fails counts as a refusal.
    if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof peer ||
        peer.uid != options.allowedUser) {
        ++refused;
        urlEventLog().error("Refused a URL from process " + std::to_string(peer.pid) + " of user " +
                            std::to_string(peer.uid) + ": only our own user may send one.");
        ::close(descriptor);
        return;
    }
    const auto allowed = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(options.readTimeoutSeconds));
    connections.push_back({descriptor, std::chrono::steady_clock::now() + allowed, {}});
}

bool URLEventListener::read(Connection& connection) {
    char buffer[4096];
    // Stops once a newline is in or the size has passed the limit, so at most one buffer beyond
    // maximumBytes is held in memory. Exactly maximumBytes without a newline still reads on,
    // because the newline may come next.
    while (connection.request.find('\n') == std::string::npos && connection.request.size() <= options.maximumBytes) {
        const ssize_t received = ::recv(connection.descriptor, buffer, sizeof buffer, 0);
        if (received < 0 && errno == EINTR)
            continue;
        if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return false; // more to come, within the deadline
        if (received <= 0)
            break; // the end of the stream ends the request too
        connection.request.append(buffer, static_cast<std::size_t>(received));
    }
    finish(connection);
    return true;
}

// Runs on the listener thread. On the early returns the descriptor stays with the connection, and
// run() closes it without an answer, which the sender reports as a refusal.
void URLEventListener::finish(Connection& connection) {
    std::string& request = connection.request;
    // The newline and whatever follows it are dropped, so a connection carries one request.
    if (auto end = request.find('\n'); end != std::string::npos)
        request.resize(end);
    if (request.empty())
        return; // a probe of whether we listen, or a client that gave up
    if (request.size() > options.maximumBytes) {
        ++refused;
        urlEventLog().error("Refused a URL request of " + std::to_string(request.size()) + " bytes or more.");
        return;
    }
    // The connection goes with the request: it is answered once the handler
    // has applied it, and closed with the task even if the task never runs.
    struct Reply {
        int descriptor;
        ~Reply() { ::close(descriptor); }
    };
    // The exchange leaves -1 behind, so run() does not close a descriptor the reply now owns. The
    // shared pointer keeps it open until the last copy of the task is gone.
    auto reply = std::make_shared<Reply>(std::exchange(connection.descriptor, -1));
    // The handler is copied into the task because the listener may be destroyed before the main
    // queue gets to it.
    MainQueue::shared().post([handler = handler, url = std::move(request), reply]() mutable {
        const Status applied = handler(std::move(url));
        std::string answer = "ok\n";
        if (!applied) {
            std::string message = applied.error().message;
            // The sender reads up to a newline, so one inside the message would look like the end
            // of the answer.
            std::replace(message.begin(), message.end(), '\n', ' ');
            answer = "failed: " + message + "\n";
        }
        writeAll(reply->descriptor, answer);
    });
}

// Makes a folder-name part out of the display, X11 before Wayland: ":0.0" loses ".0", becomes "_0"
// and ends as "0"; "host.lan:1.0" gives "host.lan_1", as the dot is sought after the colon;
// "wayland-0" stays as it is. Both empty give an empty name.
std::string URLEventChannel::sessionName(std::string_view x11Display, std::string_view waylandDisplay) {
    std::string_view display = x11Display;
    if (!display.empty()) {
        // ":0" and ":0.0" are one display: the screen number does not matter.
        if (const auto colon = display.rfind(':'); colon != std::string_view::npos) {
            if (const auto dot = display.find('.', colon); dot != std::string_view::npos)
                display = display.substr(0, dot);
        }
    } else {
        display = waylandDisplay;
    }
    std::string name;
    for (const char c : display) {
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
        // "/" turns into "_" too, so the result remains a single path component.
        name += plain ? c : '_';
    }
    // The leading colon of ":0" says nothing.
    while (!name.empty() && name.front() == '_')
        name.erase(name.begin());
    return name;
}

// Finds the folder for the socket and the lock, making it when needed. Listener and sender must
// see the same environment to meet here. For user 1000 on display ":0.0" without a runtime folder
// it is "/tmp/harbex-1000-0".
Expected<std::string> URLEventChannel::runtimeFolder() {
    std::string base;
    // A relative or empty value is ignored, since it would name a different folder in each working
    // directory.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
        base = runtime;
        if (auto checked = privateFolder(base); !checked)
            return checked.error();
        base += "/harbex";
    } else {
        base = "/tmp/harbex-" + std::to_string(::getuid());
        // Without a runtime folder every session of the user would share this
        // one: each display keeps its own, so a request reaches the dock of
        // the session it was made in.
        const char* x11 = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if (const std::string session = sessionName(x11 ? x11 : "", wayland ? wayland : ""); !session.empty())
            base += "-" + session;
    }
    // Matters most under /tmp, where another user could have made the folder first; the ownership
    // check then refuses it.
    if (auto checked = privateFolder(base); !checked)
        return checked.error();
    return base;
}

Expected<std::string> URLEventChannel::socketPath() {
    auto folder = runtimeFolder();
    if (!folder)
        return folder.error();
    return *folder + "/url-events.sock";
}

namespace {

// A given path is used as it is, without the folder checks; without one, looking up the default
// also creates its folder.
std::optional<std::string> targetSocket(const std::optional<std::string>& path, Status& failure) {
    if (path)
        return *path;
    auto found = URLEventChannel::socketPath();
    if (!found) {
        failure = found.error();
        return std::nullopt;
    }
    return *found;
}

// One request; `reached` tells whether a copy listened, whatever it answered.
Status sendOnce(const std::string& url, const std::optional<std::string>& path, bool& reached) {
    reached = false;
    Status failure;
    const auto target = targetSocket(path, failure);
    if (!target)
        return failure;
    auto address = socketAddress(*target);
    if (!address)
        return address.error();
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return makeError(systemError("A local socket can’t be made"));
    // Set before connect, since on Linux the send timeout also limits a connect that waits on a
    // full listen queue.
    setTimeouts(descriptor, 5);
    if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
        auto error = makeError(systemError("Harbex isn’t listening on “" + *target + "”"));
        ::close(descriptor);
        return error;
    }
    // From here on the request may be applied even if this function reports an error, for example
    // when the handler takes longer than the 5 seconds we wait for its answer.
    reached = true;
    const bool sent = writeAll(descriptor, url + "\n");
    ::shutdown(descriptor, SHUT_WR);
    std::string answer;
    bool timedOut = false;
    char buffer[512];
    constexpr std::size_t longestAnswer = 4096;
    // An answer can arrive in pieces, so reading goes on to the newline, the end of the stream, an
    // error or the length limit. If the request could not be sent whole, no answer is awaited.
    while (sent && answer.size() < longestAnswer && !answer.ends_with('\n')) {
        const ssize_t received = ::recv(descriptor, buffer, sizeof buffer, 0);
        if (received < 0 && errno == EINTR)
            continue;
        timedOut = received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        if (received <= 0)
            break;
        answer.append(buffer, static_cast<std::size_t>(received));
    }
    ::close(descriptor);
    if (answer == "ok\n")
        return {};
    constexpr std::string_view failed = "failed: ";
    // Takes the message out between the 8 characters of "failed: " and the newline: "failed: no\n"
    // has 11 characters, and 11 - 8 - 1 leaves the 2 of "no".
    if (answer.starts_with(failed) && answer.ends_with('\n'))
        return makeError(answer.substr(failed.size(), answer.size() - failed.size() - 1));
    if (timedOut)
        return makeError("Harbex didn’t answer in time.");
    return makeError("Harbex refused the request.");
}

} // namespace

Status URLEventChannel::send(const std::string& url, const std::optional<std::string>& path) {
    bool reached = false;
    return sendOnce(url, path, reached);
}

// Tries at least once, even with a wait of zero, then every 100 ms while no listener can be
// reached. The deadline is checked between attempts, so the call can last longer than waitSeconds.
Status URLEventChannel::sendWhenListening(const std::string& url, double waitSeconds,
                                          const std::optional<std::string>& socketPath) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(waitSeconds);
    while (true) {
        bool reached = false;
        auto sent = sendOnce(url, socketPath, reached);
        // Asked again, a copy that answered would apply the request twice.
        if (sent || reached || std::chrono::steady_clock::now() >= deadline)
            return sent;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

bool URLEventChannel::isListening(const std::optional<std::string>& path) {
    Status failure;
    const auto target = targetSocket(path, failure);
    if (!target)
        return false;
    const auto address = socketAddress(*target);
    return address && answers(*address);
}

// False only when another holder has the lock; if the folder or the file can't be used, the answer
// is true, so that such a fault does not keep the program from starting. Call it once per process:
// flock belongs to the open file, so a second call would open another one and find the first in
// its way.
bool URLEventChannel::claimInstance() {
    auto folder = runtimeFolder();
    if (!folder) {
        urlEventLog().error("Can't tell whether Harbex runs already: " + folder.error().message);
        return true;
    }
    // Never closed: the lock ends with the process. The descriptor is closed
    // on exec, so no child (the Dock's restore watcher) keeps it after a crash.
    const std::string path = *folder + "/instance.lock";
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        urlEventLog().error(systemError("Can't tell whether Harbex runs already: “" + path + "” can’t be opened"));
        return true;
    }
    while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        // Kept in a variable because logging and close may change errno before the return.
        const bool held = errno == EWOULDBLOCK;
        if (!held)
            urlEventLog().error(systemError("Can't tell whether Harbex runs already: “" + path + "” can’t be locked"));
        ::close(descriptor);
        return !held;
    }
    return true;
}

// The same preference as sessionName, X11 before Wayland, but the text is left as the environment
// gives it.
std::string URLEventChannel::currentDisplay() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return x11 && *x11 ? x11 : (wayland ? wayland : "");
}

// Like claimInstance, but tied to the support folder, so it also notices an instance in another
// session that uses the same home. When the lock is taken by someone else, the result tells where
// that owner listens and on which display; errors return the same default claim as a lock we
// obtained.
URLEventChannel::HomeClaim URLEventChannel::claimHome(const std::string& supportFolder, const std::string& socketPath) {
    (void)FileSystem::createDirectories(FileSystem::deletingLastPathComponent(supportFolder));
    // Makes only the last level, which is why the parents are created just before.
    if (auto made = privateFolder(supportFolder); !made) {
        urlEventLog().error("Can't tell whether Harbex runs for this home folder: " + made.error().message);
        return {};
    }
    // Never closed, as the session's lock: it ends with the process.
    const std::string path = supportFolder + "/instance.lock";
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        urlEventLog().error(
            systemError("Can't tell whether Harbex runs for this home folder: “" + path + "” can’t be opened"));
        return {};
    }
    int locked = 0;
    while ((locked = ::flock(descriptor, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked == 0) {
        // Only the holder writes the record, so a reader sees the owner's.
        const std::string record = socketPath + "\n" + currentDisplay() + "\n";
        // Truncated first, or a shorter record would leave the tail of an older, longer one behind
        // it.
        if (::ftruncate(descriptor, 0) != 0 || ::pwrite(descriptor, record.data(), record.size(), 0) < 0)
            urlEventLog().error(systemError("The owner of this home folder can’t be recorded in “" + path + "”"));
        return {};
    }
    const bool held = errno == EWOULDBLOCK;
    if (!held) {
        urlEventLog().error(
            systemError("Can't tell whether Harbex runs for this home folder: “" + path + "” can’t be locked"));
        ::close(descriptor);
        return {};
    }
    // The lock is advisory, so the file can be read while the owner holds it.
    HomeClaim claim{.owned = false};
    char buffer[4096];
    const ssize_t length = ::pread(descriptor, buffer, sizeof buffer, 0);
    ::close(descriptor);
    std::string_view record(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
    // Cuts the next line off the front of the record: "/run/a.sock\n:0\n" gives "/run/a.sock",
    // then ":0". With nothing left, or after a failed read, it gives an empty string.
    auto line = [&record] {
        const auto end = record.find('\n');
        std::string text(record.substr(0, end));
        record = end == std::string_view::npos ? std::string_view() : record.substr(end + 1);
        return text;
    };
    claim.owner.socketPath = line();
    claim.owner.display = line();
    return claim;
}

std::string AddToDockRequest::url(const std::vector<std::string>& paths) {
    URLComponents components;
    components.scheme = "harbex";
    components.host = "add";
    for (const auto& path : paths)
        components.queryItems.push_back({"path", path});
    return components.string();
}

Status AddToDockRequest::send(const std::vector<std::string>& paths, const std::optional<std::string>& socketPath) {
    return URLEventChannel::send(url(paths), socketPath);
}

} // namespace harbex
