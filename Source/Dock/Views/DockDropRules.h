#pragma once

#include "UI/View.h"

#include <optional>
#include <string>
#include <vector>

namespace harbex {

// The decisions of a drop onto a dock tile, apart from the views that ask them.
namespace DockDropRules {

// Whether a dock drag at `location` along a tile of `length` has gone far
// enough into it to reorder rather than to aim at a folder: past 80 % coming
// from before it in `entries`, before 20 % coming from after it (or when
// either is not an entry, at either end). The middle 60 % aims at a folder.
bool pastMiddle(double location, double length, const std::string& dragged, const std::string& tile,
                const std::vector<std::string>& entries);

// What a drag of files over a tile proposes: a copy while the model has not
// decided or accepts; when it refuses, forbidden unless Command and Option are both held.
ui::DropOperation fileProposal(std::optional<bool> accepted, ui::KeyModifier modifiers);

} // namespace DockDropRules

} // namespace harbex
