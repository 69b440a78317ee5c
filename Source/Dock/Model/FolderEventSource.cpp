#include "Dock/Model/FolderEventSource.h"

#include "Foundation/MainQueue.h"

#include <array>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace harbex {

std::unique_ptr<FolderEventSource> FolderEventSource::watch(const std::string& path, std::function<void()> onEvent) {
    const int inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify < 0)
        return nullptr;
    if (::inotify_add_watch(inotify, path.c_str(), IN_DELETE_SELF | IN_MOVE_SELF | IN_ATTRIB | IN_UNMOUNT) < 0) {
        ::close(inotify);
        return nullptr;
    }
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        ::close(inotify);
        return nullptr;
    }
    return std::unique_ptr<FolderEventSource>(new FolderEventSource(inotify, wake, std::move(onEvent)));
}

FolderEventSource::FolderEventSource(int inotify, int wake, std::function<void()> onEvent)
    : inotify(inotify), wake(wake), handler(std::make_shared<std::function<void()>>(std::move(onEvent))) {
    thread = std::thread([this] { readEvents(); });
}

FolderEventSource::~FolderEventSource() {
    *handler = nullptr; // work already posted finds nothing to run
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(wake, &one, sizeof one);
    if (thread.joinable())
        thread.join();
    ::close(inotify);
    ::close(wake);
}

void FolderEventSource::readEvents() {
    std::array<pollfd, 2> descriptors{pollfd{inotify, POLLIN, 0}, pollfd{wake, POLLIN, 0}};
    std::array<char, 4096> buffer{};
    std::weak_ptr<std::function<void()>> weakHandler = handler;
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
        bool relevant = false;
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + offset);
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_ATTRIB | IN_UNMOUNT))
                relevant = true;
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
        if (!relevant)
            continue;
        // Every event is passed on; the store schedules its own check for each.
        MainQueue::shared().post([weakHandler] {
            auto handler = weakHandler.lock();
            if (handler && *handler)
                (*handler)();
        });
    }
}

} // namespace harbex
