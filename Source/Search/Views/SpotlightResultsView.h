#pragma once

#include "Foundation/Date.h"
#include "Search/SpotlightSearch.h"
#include "UI/Menu.h"
#include "UI/View.h"

#include <functional>
#include <optional>
#include <string>

namespace harbex {

namespace ui {
class Pasteboard;
}

// What the results list does when asked; the defaults go through the workspace
// (an argument vector, never a shell) and the shared pasteboard. A found file
// is opened in its default application, never run.
struct SpotlightResultsActions {
    std::function<void()> onOpen; // after anything opened or revealed (closes the launcher)
    std::function<void(const std::string& path)> open;
    std::function<void(const std::string& path)> reveal;
    // "Show All in File Manager": the desktop's file manager on the home the
    // search covers (no file manager takes a search from another program);
    // the simulated Finder's search where files do not open on the desktop.
    std::function<void(const std::string& text)> showAll;
    // The dock's "Keep in Dock" / "Remove from Dock" item, when the dock is there.
    std::function<std::optional<ui::MenuItem>(const std::string& path)> keepInDockItem;
    ui::Pasteboard* pasteboard = nullptr;
    Date now;

    static SpotlightResultsActions standard(std::function<void()> onOpen, Date now);
};

// "On This Computer": the header with progress and "Show All in File Manager", then the
// groups of the search under their kind titles, one row per hit.
ui::View SpotlightResultsView(const SpotlightSearch& search, const std::string& text,
                              const SpotlightResultsActions& actions);

// One hit: icon, name, place (its start elided) and a relative date.
ui::View SpotlightRow(const SpotlightSearch::Hit& hit, const SpotlightResultsActions& actions);
std::vector<ui::MenuItem> spotlightRowMenu(const SpotlightSearch::Hit& hit, const SpotlightResultsActions& actions);

// "yesterday", "3 hours ago", "in 2 days": named where a name exists, wide units otherwise.
std::string relativeDateText(Date date, Date now);

} // namespace harbex
