#pragma once

#include "Foundation/Date.h"
#include "Foundation/Published.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace harbex {

// The tile a dragged tile would make a folder with or go into: the one hovered,
// armed after a short wait (0.15 s over a folder, 0.5 s over anything else)
// while a drag is under way, and highlighted while armed. The dock model holds
// one. Main thread only.
class FolderDropTarget {
public:
    // `dragging` tells whether a tile is being dragged when the wait is over.
    explicit FolderDropTarget(std::function<bool()> dragging);
    ~FolderDropTarget();
    FolderDropTarget(const FolderDropTarget&) = delete;
    FolderDropTarget& operator=(const FolderDropTarget&) = delete;

    // The highlighted target.
    Published<std::optional<std::string>> targetID;

    struct Hover {
        std::string target;
        Date since;
    };
    std::optional<Hover> hover;
    // The target a drop combines with, kept after the highlight leaves.
    std::optional<std::string> armed;

    void hoverOver(const std::string& target);
    // The pointer left `target` (any target when none): the highlight goes, the arming stays.
    void endHover(const std::optional<std::string>& target);
    void disarm();

private:
    void clearHighlight();

    std::function<bool()> dragging;
    // Counts hovers, so that a wait armed for an earlier hover over the same
    // target does not arm a later one early.
    std::uint64_t hoverCount = 0;
    std::shared_ptr<FolderDropTarget*> self;
};

} // namespace harbex
