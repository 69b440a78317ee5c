#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace harbex {

class FileWatcher;

// The file-system watch over the Trash folders. Each batch of events calls
// `onChange` on the main thread.
class TrashWatcher {
public:
    TrashWatcher();
    ~TrashWatcher();
    TrashWatcher(const TrashWatcher&) = delete;
    TrashWatcher& operator=(const TrashWatcher&) = delete;

    std::function<void()> onChange;

    // Watches exactly these folders from now on; nothing when the watch cannot be made.
    void watch(const std::vector<std::string>& paths);
    const std::vector<std::string>& watchedPaths() const { return paths_; }

private:
    std::unique_ptr<FileWatcher> stream;
    std::vector<std::string> paths_;
    std::shared_ptr<TrashWatcher*> self;
};

} // namespace harbex
