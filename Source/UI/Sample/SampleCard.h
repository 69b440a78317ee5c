#pragma once

#include "UI/View.h"

namespace harbex::ui::sample {

// What the sample card shows; the sample window keeps it and rebuilds on change.
struct SampleCardState {
    double fiveHourUsed = 0.42;
    double weeklyUsed = 0.71;
    bool showsRemaining = false;
    int style = 0; // 0 bars, 1 gauges
};

// A small usage card: a header, two limit gauges, a ring, a toggle and a menu.
View sampleCard(const SampleCardState& state, const std::function<void(SampleCardState)>& change);

} // namespace harbex::ui::sample
