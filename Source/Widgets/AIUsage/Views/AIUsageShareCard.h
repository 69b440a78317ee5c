#pragma once

#include "UI/View.h"
#include "Widgets/AIUsage/Store/AIUsageShare.h"

#include <string>

namespace harbex {

// The look shared by every share card: a dark card, white text in three strengths.
namespace ShareCardStyle {
inline constexpr double width = 600; // points
Color primary();
Color secondary();
Color tertiary();
Color background();
// A rounded block of white at 7.5 % behind the content.
ui::View card(ui::View content);
// The application's icon, "Harbex" and the subtitle.
ui::View header(const std::string& subtitle, const std::string& iconPath = {});
} // namespace ShareCardStyle

// The shared AI-usage image: the header, a block per provider (limits, then
// the local figures in columns) and the footer line, under a selection.
namespace AIUsageShareCard {
ui::View body(const AIUsageShareContent& content, const AIUsageShareSelection& selection,
              const std::string& iconPath = {});
} // namespace AIUsageShareCard

} // namespace harbex
