/*
 * Checks the figures behind a ring gauge and a sparkline: ringFigures gives an arc and a percent
 * text, sparklinePoints maps samples to x and y in a box whose y grows downwards.
 */
#include "Widgets/System/GaugeFigures.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace harbex;

namespace {

TEST(GaugeFiguresTests, RingArcsAndTexts) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double fraction;
        std::optional<double> arc;
        const char* text;
    };
    // The arc is capped at a full ring while the text isn't: 1.3 gives 1.0 and 130. Zero or less
    // draws no arc, and -0.004 reads 0, not -0.
    const Case cases[] = {
        {0.456, 0.456, "46"},
        {1.3, 1.0, "130"},
        {-0.2, std::nullopt, "-20"},
        {0, std::nullopt, "0"},
        {-0.004, std::nullopt, "0"},
        {std::nan(""), std::nullopt, "\u2014"},
        {inf, std::nullopt, "\u2014"},
        {-inf, std::nullopt, "\u2014"},
        {1e300, std::nullopt, "\u2014"},
    };
    for (const Case& c : cases) {
        auto figures = ringFigures(c.fraction);
        EXPECT_EQ(figures.arc, c.arc) << c.fraction;
        EXPECT_EQ(figures.text, c.text) << c.fraction;
    }
    EXPECT_EQ(ringFigures(0.5, std::string("52 \u00B0C")).text, "52 \u00B0C");
}

TEST(GaugeFiguresTests, SparklinePoints) {
    using Points = std::vector<std::pair<double, double>>;
    EXPECT_TRUE(sparklinePoints({}, 1, 100, 40).empty());
    EXPECT_EQ(sparklinePoints({0, 1}, 1, 100, 40), (Points{{0, 40}, {100, 0}}));
    // 2 exceeds the maximum 1 and is held at the top (y 0); 0.5 lands halfway at 20; NaN falls to
    // the bottom at 40.
    EXPECT_EQ(sparklinePoints({2, 0.5, std::nan("")}, 1, 100, 40), (Points{{0, 0}, {50, 20}, {100, 40}}));
    EXPECT_EQ(sparklinePoints({0, 5}, 0, 10, 10), (Points{{0, 10}, {10, 0}})); // no division by zero
}

} // namespace
