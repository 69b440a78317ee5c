#pragma once

#include "Platform/RunningApplication.h"

#include <string>

namespace harbex {

// One app, folder or Trash tile of the dock. Widgets, separators and the
// launcher are not items: the layout engine makes their slots from tokens.
struct DizeDoem {
    enum class Kind { app, trash, folder };

    // A pinned app's path as its entry holds it, an unpinned running app's
    // standardized bundle path, a recent app's path, "folder:" + UUID, or "trash".
    std::string id;
    Kind kind = Kind::app;
    // A path: the app, the Finder folder's stored path, "/" for an app folder, the Trash folder.
    std::string url;
    std::string name;
    bool isPinned = false;
    RunningApplicationRef runningApp;

    // Running apps are the same when their process ids are.
    bool operator==(const DizeDoem& other) const;
};

} // namespace harbex
