#pragma once

#include "Dock/Widgets/WidgetSettings.h"
#include "Foundation/Date.h"
#include "Foundation/UserDefaults.h"
#include "Usage/ProviderModel/AIProviderID.h"
#include "Widgets/AIUsage/Store/AIUsageValues.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace harbex {

enum class AIVisualization { gauges, bars };

// "gauges" or "bars" under the setting; anything else gives its declared default.
AIVisualization storedVisualization(const UserDefaults& defaults, const Setting<std::string>& setting);

// What the shared AI-usage card shows, whatever options are on.
struct AIUsageShareContent {
    struct Window {
        enum class Kind { session, weekly, other };
        Kind kind = Kind::session;
        std::string title;
        double used = 0;
        std::optional<std::string> reset; // one line
        bool isStale = false;
        bool operator==(const Window&) const = default;
    };
    struct Stat {
        enum class Kind { tokens = 0, cost = 1, activity = 2 };
        enum class Period { today = 0, yesterday = 1, week = 2, last30 = 3 };
        Kind kind = Kind::tokens;
        Period period = Period::today;
        std::string unit;
        std::string value;
        bool operator==(const Stat&) const = default;
    };
    struct Section {
        AIProviderID provider = AIProviderID::claude;
        std::string name;
        std::string symbol;
        std::optional<std::string> badge;
        std::vector<Window> windows;
        std::vector<Stat> stats;
        std::optional<std::string> note;
        bool operator==(const Section&) const = default;
    };

    Date date;
    bool showsRemaining = false;
    AIVisualization visualization = AIVisualization::bars;
    std::vector<Section> sections;

    bool operator==(const AIUsageShareContent&) const = default;
};

// The options in effect for one rendering.
struct AIUsageShareSelection {
    std::vector<AIProviderID> providers; // in provider order
    bool percentages = false, resetTimes = false, tokens = false, cost = false, today = false, yesterday = false,
         last30 = false, weekly = false, generatedAt = false, footer = false;

    AIUsageShareSelection() = default;
    explicit AIUsageShareSelection(const std::set<std::string>& enabled);
    bool includes(AIProviderID provider) const;

    bool operator==(const AIUsageShareSelection&) const = default;
};

// Taking a snapshot of the usage for the share card, its options, and what
// the card keeps of the content under a selection.
namespace AIUsageShareImage {

struct Option {
    std::string id;
    std::string title;
    std::string group;
    bool isOnByDefault = true;
    bool operator==(const Option&) const = default;
};

// A provider option's default: on unless the setting holds a Boolean false.
bool shown(const UserDefaults& defaults, const Setting<bool>& setting);
std::vector<Option> options(const UserDefaults& defaults);
// The ids the renderer starts with: the stored choice that is still offered,
// or the defaults when nothing is stored.
std::set<std::string> enabledOptions(const UserDefaults& defaults);
// "Harbex AI Usage 2026-12-17.png" in the calendar's zone.
std::string fileName(Date date, const Calendar& calendar = Calendar::current());

AIUsageShareContent makeContent(Date now, const AIUsageValues& values, const UserDefaults& defaults);

// What the card shows of a section under the selection.
std::vector<AIUsageShareContent::Window> windows(const AIUsageShareContent::Section& section,
                                                 const AIUsageShareSelection& selection);
std::vector<AIUsageShareContent::Stat> stats(const AIUsageShareContent::Section& section,
                                             const AIUsageShareSelection& selection);
std::vector<AIUsageShareContent::Section> sections(const AIUsageShareContent& content,
                                                   const AIUsageShareSelection& selection);
// Some shown section keeps at least one window.
bool showsPercentages(const AIUsageShareContent& content, const AIUsageShareSelection& selection);

} // namespace AIUsageShareImage

} // namespace harbex
