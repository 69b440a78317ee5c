#include "Search/FileIndex.h"

#include "Foundation/Log.h"
#include "Foundation/UserDefaults.h"
#include "Platform/Permissions.h"
#include "Platform/PlatformWorld.h"
#include "Platform/SystemPaths.h"
#include "Search/FileIndexCache.h"
#include "Search/FileIndexSettings.h"

#include <algorithm>
#include <limits>

namespace harbex {

namespace {

constexpr std::size_t catchUpChunk = 512; // folders re-listed per queued step after a cache load

} // namespace

FileIndexEnvironment FileIndexEnvironment::standard() {
    FileIndexEnvironment environment;
    environment.homeFolder = SystemPaths::home();
    environment.cacheFile = FileIndexCache::defaultLocation(environment.homeFolder);
    environment.fullDiskAccess = [] {
        return Permissions::shared().status(Permission::fullDiskAccess) == PermissionStatus::allowed;
    };
    environment.resolveSystemPath = [](std::string_view path) { return SystemPaths::resolve(path); };
    if (PlatformWorld::isDesktop()) {
        // The user's own machine: its "/" with the home and the local
        // volumes. The demo world's folders are no part of it; the home is
        // walked as its own root.
        environment.roots = [home = environment.homeFolder](bool) {
            return desktopFileIndexRoots(home, localVolumeMountPoints());
        };
        environment.skippedFolders = {environment.homeFolder, SystemPaths::systemRoot()};
        if (const std::string demo = SystemPaths::demoWorldFolder(); !demo.empty())
            environment.skippedFolders.push_back(demo);
        return environment;
    }
    environment.roots = [home = environment.homeFolder](bool fullAccess) {
        return fileIndexRootsOnThisMachine(standardFileIndexRoots(
                                               fullAccess,
                                               [](std::string_view path) { return SystemPaths::resolve(path); },
                                               fullAccess ? localVolumeMountPoints() : std::vector<std::string>{}),
                                           SystemPaths::systemRoot(), home);
    };
    return environment;
}

FileIndex& FileIndex::shared() {
    static FileIndex* index = new FileIndex(FileIndexEnvironment::standard()); // lives for the whole run
    return *index;
}

bool FileIndex::isEnabled() {
    auto value = FileIndexSettings::launcherSpotlight.object(*UserDefaults::standard());
    if (!value || !value->isBool())
        return true;
    return value->asBool().value_or(true);
}

FileIndex::FileIndex(FileIndexEnvironment environment)
    : environment(std::move(environment)),
      rules(this->environment.homeFolder, this->environment.resolveSystemPath, this->environment.skippedFolders),
      status_(this->environment.fullDiskAccess ? this->environment.fullDiskAccess() : false) {}

FileIndex::~FileIndex() {
    // A walk of a whole disk can take minutes; nobody waits for it at the end.
    cancelWalks = true;
    saveTimer.invalidate();
    queue.sync([this] { stopStream(); });
}

void FileIndex::onMain(std::function<void()> work) {
    // Status and the save timer belong to this object; work posted for them
    // must not outlive it.
    MainQueue::shared().post([alive = std::weak_ptr<int>(lifetime), work = std::move(work)] {
        if (alive.lock())
            work();
    });
}

void FileIndex::performOnQueue(std::function<void(const FileIndexTable&)> work) {
    queue.async([this, work = std::move(work)] { work(table); });
}

std::uint32_t FileIndex::nowSeconds() const {
    double seconds = MainQueue::shared().now().secondsSince1970;
    if (seconds <= 0)
        return 0;
    if (seconds >= double(std::numeric_limits<std::uint32_t>::max()))
        return std::numeric_limits<std::uint32_t>::max();
    return std::uint32_t(seconds);
}

void FileIndex::start() {
    bool fullAccess = environment.fullDiskAccess ? environment.fullDiskAccess() : false;
    // Counted from the moment it is queued, so that a save at quit in between
    // does not queue behind it.
    ++walks;
    queue.async([this, fullAccess] {
        startOnQueue(fullAccess);
        --walks;
    });
}

void FileIndex::startOnQueue(bool fullAccess) {
    if (stream)
        return;
    roots = environment.roots(fullAccess);
    onMain([this, fullAccess] {
        status_.hasFullDiskAccess = fullAccess;
        status_.phase = Phase::crawling;
    });

    bool loaded = false;
    if (auto bytes = FileIndexCache::readFile(environment.cacheFile)) {
        if (auto cache =
                FileIndexCache::decode(std::make_shared<const FileIndexCache::MappedFile>(std::move(*bytes)), roots)) {
            table = std::move(cache->table);
            lastEventID = cache->lastEventID;
            loaded = true;
        }
    }
    if (!loaded)
        crawlAll(fullAccess);
    startStream();
    publish();

    onMain([this] {
        saveTimer = MainQueue::shared().scheduleRepeating(environment.saveInterval, environment.saveLeeway, [this] {
            queue.async([this] {
                if (dirty)
                    write();
            });
        });
    });

    // inotify has no history to replay: what changed while the application was
    // not running is found by re-listing every folder, a slice at a time so
    // that searches get through in between.
    if (loaded) {
        std::vector<std::pair<std::int32_t, std::string>> folders;
        folders.reserve(table.folderIndex.size());
        for (const auto& [path, index] : table.folderIndex)
            folders.emplace_back(index, path);
        std::sort(folders.begin(), folders.end());
        std::vector<std::string> paths;
        paths.reserve(folders.size());
        for (auto& folder : folders)
            paths.push_back(std::move(folder.second));
        catchUp(std::move(paths), 0);
    }
}

void FileIndex::catchUp(std::vector<std::string> folders, std::size_t from) {
    if (cancelWalks || !stream) {
        table.dropChildIndex();
        return;
    }
    // Every folder's children are looked up: listed once for the whole
    // catch-up instead of a scan of the rest of the table per folder. Built
    // again after a compaction in between has dropped it.
    table.indexChildren();
    bool fullAccess = environment.fullDiskAccess ? environment.fullDiskAccess() : false;
    FileIndexTable::Walk walk{rules, fullAccess, &cancelWalks, &roots};
    std::size_t end = std::min(folders.size(), from + catchUpChunk);
    const std::size_t countBefore = table.count();
    const std::size_t removedBefore = table.removedCount;
    for (std::size_t i = from; i < end; ++i) {
        auto found = table.folderIndex.find(folders[i]);
        if (found != table.folderIndex.end())
            table.relist(found->first, found->second, walk);
    }
    if (table.count() != countBefore || table.removedCount != removedBefore) {
        dirty = true;
        publish();
    }
    if (end < folders.size())
        queue.async([this, folders = std::move(folders), end]() mutable { catchUp(std::move(folders), end); });
    else
        table.dropChildIndex();
}

FileIndexTable::Walk FileIndex::wholeWalk(bool fullAccess) {
    FileIndexTable::Walk walk{rules, fullAccess, &cancelWalks, &roots};
    walk.workers = FileIndexTable::workerCount();
    if (stream)
        walk.beforeListing = [watched = stream.get()](const std::string& path) { watched->watch(path); };
    return walk;
}

void FileIndex::crawlAll(bool fullAccess) {
    auto walk = wholeWalk(fullAccess);
    bool finished = true;
    for (const auto& root : roots) {
        auto index = table.appendRoot(root);
        if (index >= 0 && table.folderAdded)
            table.folderAdded(root);
        if (index < 0 || !table.crawl(root, index, walk)) {
            finished = false;
            break;
        }
    }
    // A walk cut short at quit leaves the old file alone: the next start walks again.
    if (!finished && cancelWalks)
        return;
    dirty = true;
    write();
}

void FileIndex::startStream() {
    if (stream || roots.empty())
        return;
    stream = FileEventStream::create(roots, environment.eventLatency, [this](std::vector<FileEvent> events) {
        queue.async([this, events = std::move(events)] { apply(events, 0); });
    });
    if (!stream)
        return;
    for (const auto& [path, index] : table.folderIndex)
        stream->watch(path);
    table.folderAdded = [this](const std::string& path) { stream->watch(path); };
    table.folderRemoved = [this](const std::string& path) { stream->unwatch(path); };
}

void FileIndex::stopStream() {
    table.folderAdded = nullptr;
    table.folderRemoved = nullptr;
    stream.reset();
}

void FileIndex::apply(const std::vector<FileEvent>& events, std::uint64_t lastID) {
    bool fullAccess = environment.fullDiskAccess ? environment.fullDiskAccess() : false;
    FileIndexTable::Walk walk{rules, fullAccess, &cancelWalks, &roots};
    const std::uint64_t revisionBefore = table.revision();
    for (const auto& event : events) {
        std::string path = event.path;
        if (path.size() > 1 && path.back() == '/')
            path.pop_back();
        auto found = table.folderIndex.find(path);
        if (found == table.folderIndex.end())
            continue;
        auto index = found->second;
        if (event.recursive) {
            // After lost events a whole root is walked again.
            ++walks;
            table.removeChildren(index);
            table.crawl(path, index, wholeWalk(fullAccess));
            --walks;
        } else if (!event.names.empty()) {
            table.refresh(path, index, event.names, walk);
        } else {
            table.relist(path, index, walk);
        }
    }
    if (lastID != 0)
        lastEventID = lastID;
    // A batch that changed no record (a file made and removed again within
    // it, a date written anew) has nothing to save or to publish.
    if (table.revision() == revisionBefore)
        return;
    dirty = true;
    if (FileIndexTable::shouldCompact(table.count(), table.removedCount)) {
        table.compact();
        write();
    }
    publish();
}

void FileIndex::write() {
    auto bytes = FileIndexCache::encode(table, roots, lastEventID);
    if (auto written = FileIndexCache::writeFile(environment.cacheFile, bytes); !written)
        Log("QZ.Harbex", "FileIndex").error(written.error().message);
    dirty = false;
}

void FileIndex::publish() {
    auto live = std::int64_t(table.liveCount());
    onMain([this, live] {
        status_.count = live;
        status_.updatedAt = MainQueue::shared().now();
        status_.phase = Phase::ready;
    });
}

void FileIndex::rebuild() {
    bool fullAccess = environment.fullDiskAccess ? environment.fullDiskAccess() : false;
    ++walks;
    queue.async([this, fullAccess] {
        rebuildOnQueue(fullAccess);
        --walks;
    });
}

void FileIndex::rebuildOnQueue(bool fullAccess) {
    stopStream();
    roots = environment.roots(fullAccess);
    onMain([this, fullAccess] {
        status_.hasFullDiskAccess = fullAccess;
        status_.phase = Phase::crawling;
    });
    table.reset();
    lastEventID = ~std::uint64_t(0);
    // Watch before walking: each folder is watched as the walk adds it, so a
    // file made while the walk runs still arrives, as an event after it.
    startStream();
    crawlAll(fullAccess);
    publish();
}

void FileIndex::accessMayHaveChanged() {
    assertMainThread();
    if (status_.phase.get() == Phase::off)
        return;
    bool fullAccess = environment.fullDiskAccess ? environment.fullDiskAccess() : false;
    if (fullAccess != status_.hasFullDiskAccess.get())
        rebuild();
}

void FileIndex::save() {
    // The quit must not wait minutes behind a walk of a whole disk, running or
    // still queued; the walk writes its own file when it finishes.
    if (walks > 0)
        return;
    queue.sync([this] {
        if (dirty)
            write();
    });
}

void FileIndex::search(std::string_view text, std::size_t limit, std::function<void(std::vector<Hit>)> completion) {
    Query query(text);
    // The number advances here, at once, so that a scan already running on the
    // queue sees that it is outdated and stops.
    const std::uint64_t mine = ++generation;
    queue.async([this, query = std::move(query), limit, mine, completion = std::move(completion)]() mutable {
        auto superseded = [this, mine] { return generation.load(std::memory_order_relaxed) != mine; };
        if (superseded())
            return;
        std::optional<std::vector<Hit>> hits = std::vector<Hit>{};
        if (!query.isEmpty())
            hits = FileIndexSearch::run(table, query, limit, nowSeconds(), superseded);
        if (!hits)
            return;
        MainQueue::shared().post(
            [completion = std::move(completion), hits = std::move(*hits)]() mutable { completion(std::move(hits)); });
    });
}

} // namespace harbex
