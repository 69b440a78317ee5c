#pragma once

#include <functional>
#include <memory>
#include <string>

namespace harbex {

// Tells the main queue when an item itself is deleted, moved or renamed, its
// links change or its volume goes away (inotify on the item alone, which does
// not keep the volume busy). Every source shares one inotify instance and one
// reader thread, which live while any source does: a user's instances are few
// (128 on a stock kernel) and other programs need theirs. Create and destroy on
// the main thread; after destruction the handler never runs.
class FolderEventSource {
public:
    // Null when the item cannot be watched.
    static std::unique_ptr<FolderEventSource> watch(const std::string& path, std::function<void()> onEvent);
    ~FolderEventSource();
    FolderEventSource(const FolderEventSource&) = delete;
    FolderEventSource& operator=(const FolderEventSource&) = delete;

private:
    class Watcher;
    FolderEventSource(std::shared_ptr<Watcher> watcher, int descriptor, std::shared_ptr<std::function<void()>> handler);

    std::shared_ptr<Watcher> watcher;
    int descriptor; // the watch's in the shared instance; items that are one file share it
    std::shared_ptr<std::function<void()>> handler; // cleared on destruction
};

} // namespace harbex
