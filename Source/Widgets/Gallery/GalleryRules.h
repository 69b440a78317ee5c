#pragma once

#include "Dock/Widgets/DockWidgetKind.h"
#include "Dock/Widgets/WidgetConfiguration.h"
#include "Foundation/Geometry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harbex {

// The gallery's pure decisions: which kinds the sidebar lists, which are in the
// dock already, what a preview is called and where the window goes.
namespace GalleryRules {

inline constexpr double cardWidth = 900;  // points
inline constexpr double cardHeight = 600; // points
inline constexpr double margin = 24;      // points of shadow room on every side
inline constexpr double previewRadius = 13.0078125;

// The kind's line in the gallery, from its descriptor.
std::string_view galleryBlurb(DockWidgetKind kind);

// Addable kinds whose title or blurb holds the trimmed query, case-insensitively.
std::vector<DockWidgetKind> kinds(std::string_view query);
// A kind with fewer than two faces that the stored list holds, enabled or not.
bool isPresent(DockWidgetKind kind, const std::vector<WidgetConfiguration>& widgets);

// "kind|style|size"; the middle part is empty without a style.
std::string previewKey(DockWidgetKind kind, std::optional<WidgetStyle> style, WidgetSize size);
// "Add Clock (Pomodoro), Small, to the Dock".
std::string helpText(DockWidgetKind kind, std::optional<WidgetStyle> style, WidgetSize size);
std::string capitalised(WidgetSize size);
Size previewCardSize(WidgetSize size);
// The sizes the detail pane shows for a kind: those it offers (small alone for search).
std::vector<WidgetSize> previewSizes(DockWidgetKind kind);
// The window (card plus margins) centred over `area`, on whole points.
Rect panelFrame(Rect area);

} // namespace GalleryRules
} // namespace harbex
