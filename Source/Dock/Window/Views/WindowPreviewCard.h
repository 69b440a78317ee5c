#pragma once

#include "Dock/Window/WindowPreviewCardModel.h"
#include "UI/View.h"

namespace harbex {

// The hover card: the app's header and up to four window pictures that can be
// pointed at, clicked and dragged to reorder.
namespace WindowPreviewCard {

inline constexpr double margin = 40; // transparent, around the card
inline constexpr double pictureHeight = 104;

ui::View body(WindowPreviewCardModel& model);
// The header's count: none below 2, "N windows", or "4 of N windows".
std::string countText(std::size_t previews);
double pictureWidth(const WindowPreview& preview);

} // namespace WindowPreviewCard

} // namespace harbex
