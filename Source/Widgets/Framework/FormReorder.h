#pragma once

#include "Shell/SettingsReorder.h"
#include "UI/View.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace harbex {

// The drag handles of a form section's reorderable rows (the world-clock
// cities, the watchlist). The rows stand at a fixed pitch, so the reorder
// model knows their frames without a layout; a drag moves the handle's row
// to before the row whose middle the pointer passes.
struct FormReorder {
    static constexpr double rowHeight = 20; // points, a row's content
    // A row's content, its padding above and below, and the divider under it.
    static constexpr double pitch = rowHeight + 14 + 1;

    using Reorder = SettingsReorder<std::string>;

    // Keeps the model's order equal to the rows and sets the move to perform.
    static void prepare(Reorder& reorder, std::vector<std::string> order,
                        std::function<void(const std::set<std::size_t>&, std::size_t)> onMove);
    // The handle of the row `id`; the model must outlive the rows.
    static ui::View handle(Reorder& reorder, const std::string& id, const std::string& testId);
};

} // namespace harbex
