/*
 * Holds one FileWatcher at a time and passes its batches to `onChange`, through a weak pointer so
 * that a batch arriving after destruction calls nothing.
 */
#include "Dock/Model/TrashWatcher.h"

#include "Foundation/FileWatcher.h"

namespace harbex {

TrashWatcher::TrashWatcher() : self(std::make_shared<TrashWatcher*>(this)) {}

TrashWatcher::~TrashWatcher() {
    self.reset();
    stream.reset();
}

void TrashWatcher::watch(const std::vector<std::string>& paths) {
    stream.reset();
    paths_.clear();
    std::weak_ptr<TrashWatcher*> weak = self;
    auto made = FileWatcher::watch(paths, 0, [weak](std::vector<std::string>) {
        auto watcher = weak.lock();
        if (watcher && (*watcher)->onChange)
            (*watcher)->onChange();
    });
    // On failure the old watch is already gone and `paths_` stays empty.
    if (!made)
        return;
    stream = std::move(*made);
    paths_ = paths;
}

} // namespace harbex
