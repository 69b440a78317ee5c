/*
 * Checks axis ticks at two levels. The first two tests compare tick labels, and for time ticks
 * also the end values, with worked tables, including ranges that yield a single tick or none. The
 * last renders one chart with and without its axes and counts solid pixels where labels belong, so
 * it needs working text drawing as well as tick arithmetic.
 */
#include "UI/ChartTicks.h"
#include "UI/Qt/Render.h"

#include <gtest/gtest.h>

using namespace harbex;
using namespace harbex::ui;

namespace {

std::vector<std::string> labels(const std::vector<ChartTick>& ticks) {
    std::vector<std::string> out;
    for (const ChartTick& tick : ticks)
        out.push_back(tick.label);
    return out;
}

} // namespace

TEST(ChartTicks, TimeLabelsShowTheHourUnderTwoDaysAndTheDayAfter) {
    const Calendar utc(TimeZone::utc());
    const double start = 1'700'000'000; // 14 Nov 2023 22:13:20 UTC
    struct Case {
        double span; // seconds
        int count;
        std::vector<std::string> expected;
    };
    // Ticks split the span into count - 1 equal steps with both ends included: 6 h over 4 ticks is
    // 21600 / 3 = 7200 s, hence labels two hours apart.
    for (const Case& c : {
             Case{6 * 3600, 4, {"22:13", "00:13", "02:13", "04:13"}},
             Case{2 * 86400 - 60, 2, {"22:13", "22:12"}},
             Case{2 * 86400, 3, {"14 Nov", "15 Nov", "16 Nov"}},
             Case{30 * 86400, 4, {"14 Nov", "24 Nov", "4 Dec", "14 Dec"}},
         }) {
        const auto ticks = timeAxisTicks(start, start + c.span, c.count, utc);
        EXPECT_EQ(labels(ticks), c.expected) << c.span;
        // Fatal on mismatch, because front() and back() below are undefined on an empty vector.
        ASSERT_EQ(ticks.size(), std::size_t(c.count));
        EXPECT_EQ(ticks.front().value, start);
        EXPECT_EQ(ticks.back().value, start + c.span);
    }
    // A zero-length span collapses to one tick whatever the count; a reversed span or a zero count
    // gives none.
    EXPECT_EQ(labels(timeAxisTicks(start, start, 4, utc)), std::vector<std::string>{"22:13"});
    EXPECT_TRUE(timeAxisTicks(start, start - 1, 4, utc).empty());
    EXPECT_TRUE(timeAxisTicks(start, start + 10, 0, utc).empty());
}

TEST(ChartTicks, ValueTicksAreRoundStepsInsideTheRange) {
    struct Case {
        double minimum, maximum;
        std::vector<std::string> expected;
    };
    // Ticks are multiples of the step, so range ends appear only when they are multiples too: -5
    // to 5 steps by 2 from -4 to 4.
    for (const Case& c : {
             Case{0, 100, {"0", "20", "40", "60", "80", "100"}},
             Case{0, 1, {"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}},
             Case{0, 37, {"0", "10", "20", "30"}},
             Case{-5, 5, {"-4", "-2", "0", "2", "4"}},
             Case{0.2, 0.9, {"0.2", "0.4", "0.6", "0.8"}},
             Case{1200, 4800, {"2000", "3000", "4000"}},
             Case{-3, 7, {"-2", "0", "2", "4", "6"}},
         })
        EXPECT_EQ(labels(valueAxisTicks(c.minimum, c.maximum)), c.expected) << c.minimum << "…" << c.maximum;
    EXPECT_TRUE(valueAxisTicks(1, 1).empty());
    EXPECT_TRUE(valueAxisTicks(0, std::numeric_limits<double>::infinity()).empty());
}

TEST(ChartTicks, AxisLabelsShrinkThePlotAndDrawText) {
    ChartSpec spec;
    spec.marks = {ChartMark{MarkKind::area, {{1'700'000'000, 0}, {1'700'003'600, 80}, {1'700'007'200, 40}}}};
    // Grid lines could otherwise count as ink in the sampled areas.
    spec.showsGrid = false;
    const QImage bare = renderToImage(Chart(spec).frame(240, 120), {240, 120}, 1);
    spec.showsTimeAxis = spec.showsValueAxis = true;
    const QImage labelled = renderToImage(Chart(spec).frame(240, 120), {240, 120}, 1);
    // The x1 and y1 bounds are exclusive, so 240 and 120 stay inside the image.
    auto inked = [](const QImage& image, int x0, int y0, int x1, int y1) {
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                count += qAlpha(image.pixel(x, y)) > 60; // text, not the area's fading fill
        return count;
    };
    // Dates under the plot, values on its trailing side, where the bare chart draws nothing solid.
    EXPECT_EQ(inked(bare, 60, 110, 180, 120), 0);
    EXPECT_GT(inked(labelled, 60, 110, 180, 120), 10);
    EXPECT_EQ(inked(bare, 224, 0, 240, 20), 0);
    EXPECT_GT(inked(labelled, 224, 0, 240, 20), 5);
}
