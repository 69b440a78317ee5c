#pragma once

#include "Platform/RunningApplication.h"

#include <memory>
#include <string>

namespace harbex {

// One app, folder or Trash tile as the layout engine receives it from the dock
// model. It carries the fields of the model's item record, so the model hands
// its items over one for one.
struct DockLayoutItem {
    enum class Kind { app, trash, folder };

    // A pinned app's path as its entry holds it, a running app's bundle path,
    // "folder:" and a folder's UUID, or "trash".
    std::string id;
    Kind kind = Kind::app;
    // The path the tile stands for (the Trash folder for the Trash).
    std::string url;
    std::string name;
    bool isPinned = false;
    std::shared_ptr<RunningApplication> runningApp;

    // Running apps count as the same when their process ids are; the objects
    // themselves play no part.
    bool operator==(const DockLayoutItem& other) const {
        if (id != other.id || kind != other.kind || name != other.name || isPinned != other.isPinned || url != other.url)
            return false;
        if (!runningApp || !other.runningApp)
            return !runningApp && !other.runningApp;
        return runningApp->processIdentifier() == other.runningApp->processIdentifier();
    }
};

} // namespace harbex
