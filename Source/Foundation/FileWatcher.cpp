/*
 * Watches files and folders through inotify and hands the changed paths to a callback in sorted
 * batches. Setup runs on the caller's thread; from then on a background thread owns the watches,
 * turns events into paths and renews the watches of roots whose folders came or went. Each batch
 * is posted to the main queue, where it joins a pending set that is delivered once the coalescing
 * delay ends. Destruction belongs on the main thread: it silences the delivery side, then wakes
 * and joins the thread before the descriptors close.
 */
#include "Foundation/FileWatcher.h"

#include "Foundation/FileSystem.h"
#include "Foundation/MainQueue.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <poll.h>
#include <set>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <utility>

namespace harbex {

namespace {

// IN_ONLYDIR makes the kernel refuse anything but a folder, so a file is followed through its
// parent's watch. IN_EXCL_UNLINK ends events for files that were unlinked but are still open.
constexpr std::uint32_t watchMask = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                    IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;
// Events that change which names exist and so may leave watches missing or stale; the other events
// are only reported.
constexpr std::uint32_t structuralEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

std::string folderPrefix(const std::string& folder) { return folder == "/" ? folder : folder + "/"; }

// Strictly below: "/a/b" is inside "/a", while "/a" itself and "/ab" are not.
bool isInside(const std::string& path, const std::string& folder) {
    const std::string prefix = folderPrefix(folder);
    return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0;
}

// A relative path is tied to the working directory at the time of the call, or to "/" if that
// cannot be read, so a later chdir does not move a root.
std::string absolutePath(const std::string& path) {
    if (!path.empty() && path.front() == '/')
        return FileSystem::standardizedPath(path);
    char buffer[PATH_MAX];
    const std::string current = ::getcwd(buffer, sizeof buffer) ? buffer : "/";
    return FileSystem::standardizedPath(FileSystem::appendingPathComponent(current, path));
}

} // namespace

// Shared by the watcher and the work posted to the main queue: a batch that arrives after the
// watcher is gone still finds a live object, sees `alive` false and is dropped.
struct FileWatcher::Delivery : std::enable_shared_from_this<Delivery> {
    double coalesceSeconds = 0;
    ChangeHandler onChange;
    // Main thread only from here on.
    bool alive = true;
    // Non-empty exactly while a delivery is scheduled; being a set, it merges repeated paths.
    std::set<std::string> pending;
    TaskHandle scheduledDelivery;

    void receive(std::vector<std::string> paths) {
        if (!alive)
            return;
        // Only the first batch of a burst starts the delay, and later ones do not extend it. With
        // 0.5 seconds, batches at 0 and 0.3 go out together at 0.5, and one at 0.6 starts a new
        // burst.
        const bool burstStarts = pending.empty();
        pending.insert(paths.begin(), paths.end());
        if (!burstStarts || pending.empty())
            return;
        // The delay runs on the main queue's clock so that virtual time drives it in tests.
        scheduledDelivery =
            MainQueue::shared().postAfter(coalesceSeconds, [self = shared_from_this()] { self->deliver(); });
    }

    void deliver() {
        if (!alive || pending.empty())
            return;
        std::vector<std::string> paths(pending.begin(), pending.end());
        // Emptied before the callback runs, so that the next change received schedules a delivery
        // of its own.
        pending.clear();
        onChange(std::move(paths)); // may destroy the watcher; `this` lives on in the posted work
    }
};

// Once the thread runs, only it touches the inotify state below.
struct FileWatcher::Watches {
    std::thread thread;
    int inotify = -1;
    bool recursive = false;
    std::vector<std::string> roots;
    std::vector<std::string> anchors; // per root: the nearest existing folder above it
    std::vector<bool> rootExists;
    // The two maps mirror each other: events arrive by watch number, while removal goes by path.
    std::unordered_map<int, std::string> folderByWatch;
    std::unordered_map<std::string, int> watchByFolder;
    int firstError = 0;

    ~Watches() {
        if (inotify >= 0)
            ::close(inotify);
    }

    // Roots and anchors are added with links followed, sub-folders without. A folder that vanished
    // or is no folder is passed over; the first other error, such as a reached watch limit, is
    // kept for watch() to report.
    void add(const std::string& folder, bool followLinks) {
        const int wd = ::inotify_add_watch(inotify, folder.c_str(), watchMask | (followLinks ? 0 : IN_DONT_FOLLOW));
        if (wd < 0) {
            if (!firstError && errno != ENOENT && errno != ENOTDIR)
                firstError = errno;
            return;
        }
        // The kernel keeps one watch per folder, not per name: "/a/x" renamed to "/a/y" can return
        // the same number, and the old name must then go.
        if (auto known = folderByWatch.find(wd); known != folderByWatch.end() && known->second != folder)
            watchByFolder.erase(known->second);
        // The reverse case: a folder made again under the same path gets a new number, and events
        // still queued under the old one must no longer match.
        if (auto previous = watchByFolder.find(folder); previous != watchByFolder.end() && previous->second != wd)
            folderByWatch.erase(previous->second);
        folderByWatch[wd] = folder;
        watchByFolder[folder] = wd;
    }

    void forget(int wd) {
        auto found = folderByWatch.find(wd);
        if (found == folderByWatch.end())
            return;
        // The path may already belong to a newer watch, whose entry has to stay.
        if (auto back = watchByFolder.find(found->second); back != watchByFolder.end() && back->second == wd)
            watchByFolder.erase(back);
        folderByWatch.erase(found);
    }

    // The kernel answers a removal with IN_IGNORED; by then the number is forgotten and handle()
    // skips it.
    void remove(int wd) {
        ::inotify_rm_watch(inotify, wd);
        forget(wd);
    }

    // Drops the watches of a folder that went away and of everything below it.
    void removeTree(const std::string& folder) {
        // Collected first because remove() erases from the map being walked.
        std::vector<int> gone;
        for (const auto& [path, wd] : watchByFolder)
            if (path == folder || isInside(path, folder))
                gone.push_back(wd);
        for (int wd : gone)
            remove(wd);
    }

    // One watch can serve several roots, so syncRoot() asks here before it drops a former anchor.
    bool isNeeded(const std::string& folder) const {
        for (std::size_t index = 0; index < roots.size(); ++index) {
            if (anchors[index] == folder || roots[index] == folder)
                return true;
            if (recursive && isInside(folder, roots[index]))
                return true;
        }
        return false;
    }

    // Watches `folder`'s sub-folders (all of them when recursive). With `report`,
    // everything found is reported: it is new, and may have been made before the
    // watches were in place.
    void addContents(const std::string& folder, std::set<std::string>* report) {
        FileSystem::walkDirectory(folder, [&](const FileSystem::WalkEntry& entry) {
            if (report)
                report->insert(entry.path);
            if (!recursive)
                return FileSystem::WalkDecision::skipDescendants;
            if (entry.isDirectory)
                add(entry.path, false);
            return FileSystem::WalkDecision::continueWalking;
        });
    }

    // For "/a/b/c" with only "/a" present, tries "/a/b" and then returns "/a". Empty when nothing
    // above exists.
    std::string nearestExistingFolderAbove(const std::string& path) const {
        for (std::string folder = FileSystem::deletingLastPathComponent(path); !folder.empty() && folder != path;
             folder = FileSystem::deletingLastPathComponent(folder)) {
            if (FileSystem::isDirectory(folder))
                return folder;
            if (folder == "/")
                break;
        }
        return "";
    }

    // Brings one root's watches in line with the disk: first the anchor, then the root, then its
    // contents. It can be repeated, since adding a watch that is already there just confirms it.
    void syncRoot(std::size_t index, std::set<std::string>& changed) {
        const std::string& root = roots[index];
        // The anchor is watched even when it did not change: a folder deleted
        // and made again under the same name needs a new watch. A folder made
        // below it before the watch was in place sends no event, so look again
        // until the anchor stays put.
        std::string anchor = nearestExistingFolderAbove(root);
        std::vector<std::string> passed;
        // For root "/a/b/c" the anchor may start as "/a"; if "/a/b" turns up meanwhile, it is
        // watched next and "/a" joins `passed`. The limit ends the loop when folders keep coming
        // and going.
        for (int attempt = 0; attempt < 64 && !anchor.empty(); ++attempt) {
            add(anchor, true);
            std::string next = nearestExistingFolderAbove(root);
            if (next == anchor)
                break;
            passed.push_back(std::exchange(anchor, std::move(next)));
        }
        // The new anchor must be stored before isNeeded() is asked, or the old one would still
        // count as needed.
        passed.push_back(std::exchange(anchors[index], anchor));
        for (const auto& folder : passed) {
            if (folder.empty() || folder == anchor || isNeeded(folder))
                continue;
            if (auto found = watchByFolder.find(folder); found != watchByFolder.end())
                remove(found->second);
        }

        const bool exists = FileSystem::exists(root);
        const bool appeared = exists && !rootExists[index];
        rootExists[index] = exists;
        if (appeared)
            changed.insert(root);
        // A missing root or a plain file has no watch of its own; the anchor's events name it.
        if (!FileSystem::isDirectory(root))
            return;
        add(root, true);
        // A root that just appeared is walked even when not recursive, as files may have been put
        // in before its watch. Otherwise the walk only renews sub-folder watches and reports
        // nothing.
        if (recursive || appeared)
            addContents(root, appeared ? &changed : nullptr);
    }

    // An anchor's watch also reports the root's siblings, which are filtered out here. For root
    // "/a/b", "/a/b/c" passes, "/a/x" does not, and "/a/b/c/d" passes only when recursive.
    bool isRelevant(const std::string& path) const {
        for (const auto& root : roots) {
            if (path == root || FileSystem::deletingLastPathComponent(path) == root)
                return true;
            if (recursive && isInside(path, root))
                return true;
        }
        return false;
    }

    bool isInsideRecursiveRoot(const std::string& path) const {
        if (!recursive)
            return false;
        for (const auto& root : roots)
            if (isInside(path, root))
                return true;
        return false;
    }

    // Collects what one event changed, and the roots whose watches must be looked at again.
    void handle(const inotify_event& event, std::set<std::string>& changed, std::set<std::size_t>& rootsToSync) {
        // The kernel dropped events, so what changed is unknown: every root is reported and
        // synced. This event belongs to no watch and must be handled before the lookup.
        if (event.mask & IN_Q_OVERFLOW) {
            changed.insert(roots.begin(), roots.end());
            for (std::size_t index = 0; index < roots.size(); ++index)
                rootsToSync.insert(index);
            return;
        }
        auto found = folderByWatch.find(event.wd);
        if (found == folderByWatch.end())
            return;
        // A copy, because remove() below erases the entry it comes from.
        const std::string folder = found->second;
        // The kernel has already dropped this watch, so only the maps need tidying.
        if (event.mask & IN_IGNORED) {
            forget(event.wd);
            return;
        }
        // The name is padded with null bytes, so it is read up to the first one rather than by
        // `len`. A length of zero means the event concerns the watched folder itself.
        const std::string name = event.len > 0 ? std::string(event.name) : std::string();
        const std::string path = name.empty() ? folder : FileSystem::appendingPathComponent(folder, name);

        // A moved folder would keep its watch and report changes under the old path.
        if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF))
            remove(event.wd);
        if (isRelevant(path))
            changed.insert(path);

        const bool structural = event.mask & structuralEvents;
        if (structural && (event.mask & IN_ISDIR) && isInsideRecursiveRoot(path)) {
            if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
                // Watched before it is walked: what is made during the walk sends events, and what
                // was made earlier is found by it.
                add(path, false);
                addContents(path, &changed);
            } else if (event.mask & (IN_DELETE | IN_MOVED_FROM)) {
                removeTree(path);
            }
        }
        if (!structural)
            return;
        // The root itself, or a folder on the way to it, came or went. Watches
        // below a root that moved away would report its new place under the old name.
        const bool leaving = event.mask & (IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF);
        for (std::size_t index = 0; index < roots.size(); ++index) {
            // For root "/a/b/c", an event on "/a/b" or on the root itself counts; one on "/a/x"
            // does not.
            if (path != roots[index] && !isInside(roots[index], path))
                continue;
            if (leaving)
                removeTree(roots[index]);
            // Being a set, this gives a root one sync per batch, however many events touched it.
            rootsToSync.insert(index);
        }
    }
};

// A missing path is no error: its anchor is watched until it appears. On failure the inotify
// descriptor closes with `watches`, while `wake` has to be closed by hand until the FileWatcher
// owns it.
Expected<std::unique_ptr<FileWatcher>> FileWatcher::watch(std::vector<std::string> paths, double coalesceSeconds,
                                                          ChangeHandler onChange, bool recursive) {
    auto watches = std::make_unique<Watches>();
    watches->inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watches->inotify < 0)
        return makeError("Could not start watching files: " + std::system_category().message(errno) + ".");
    const int wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake < 0)
        return makeError("Could not start watching files: " + std::system_category().message(errno) + ".");

    watches->recursive = recursive;
    for (const auto& path : paths) {
        const std::string root = absolutePath(path);
        // `roots`, `anchors` and `rootExists` share one index and must grow together. Recording
        // existence now keeps syncRoot() from treating a root that is already there as new.
        watches->roots.push_back(root);
        watches->anchors.emplace_back();
        watches->rootExists.push_back(FileSystem::exists(root));
    }
    // Set up before returning, so that a change made right after watch() is seen.
    std::set<std::string> ignored;
    for (std::size_t index = 0; index < watches->roots.size(); ++index)
        watches->syncRoot(index, ignored);
    if (watches->firstError) {
        const int error = watches->firstError;
        ::close(wake);
        return makeError("Could not watch " +
                         (paths.size() == 1 ? "\"" + paths.front() + "\"" : std::string("the files")) + ": " +
                         std::system_category().message(error) + ".");
    }

    auto delivery = std::make_shared<Delivery>();
    delivery->coalesceSeconds = std::max(0.0, coalesceSeconds);
    delivery->onChange = std::move(onChange);
    return std::unique_ptr<FileWatcher>(new FileWatcher(std::move(delivery), std::move(watches), wake));
}

FileWatcher::FileWatcher(std::shared_ptr<Delivery> sharedDelivery, std::unique_ptr<Watches> state, int wake)
    : delivery(std::move(sharedDelivery)), watches(std::move(state)), wakeDescriptor(wake) {
    // Started last, since the thread uses all three members at once.
    watches->thread = std::thread([this] { readEvents(); });
}

FileWatcher::~FileWatcher() {
    assertMainThread();
    // Cleared first, so that batches the thread posts until it is joined are dropped on arrival.
    delivery->alive = false;
    delivery->scheduledDelivery.cancel();
    delivery->pending.clear();
    const std::uint64_t stop = 1;
    // Makes the eventfd readable, which ends the thread's endless poll. The join must come before
    // the close, as the thread still polls this descriptor.
    while (::write(wakeDescriptor, &stop, sizeof stop) < 0 && errno == EINTR) {
    }
    if (watches->thread.joinable())
        watches->thread.join();
    ::close(wakeDescriptor);
}

// Batches that are posted but not yet received by the main queue are not included.
std::vector<std::string> FileWatcher::pendingChanges() const {
    assertMainThread();
    return {delivery->pending.begin(), delivery->pending.end()};
}

void FileWatcher::readEvents() {
    // Aligned because events are read in place, and far larger than one event with the longest
    // file name.
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        pollfd descriptors[2] = {{watches->inotify, POLLIN, 0}, {wakeDescriptor, POLLIN, 0}};
        if (::poll(descriptors, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Checked before the inotify descriptor, so a stop does not wait for queued events to be
        // handled.
        if (descriptors[1].revents)
            return;

        std::set<std::string> changed;
        std::set<std::size_t> rootsToSync;
        // Reads until the non-blocking descriptor has nothing left, so that the roots are synced
        // once, after the whole burst.
        for (;;) {
            const ssize_t length = ::read(watches->inotify, buffer, sizeof buffer);
            if (length < 0 && errno == EINTR)
                continue;
            if (length <= 0)
                break;
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                watches->handle(*event, changed, rootsToSync);
                // Events vary in size: with a 16-byte header and `len` 32, the next one starts 48
                // bytes on.
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        // Must run before the check for an empty set, as syncing can add paths of its own.
        for (std::size_t index : rootsToSync)
            watches->syncRoot(index, changed);
        if (changed.empty())
            continue;
        std::vector<std::string> paths(changed.begin(), changed.end());
        MainQueue::shared().post(
            [delivery = delivery, paths = std::move(paths)]() mutable { delivery->receive(std::move(paths)); });
    }
}

} // namespace harbex
