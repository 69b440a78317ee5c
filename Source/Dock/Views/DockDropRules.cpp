/*
 * Decides from plain values whether a drag over a tile reorders and whether files may drop.
 */
#include "Dock/Views/DockDropRules.h"

#include <algorithm>

namespace harbex::DockDropRules {

bool pastMiddle(double location, double length, const std::string& dragged, const std::string& tile,
                const std::vector<std::string>& entries) {
    // The lower bound of 1 keeps a zero length from dividing by zero.
    const double f = location / std::max(length, 1.0);
    const auto from = std::find(entries.begin(), entries.end(), dragged);
    const auto to = std::find(entries.begin(), entries.end(), tile);
    if (from == entries.end() || to == entries.end())
        return f <= 0.2 || f >= 0.8;
    // Coming from before a tile 50 long, reordering starts at 40; from after it, at 10.
    return from < to ? f >= 0.8 : f <= 0.2;
}

ui::DropOperation fileProposal(std::optional<bool> accepted, ui::KeyModifier modifiers) {
    if (!accepted || *accepted)
        return ui::DropOperation::copy;
    const unsigned both = static_cast<unsigned>(ui::KeyModifier::command | ui::KeyModifier::option);
    // Further modifiers held besides these two change nothing.
    return (static_cast<unsigned>(modifiers) & both) == both ? ui::DropOperation::copy : ui::DropOperation::forbidden;
}

} // namespace harbex::DockDropRules
