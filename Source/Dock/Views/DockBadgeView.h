#pragma once

#include "UI/View.h"

#include <optional>
#include <string>

namespace harbex {

// An app's badge on its tile: a red capsule s = max(12, 0.3 × icon) high and
// at least as wide, overhanging the icon's top-right corner, pulsing once when
// its text changes. Nothing when there is no text. Test id "<testId>".
ui::View DockBadgeView(const std::optional<std::string>& label, double iconLength, const std::string& testId = "badge");

} // namespace harbex
