#pragma once

#include "Foundation/Expected.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace harbex {

// Watches files and folders (inotify) and tells the main queue what changed,
// a burst of changes at a time.
//
// A watched folder reports its entries by their full paths (with `recursive`,
// everything below it, including folders made later); a watched file reports
// its own path, also when it is replaced by a rename. A path that does not
// exist yet is reported when it appears, however many of its parent folders
// are missing at first. When the kernel drops events, every watched path is
// reported.
//
// The first change of a burst starts a wait of `coalesceSeconds` on the main
// queue's clock; then `onChange` runs once on the main thread with every path
// that changed meanwhile, sorted. Create and destroy the watcher on the main
// thread; once it is destroyed, `onChange` never runs again.
class FileWatcher {
public:
    using ChangeHandler = std::function<void(std::vector<std::string> changedPaths)>;

    static Expected<std::unique_ptr<FileWatcher>> watch(std::vector<std::string> paths, double coalesceSeconds,
                                                        ChangeHandler onChange, bool recursive = false);
    ~FileWatcher();
    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;

    // Paths that arrived and wait for the end of the coalescing delay (main thread).
    std::vector<std::string> pendingChanges() const;

    struct Delivery; // main-thread side, shared with work posted to the main queue
    struct Watches;  // the watcher thread and its inotify state

private:
    FileWatcher(std::shared_ptr<Delivery> sharedDelivery, std::unique_ptr<Watches> state, int wake);
    void readEvents();

    std::shared_ptr<Delivery> delivery;
    std::unique_ptr<Watches> watches;
    int wakeDescriptor = -1; // an eventfd that tells the thread to stop
};

} // namespace harbex
