#pragma once

#include "Dock/Widgets/WidgetConfiguration.h"
#include "Shell/ShellSettings.h"

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace harbex {

// The Widgets page's list: the dock's widgets in the order the Dock shows
// them for the active profile, moved only among the places widgets hold.
namespace WidgetsPage {

std::vector<WidgetConfiguration> storedWidgets();
// The active profile's full entry list with the stored widgets placed.
std::vector<std::string> dockOrder(const std::vector<WidgetConfiguration>& widgets);
// The widgets other than search, in the order the entry list places them.
std::vector<WidgetConfiguration> widgetsInDockOrder(const std::vector<WidgetConfiguration>& widgets,
                                                    const std::vector<std::string>& dockOrder);
// The widgets trade the places widgets already hold; apps never move. Nothing
// is written for an unchanged order; a locked layout is refused with the notice.
void moveWidgets(const std::set<std::size_t>& offsets, std::size_t destination);
// A widget of `kind` appended to "dockWidgets", its row opened.
WidgetConfiguration addWidget(DockWidgetKind kind);
// The kinds the add menu offers.
std::vector<DockWidgetKind> offeredKinds(const std::vector<WidgetConfiguration>& widgets);
// "Digital · Medium", or just "Small" for a kind without faces.
std::string subtitle(const WidgetConfiguration& widget);
// The open-state key of a widget's row.
std::string sectionKey(const UUID& id);

inline constexpr const char* openGalleryNotification = "Harbex.openWidgetGallery";

// The search's way to the AI-usage widget's advanced settings.
inline constexpr const char* aiAdvancedAnchor = "widgets.aiAdvanced";
// Whether that group is open (false when absent).
// When `target` is that anchor: opens the row of the first AI-usage widget in
// stored order (when there is one) and the group itself, so that the anchor
// is on the page for the deep link to scroll to; true. Any other target: nothing.
bool followDeepLink(const std::optional<std::string>& target, const std::vector<WidgetConfiguration>& widgets);

} // namespace WidgetsPage

// The "Card Look" section: five values every widget card reads live.
namespace WidgetCardLook {

struct Slider {
    const char* title;
    const char* key;
    double defaultValue;
    double upper;
};
const std::vector<Slider>& sliders();
// Glass and exactly the default numbers (a stored style that names none counts as glass).
bool isDefault();
void reset();
// The value as a whole percentage: 0.05 reads "5%".
std::string valueText(double value);
// A row's own reset shows from 0.005 away from its default.
bool rowIsDefault(double value, double defaultValue);

} // namespace WidgetCardLook

} // namespace harbex
