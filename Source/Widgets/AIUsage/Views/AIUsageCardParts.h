#pragma once

#include "Foundation/Color.h"
#include "UI/View.h"
#include "Widgets/AIUsage/Store/AIUsageShare.h"
#include "Widgets/AIUsage/Store/LimitGauges.h"

#include <optional>
#include <string>
#include <vector>

namespace harbex::AIUsageCardParts {

// The card header: icon and "Name · Plan", the freshness text at the trailing edge.
ui::View providerCardHeader(const std::string& name, const std::optional<std::string>& plan, const std::string& symbol,
                            Color tint, const std::optional<std::string>& updated, bool compact);
// "LOCAL USAGE ON THIS COMPUTER" and an optional detail line.
ui::View cardSectionTitle(const std::string& title, const std::optional<std::string>& detail = std::nullopt);
ui::View limitNoteCell(const std::string& text, bool compact);

// Green below 60 % used, yellow below 85 %, red from there.
Color usageColor(double used);

// One limit as a ring with the percentage inside, the title, reset and stale note under it.
ui::View limitGauge(const LimitGaugeData& data, bool showsRemaining, double diameter = 58);
// One limit as a bar row: title and percentage over a bar, reset and stale note under it.
ui::View limitBarRow(const LimitGaugeData& data, bool showsRemaining, bool compact);
// Bars two to a row; an odd count with a note puts the note in the free place.
ui::View limitBarList(const std::vector<LimitGaugeData>& gauges, bool showsRemaining,
                      const std::optional<std::string>& note, bool compact);
// Rings three to a row, the note under them.
ui::View limitGaugeGrid(const std::vector<LimitGaugeData>& gauges, bool showsRemaining,
                        const std::optional<std::string>& note);
ui::View limitDisplay(const std::vector<LimitGaugeData>& gauges, bool showsRemaining, AIVisualization style,
                      const std::optional<std::string>& note, bool compact);

// The used or remaining percentage of a gauge as shown.
std::string shownPercent(const LimitGaugeData& data, bool showsRemaining);

} // namespace harbex::AIUsageCardParts
