#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace harbex {

// Tells the main queue when an item itself is deleted, moved or renamed, its
// links change or its volume goes away (inotify on the item alone, which does
// not keep the volume busy). Create and destroy on the main thread; after
// destruction the handler never runs.
class FolderEventSource {
public:
    // Null when the item cannot be watched.
    static std::unique_ptr<FolderEventSource> watch(const std::string& path, std::function<void()> onEvent);
    ~FolderEventSource();
    FolderEventSource(const FolderEventSource&) = delete;
    FolderEventSource& operator=(const FolderEventSource&) = delete;

private:
    FolderEventSource(int inotify, int wake, std::function<void()> onEvent);
    void readEvents();

    int inotify = -1;
    int wake = -1;
    std::shared_ptr<std::function<void()>> handler; // cleared on destruction
    std::thread thread;
};

} // namespace harbex
