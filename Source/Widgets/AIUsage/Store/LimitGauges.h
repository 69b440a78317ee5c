#pragma once

#include "Foundation/Date.h"
#include "Foundation/EarliestDateWatch.h"
#include "Usage/ProviderModel/ProviderSnapshot.h"
#include "Usage/Providers/ClaudeAccountLimits.h"
#include "Widgets/AIUsage/Store/CodexLimitReading.h"
#include "Widgets/AIUsage/Store/LiveModelWindow.h"

#include <optional>
#include <string>
#include <vector>

namespace harbex {

// One limit as the gauges and bars draw it.
struct LimitGaugeData {
    std::string id;
    std::string title;
    double used = 0; // fraction 0…1
    std::optional<std::string> reset;
    std::optional<std::string> staleNote;

    bool operator==(const LimitGaugeData&) const = default;
};

// An Antigravity pool and its gauges.
struct LimitGaugePool {
    std::string name;
    std::vector<LimitGaugeData> gauges;

    bool operator==(const LimitGaugePool&) const = default;
};

// Turns plan-limit readings into gauges: the used fraction (0 once reset,
// clamped, 0 when not finite), the one-line reset text and the stale note of a
// reading unseen for more than an hour.
namespace LimitGauges {

inline constexpr double staleAfter = 3600;  // seconds
inline constexpr double weeklyFrom = 86400; // seconds: a model window this long or longer is weekly

// While one lives, the gauges made on its thread note when their texts next
// change by time alone (a reset, a minute of the countdown to it or of the
// time since the reading, the reading turning stale): a card that shows them
// is drawn again then rather than looked at every second. A watch around
// another sees what the inner one saw.
class ChangeWatch : public EarliestDateWatch<ChangeWatch, true> {};

// The fraction a reading shows.
double usedFraction(double percentage, bool hasReset);
bool isStale(Date observedAt, bool hasReset, Date now);

LimitGaugeData gauge(std::string id, std::string title, const ClaudeAccountLimits::Reading& reading, bool showDay,
                     Date now);
LimitGaugeData gauge(std::string id, std::string title, const CodexLimitReading& reading, bool showDay, Date now);

// Five-hour, weekly and, in detailed mode, one per model window.
std::vector<LimitGaugeData> claude(const ClaudeAccountLimits& limits, const std::vector<LiveModelWindow>& models,
                                   bool detailed, Date now);
// Primary, secondary (titled by its length) and one per model window.
std::vector<LimitGaugeData> codex(const std::optional<CodexLimits>& limits, const std::vector<LiveModelWindow>& models,
                                  Date now);
// The snapshot's pools in its ranking, each with its windows; windows without a pool are not shown.
std::vector<LimitGaugePool> antigravity(const ProviderSnapshot& quota, Date now);

// The live answer's per-model windows as readings.
std::vector<LiveModelWindow> modelWindows(const ProviderSnapshot& snapshot);
// The live answer's session and weekly windows as Codex's two limits.
CodexLimits codexLimits(const ProviderSnapshot& snapshot);

} // namespace LimitGauges

} // namespace harbex
