#include "Search/FileEventStream.h"

#include "Foundation/Log.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <unordered_set>

namespace harbex {

namespace {

// A file's new date is seen when its writer closes it: IN_MODIFY would wake
// the stream for every single write of a file being filled.
constexpr std::uint32_t watchedEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                                        IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW |
                                        IN_EXCL_UNLINK;

constexpr double shortestReadPace = 0.1; // seconds

// The kernel's queue of events per inotify instance; events beyond it are lost.
std::size_t kernelQueueCapacity() {
    std::size_t capacity = 16384;
    if (FILE* file = std::fopen("/proc/sys/fs/inotify/max_queued_events", "re")) {
        unsigned long value = 0;
        if (std::fscanf(file, "%lu", &value) == 1 && value > 0)
            capacity = value;
        std::fclose(file);
    }
    return capacity;
}

// A folder that a batch names more often than this is listed whole.
constexpr std::size_t namesPerFolder = 1024;
constexpr std::size_t namesCompared = 32;

} // namespace

// The folders a gathering batch names, each once, with the entries named in it.
struct FileEventStream::Pending {
    struct Folder {
        FileEvent event;
        std::unordered_set<std::string> named; // the names, once there are many
        bool whole = false;                    // any entry may have changed
    };
    std::vector<Folder> folders;
    std::unordered_map<std::string, std::size_t> where;

    bool empty() const { return folders.empty(); }

    Folder& folder(const std::string& path) {
        auto [at, added] = where.try_emplace(path, folders.size());
        if (added)
            folders.push_back({{path, false, {}}, {}, false});
        return folders[at->second];
    }
    void addWhole(const std::string& path, bool recursive) {
        auto& entry = folder(path);
        entry.whole = true;
        entry.event.recursive = entry.event.recursive || recursive;
        entry.named.clear();
        entry.event.names.clear();
    }
    void addName(const std::string& path, const char* name) {
        auto& entry = folder(path);
        if (entry.whole)
            return;
        auto& names = entry.event.names;
        // A few names are compared in place; a set is kept only for many.
        if (names.size() < namesCompared) {
            if (std::find(names.begin(), names.end(), name) == names.end())
                names.emplace_back(name);
            return;
        }
        if (entry.named.empty())
            entry.named.insert(names.begin(), names.end());
        if (entry.named.size() >= namesPerFolder) {
            addWhole(path, false);
            return;
        }
        if (entry.named.emplace(name).second)
            names.emplace_back(name);
    }
    std::vector<FileEvent> handOver() {
        std::vector<FileEvent> events;
        events.reserve(folders.size());
        for (auto& entry : folders)
            events.push_back(std::move(entry.event));
        folders.clear();
        where.clear();
        return events;
    }
};

std::unique_ptr<FileEventStream> FileEventStream::create(std::vector<std::string> roots, double latencySeconds,
                                                         Handler handler) {
    int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return nullptr;
    int wakeFD = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFD < 0) {
        ::close(fd);
        return nullptr;
    }
    std::unique_ptr<FileEventStream> stream(
        new FileEventStream(fd, wakeFD, std::move(roots), latencySeconds, std::move(handler)));
    for (const auto& root : stream->roots)
        stream->watch(root);
    stream->reader = std::thread([raw = stream.get()] { raw->run(); });
    return stream;
}

FileEventStream::FileEventStream(int inotifyFD, int wakeFD, std::vector<std::string> roots, double latency,
                                 Handler handler)
    : inotify(inotifyFD), wake(wakeFD), roots(std::move(roots)), latency(latency), handler(std::move(handler)) {}

FileEventStream::~FileEventStream() {
    std::uint64_t one = 1;
    [[maybe_unused]] auto ignored = ::write(wake, &one, sizeof one);
    if (reader.joinable())
        reader.join();
    ::close(inotify);
    ::close(wake);
}

void FileEventStream::watch(const std::string& folder) {
    int wd = ::inotify_add_watch(inotify, folder.c_str(), watchedEvents);
    std::lock_guard lock(mutex);
    if (wd < 0) {
        if (errno == ENOSPC && !warnedAboutLimit) {
            warnedAboutLimit = true;
            Log("QZ.Harbex", "FileIndex")
                .error("The inotify watch limit is reached; some folders are not followed live.");
        }
        return;
    }
    // The same folder under a new name (a rename) gets its old watch back.
    if (auto old = pathOfWatch.find(wd); old != pathOfWatch.end() && old->second != folder)
        watchOfPath.erase(old->second);
    pathOfWatch[wd] = folder;
    watchOfPath[folder] = wd;
}

void FileEventStream::unwatch(const std::string& folder) {
    std::lock_guard lock(mutex);
    auto found = watchOfPath.find(folder);
    if (found == watchOfPath.end())
        return;
    int wd = found->second;
    watchOfPath.erase(found);
    if (auto owner = pathOfWatch.find(wd); owner != pathOfWatch.end() && owner->second == folder) {
        pathOfWatch.erase(owner);
        ::inotify_rm_watch(inotify, wd);
    }
}

std::size_t FileEventStream::watchCount() const {
    std::lock_guard lock(mutex);
    return pathOfWatch.size();
}

double FileEventStream::secondsUntilNextRead(double secondsToDeadline, std::size_t eventsRead,
                                             double secondsSinceLastRead, std::size_t queueCapacity) {
    double wait = std::max(0.0, secondsToDeadline);
    if (eventsRead > 0) {
        const double span = std::max(secondsSinceLastRead, shortestReadPace);
        const double untilHalfFull = double(queueCapacity) / 2 * span / double(eventsRead);
        wait = std::min(wait, std::max(untilHalfFull, shortestReadPace));
    }
    return wait;
}

std::size_t FileEventStream::take(const char* buffer, long length, Pending& pending) {
    std::lock_guard lock(mutex);
    std::size_t count = 0;
    for (long offset = 0; offset < length; ++count) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
        offset += long(sizeof(inotify_event) + event->len);
        if (event->mask & IN_Q_OVERFLOW) {
            // Events were lost: every root is walked again.
            for (const auto& root : roots)
                pending.addWhole(root, true);
            continue;
        }
        auto found = pathOfWatch.find(event->wd);
        if (found == pathOfWatch.end())
            continue;
        const std::string& folder = found->second;
        if (event->mask & IN_IGNORED) {
            watchOfPath.erase(folder);
            pathOfWatch.erase(found);
            continue;
        }
        if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
            if (std::find(roots.begin(), roots.end(), folder) != roots.end())
                pending.addWhole(folder, true);
            continue; // other folders are seen through their parent's events
        }
        // A name starting with "." is never indexed: the editors' swap files,
        // the build tools' logs and the version control's folder change
        // nothing the index holds.
        if (event->len == 0 || event->name[0] == '\0' || event->name[0] == '.')
            continue;
        pending.addName(folder, event->name);
    }
    return count;
}

double FileEventStream::secondsUntilHandOver(double secondsSinceLastHandOver, double latency, bool heldBack) {
    if (!heldBack)
        return latency;
    return std::clamp(latency - secondsSinceLastHandOver, 0.0, latency);
}

void FileEventStream::run() {
    using Clock = std::chrono::steady_clock;
    alignas(inotify_event) char buffer[65536];
    Pending pending;
    // While a batch gathers, the queue is read once more at its end rather than
    // at each event: on a busy disk every file written would wake the thread
    // otherwise. Only a pace that could fill the kernel's queue before then
    // (events beyond it are lost, and every root is walked again) reads sooner.
    // When that last read still found events, the disk is being written: the
    // queue is then left alone for the latency after the batch went out and
    // read at its end, so that writing that goes on wakes the thread once a
    // batch, not at the first event after each batch as well.
    const std::size_t capacity = kernelQueueCapacity();
    auto after = [](double seconds) {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    };
    auto seconds = [](Clock::duration span) { return std::chrono::duration<double>(span).count(); };
    Clock::time_point deadline{};
    Clock::time_point nextRead{};
    Clock::time_point lastRead{};
    Clock::time_point lastHandOver = Clock::now() - after(latency);
    bool stillWritten = false; // the read before the last hand-over found events
    std::size_t lastCount = 0;
    double lastSpan = 0;
    for (;;) {
        int timeout = -1;
        pollfd fds[2] = {{inotify, POLLIN, 0}, {wake, POLLIN, 0}};
        const auto now = Clock::now();
        const auto holdEnd = lastHandOver + after(latency);
        const bool holding = pending.empty() && stillWritten && now < holdEnd;
        const bool holdOver = pending.empty() && stillWritten && now >= holdEnd;
        if (holdOver)
            timeout = 0; // one look at what came while the queue was left alone
        if (!pending.empty() || holding) {
            const auto end = holding ? holdEnd : deadline;
            const auto until = now < nextRead ? std::min(nextRead, end) : end;
            if (now < nextRead)
                fds[0].fd = -1; // poll leaves a negative descriptor out
            timeout = int(std::max<long long>(0, std::chrono::ceil<std::chrono::milliseconds>(until - now).count()));
        }
        int ready = ::poll(fds, 2, timeout);
        if (ready < 0 && errno != EINTR)
            return;
        if (fds[1].revents & POLLIN)
            return;
        if (fds[0].revents & POLLIN) {
            const bool wasEmpty = pending.empty();
            std::size_t count = 0;
            for (;;) {
                long n = ::read(inotify, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                count += take(buffer, n, pending);
            }
            const auto readAt = Clock::now();
            if (wasEmpty && !pending.empty())
                deadline = readAt + after(secondsUntilHandOver(seconds(readAt - lastHandOver), latency, stillWritten));
            lastSpan = seconds(readAt - lastRead);
            lastCount = count;
            const auto end = pending.empty() ? holdEnd : deadline;
            nextRead = readAt + after(secondsUntilNextRead(seconds(end - readAt), count, lastSpan, capacity));
            lastRead = readAt;
        } else if (fds[0].fd >= 0) {
            lastCount = 0; // looked, and nothing had come
        }
        if (holdOver)
            stillWritten = false;
        const auto handAt = Clock::now();
        if (!pending.empty() && handAt >= deadline && fds[0].fd >= 0) {
            handler(pending.handOver());
            lastHandOver = handAt;
            stillWritten = lastCount > 0;
            nextRead = handAt + after(secondsUntilNextRead(latency, lastCount, lastSpan, capacity));
        }
    }
}

} // namespace harbex
