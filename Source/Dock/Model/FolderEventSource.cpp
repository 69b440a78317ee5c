#include "Dock/Model/FolderEventSource.h"

#include "Foundation/MainQueue.h"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace harbex {

namespace {

constexpr std::uint32_t watchedEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_ATTRIB | IN_UNMOUNT;

} // namespace

// The one inotify instance and its reader thread. The kernel gives one watch
// to every path that names the same file, so each watch keeps the handlers of
// all the sources that asked for it and goes when the last of them does.
class FolderEventSource::Watcher {
public:
    using Handler = std::weak_ptr<std::function<void()>>;

    // The running watcher, started when there is none.
    static std::shared_ptr<Watcher> shared() {
        static std::mutex lock;
        static std::weak_ptr<Watcher> current;
        std::lock_guard guard(lock);
        if (auto running = current.lock())
            return running;
        const int inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (inotify < 0)
            return nullptr;
        const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake < 0) {
            ::close(inotify);
            return nullptr;
        }
        auto started = std::make_shared<Watcher>(inotify, wake);
        current = started;
        return started;
    }

    Watcher(int inotify, int wake) : inotify(inotify), wake(wake) {
        thread = std::thread([this] { readEvents(); });
    }

    ~Watcher() {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wake, &one, sizeof one);
        if (thread.joinable())
            thread.join();
        ::close(inotify);
        ::close(wake);
    }
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

    // The watch's descriptor, or -1 when the item cannot be watched.
    int add(const std::string& path, const std::shared_ptr<std::function<void()>>& handler) {
        std::lock_guard guard(lock);
        const int descriptor = ::inotify_add_watch(inotify, path.c_str(), watchedEvents);
        if (descriptor < 0)
            return -1;
        handlers[descriptor].push_back(handler);
        return descriptor;
    }

    void remove(int descriptor, const std::shared_ptr<std::function<void()>>& handler) {
        std::lock_guard guard(lock);
        const auto found = handlers.find(descriptor);
        if (found == handlers.end())
            return; // the kernel let the watch go already
        auto& list = found->second;
        std::erase_if(list,
                      [&](const Handler& kept) { return !kept.owner_before(handler) && !handler.owner_before(kept); });
        if (!list.empty())
            return;
        handlers.erase(found);
        ::inotify_rm_watch(inotify, descriptor);
    }

private:
    void readEvents() {
        std::array<pollfd, 2> descriptors{pollfd{inotify, POLLIN, 0}, pollfd{wake, POLLIN, 0}};
        alignas(inotify_event) std::array<char, 4096> buffer{};
        for (;;) {
            if (::poll(descriptors.data(), descriptors.size(), -1) < 0)
                continue;
            if (descriptors[1].revents)
                return;
            if (!(descriptors[0].revents & POLLIN))
                continue;
            const auto length = ::read(inotify, buffer.data(), buffer.size());
            if (length <= 0)
                continue;
            std::vector<Handler> due;
            {
                std::lock_guard guard(lock);
                for (ssize_t offset = 0; offset < length;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + offset);
                    offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                    const auto found = handlers.find(event->wd);
                    if (found == handlers.end())
                        continue;
                    if (event->mask & watchedEvents)
                        due.insert(due.end(), found->second.begin(), found->second.end());
                    // The item is gone and the kernel has dropped its watch; the
                    // number may come back for another item.
                    if (event->mask & IN_IGNORED)
                        handlers.erase(found);
                }
            }
            // Every event is passed on; each store schedules its own check for it.
            for (auto& handler : due) {
                MainQueue::shared().post([handler] {
                    auto running = handler.lock();
                    if (running && *running)
                        (*running)();
                });
            }
        }
    }

    int inotify;
    int wake;
    std::mutex lock;
    std::map<int, std::vector<Handler>> handlers; // by watch descriptor
    std::thread thread;
};

std::unique_ptr<FolderEventSource> FolderEventSource::watch(const std::string& path, std::function<void()> onEvent) {
    auto watcher = Watcher::shared();
    if (!watcher)
        return nullptr;
    auto handler = std::make_shared<std::function<void()>>(std::move(onEvent));
    const int descriptor = watcher->add(path, handler);
    if (descriptor < 0)
        return nullptr;
    return std::unique_ptr<FolderEventSource>(
        new FolderEventSource(std::move(watcher), descriptor, std::move(handler)));
}

FolderEventSource::FolderEventSource(std::shared_ptr<Watcher> watcher, int descriptor,
                                     std::shared_ptr<std::function<void()>> handler)
    : watcher(std::move(watcher)), descriptor(descriptor), handler(std::move(handler)) {}

FolderEventSource::~FolderEventSource() {
    *handler = nullptr; // work already posted finds nothing to run
    watcher->remove(descriptor, handler);
}

} // namespace harbex
