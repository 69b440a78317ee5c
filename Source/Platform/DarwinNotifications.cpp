/*
 * Carries named notifications between the processes of one user as datagrams on Unix sockets, or
 * inside one process through a handler table alone. Observing stores a handler and, if the socket
 * is not open yet, binds one and starts a thread that waits on it. Posting sends the name to the
 * sockets in the shared folder, this process's own included, so local observers are reached by the
 * same path. The thread checks who sent a datagram and hands its name to the main queue, where the
 * handlers run.
 */
#include "Platform/DarwinNotifications.h"

#include "Foundation/FileSystem.h"
#include "Foundation/Log.h"
#include "Foundation/MainQueue.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace harbex {

namespace {

const Log& log() {
    static const Log busLog = Log::make("DarwinNotifications");
    return busLog;
}

// The limit in bytes for sender and receiver alike. The receive buffer holds one byte more, so a
// longer datagram reads as 513 bytes and is dropped instead of being cut to a name that looks
// valid.
constexpr std::size_t maximumNameLength = 512;

// The handlers of one bus by name, with an id to tell apart those that share a name. The bus owns
// the table; subscriptions and queued deliveries hold weak pointers, so they do nothing once the
// bus is gone. The mutex guards both the entries and the next id.
struct HandlerTable {
    std::mutex mutex;
    std::multimap<std::string, std::pair<std::uint64_t, std::function<void()>>> entries;
    std::uint64_t nextId = 1;

    // `self` must be the shared pointer that owns this very table, since the weak pointer for the
    // later removal is made from it.
    Subscription add(const std::shared_ptr<HandlerTable>& self, const std::string& name,
                     std::function<void()> handler) {
        std::lock_guard lock(mutex);
        const std::uint64_t id = nextId++;
        entries.emplace(name, std::make_pair(id, std::move(handler)));
        std::weak_ptr<HandlerTable> weak = self;
        return Subscription([weak, id] {
            auto table = weak.lock();
            if (!table)
                return;
            std::lock_guard lock(table->mutex);
            // Removal goes by id, so other handlers of the same name stay.
            std::erase_if(table->entries, [id](const auto& entry) { return entry.second.first == id; });
        });
    }

    // Calls the handlers of `name` on the main queue, each still registered at that moment.
    static void deliver(const std::shared_ptr<HandlerTable>& table, const std::string& name) {
        std::weak_ptr<HandlerTable> weak = table;
        MainQueue::shared().post([weak, name] {
            auto self = weak.lock();
            if (!self)
                return;
            // The handlers are copied under the lock and called after it is released, because a
            // handler may itself observe or end a subscription, which takes the same mutex. A
            // handler removed by an earlier one in this round is therefore still called this once.
            std::vector<std::function<void()>> calls;
            {
                std::lock_guard lock(self->mutex);
                auto [begin, end] = self->entries.equal_range(name);
                for (auto it = begin; it != end; ++it)
                    calls.push_back(it->second.second);
            }
            for (auto& call : calls)
                call();
        });
    }
};

sockaddr_un addressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

std::string randomSuffix() {
    std::random_device device;
    return std::to_string(device()) + std::to_string(device());
}

} // namespace

struct InProcessDarwinNotifications::Observers : HandlerTable {};
struct SocketDarwinNotifications::Handlers : HandlerTable {};

DarwinNotifications& DarwinNotifications::shared() {
    static SocketDarwinNotifications* bus = new SocketDarwinNotifications; // lives until the process ends
    return *bus;
}

InProcessDarwinNotifications::InProcessDarwinNotifications() : observers(std::make_shared<Observers>()) {}
InProcessDarwinNotifications::~InProcessDarwinNotifications() = default;

void InProcessDarwinNotifications::post(const std::string& name) {
    posted.push_back(name);
    HandlerTable::deliver(observers, name);
}

Subscription InProcessDarwinNotifications::observe(const std::string& name, std::function<void()> handler) {
    return observers->add(observers, name, std::move(handler));
}

std::string SocketDarwinNotifications::defaultFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::string(runtime) + "/harbex-notifications";
    return "/tmp/harbex-notifications-" + std::to_string(geteuid());
}

SocketDarwinNotifications::SocketDarwinNotifications(std::string folderPath)
    : folder(std::move(folderPath)), handlers(std::make_shared<Handlers>()) {}

// The thread is woken and joined before anything is closed, because it polls these same
// descriptors. An object that never observed has no thread and no socket, and the checks skip
// those steps.
SocketDarwinNotifications::~SocketDarwinNotifications() {
    if (listener.joinable()) {
        const char wake = 1;
        [[maybe_unused]] auto written = write(wakePipe[1], &wake, 1);
        listener.join();
    }
    if (socketDescriptor >= 0) {
        close(socketDescriptor);
        unlink(socketPath.c_str());
    }
    for (int descriptor : wakePipe) {
        if (descriptor >= 0)
            close(descriptor);
    }
}

// An existing folder is accepted by `mkdir` but must pass the same checks as a new one. `lstat`
// does not follow links, so a symbolic link to a folder is refused. For the mode, 0700 & 077 is 0
// and passes, while 0750 & 077 is 050 and fails.
bool SocketDarwinNotifications::ensureFolder() const {
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        log().error("The notification folder " + folder + " is not a folder; notifications stay in this process.");
        return false;
    }
    if (info.st_uid != geteuid() || (info.st_mode & 077) != 0) {
        log().error("The notification folder " + folder + " is not private to this user; it is not used.");
        return false;
    }
    return true;
}

void SocketDarwinNotifications::post(const std::string& name) {
    if (name.empty() || name.size() > maximumNameLength || !ensureFolder())
        return;
    const int sender = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sender < 0)
        return;
    for (const auto& entry : FileSystem::contentsOfDirectory(folder)) {
        if (!entry.ends_with(".sock"))
            continue;
        const std::string path = folder + "/" + entry;
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) || info.st_uid != geteuid())
            continue;
        const sockaddr_un address = addressOf(path);
        // A refused connection means that the socket file outlived the socket bound to it. Other
        // failures, such as a full receive queue under MSG_DONTWAIT, keep the file and lose only
        // this notification for that receiver.
        if (sendto(sender, name.data(), name.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&address),
                   sizeof address) < 0 &&
            errno == ECONNREFUSED)
            unlink(path.c_str()); // its process is gone
    }
    close(sender);
}

Subscription SocketDarwinNotifications::observe(const std::string& name, std::function<void()> handler) {
    // The handler is stored before listening starts, so a name that arrives right after the bind
    // finds it. If listening fails, the subscription is still returned and the next call tries
    // again.
    auto subscription = handlers->add(handlers, name, std::move(handler));
    if (socketDescriptor < 0 && !startListening())
        log().error("Couldn't listen for system-wide notifications in " + folder + ".");
    return subscription;
}

bool SocketDarwinNotifications::startListening() {
    if (!ensureFolder())
        return false;
    const int descriptor = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return false;
    const int on = 1;
    // Makes the kernel attach the sender's credentials, without which `listen()` drops every
    // datagram. It is set before the bind, so no datagram can arrive earlier.
    setsockopt(descriptor, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
    // The random part keeps two buses of one process apart, and `post()` looks for the ".sock"
    // ending.
    const std::string path = folder + "/" + std::to_string(getpid()) + "-" + randomSuffix() + ".sock";
    const sockaddr_un address = addressOf(path);
    if (bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        pipe2(wakePipe, O_CLOEXEC) != 0) {
        close(descriptor);
        return false;
    }
    chmod(path.c_str(), 0600);
    // Set before the thread starts, because `listen()` reads the descriptor at once.
    socketDescriptor = descriptor;
    socketPath = path;
    listener = std::thread([this] { listen(); });
    return true;
}

void SocketDarwinNotifications::listen() {
    char buffer[maximumNameLength + 1];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    for (;;) {
        pollfd waits[2] = {{socketDescriptor, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
        if (poll(waits, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // The byte in the pipe is never read; that it is there is enough to end the thread.
        if (waits[1].revents)
            return;
        iovec part{buffer, sizeof buffer};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        // MSG_DONTWAIT keeps the thread from blocking here when no datagram is there after all; a
        // blocked thread would not notice the wake pipe.
        const ssize_t length = recvmsg(socketDescriptor, &message, MSG_DONTWAIT);
        if (length <= 0 || static_cast<std::size_t>(length) > maximumNameLength)
            continue;
        // Only the user's own processes may speak on this bus.
        bool fromUser = false;
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_CREDENTIALS) {
                ucred credentials{};
                // Copied out because the control data need not be aligned for a `ucred`. Without a
                // credentials header the sender stays unproven and the datagram is dropped.
                std::memcpy(&credentials, CMSG_DATA(header), sizeof credentials);
                fromUser = credentials.uid == geteuid();
            }
        }
        if (!fromUser)
            continue;
        HandlerTable::deliver(handlers, std::string(buffer, static_cast<std::size_t>(length)));
    }
}

} // namespace harbex
