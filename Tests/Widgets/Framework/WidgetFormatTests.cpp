/*
 * Compares formatted percentages, byte counts, durations and rounded integers with tables of
 * expected results. The fixture sets ICU's default locale to US before each of its tests and puts
 * the old one back afterwards, because the separators in the text follow that default. The
 * rounding test yields integers, so it runs without the fixture.
 */
#include "Widgets/Framework/WidgetFormat.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <unicode/locid.h>

namespace harbex {
namespace {

class WidgetFormatTests : public ::testing::Test {
protected:
    void SetUp() override {
        UErrorCode status = U_ZERO_ERROR;
        // The old default has to be read before it is replaced. It belongs to the whole process,
        // so without TearDown later tests would inherit the change.
        previous = icu::Locale::getDefault();
        icu::Locale::setDefault(icu::Locale::getUS(), status);
    }
    void TearDown() override {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(previous, status);
    }
    icu::Locale previous;
};

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST_F(WidgetFormatTests, PercentClampsAndRoundsHalvesAwayFromZero) {
    // Finite values are clamped to 0 to 1, but infinities give a dash instead of 0% or 100%. 0.125
    // is exact in binary, so 12.5 is a true half and must become 13, where rounding to even would
    // give 12.
    const std::vector<std::pair<double, std::string>> cases{
        {0.423, "42%"}, {1.7, "100%"}, {-0.2, "0%"}, {0.995, "100%"}, {0.004, "0%"}, {0.005, "1%"},
        {0.125, "13%"}, {0, "0%"},     {1, "100%"},  {-inf, "–"},     {inf, "–"},    {nan, "–"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(WidgetFormat::percent(value), text) << value;
}

TEST_F(WidgetFormatTests, DiskBytesUsesDecimalUnitsWithDigitsBySize) {
    // Three significant digits are kept: 1.50, 15.0, 150. The unit is chosen before rounding, so
    // 999,999 stays in KB and reads 1,000 KB. PB is the last unit, so larger counts just grow in
    // front of it.
    const std::vector<std::pair<std::uint64_t, std::string>> cases{
        {0, "0 bytes"},
        {999, "999 bytes"},
        {1000, "1.00 KB"},
        {1500, "1.50 KB"},
        {15'000, "15.0 KB"},
        {150'000, "150 KB"},
        {999'999, "1,000 KB"},
        {2'500'000'000'000, "2.50 TB"},
        {1'200'000'000'000'000'000, "1,200 PB"},
        {std::numeric_limits<std::uint64_t>::max(), "18,447 PB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(WidgetFormat::diskBytes(bytes), text) << bytes;
}

TEST_F(WidgetFormatTests, DiskBytesFollowsTheLocalesSeparators) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale::getGermany(), status);
    EXPECT_EQ(WidgetFormat::diskBytes(1500), "1,50 KB");
    EXPECT_EQ(WidgetFormat::diskBytes(999'999), "1.000 KB");
}

TEST_F(WidgetFormatTests, DurationDropsTheSmallestUnitPastEachStep) {
    // Units are cut off, not rounded: 59 seconds is 0m, and 345,599, one second short of four
    // days, is 3d 23h. 1e300 is finite but still gives the dash.
    const std::vector<std::pair<double, std::string>> cases{
        {0, "0m"},       {59, "0m"},          {2700, "45m"},     {3599, "59m"},       {3600, "1h 0m"},
        {7500, "2h 5m"}, {86'399, "23h 59m"}, {86'400, "1d 0h"}, {345'599, "3d 23h"}, {nan, "–"},
        {inf, "–"},      {-inf, "–"},         {1e300, "–"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(WidgetFormat::duration(seconds), text) << seconds;
}

TEST(WidgetRounding, HalvesAwayFromZeroAndNothingForWhatHasNoInteger) {
    EXPECT_EQ(WidgetFormat::roundedHalfAwayFromZero(2.5), 3);
    EXPECT_EQ(WidgetFormat::roundedHalfAwayFromZero(-2.5), -3);
    // The largest double below 0.5. Adding 0.5 and taking the floor would wrongly give 1, because
    // the sum itself rounds up to 1.
    EXPECT_EQ(WidgetFormat::roundedHalfAwayFromZero(0.49999999999999994), 0);
    EXPECT_EQ(WidgetFormat::roundedHalfAwayFromZero(-0.4), 0);
    EXPECT_EQ(WidgetFormat::roundedHalfAwayFromZero(9.2e18), std::int64_t(9'200'000'000'000'000'000));
    // A 64-bit signed integer ends near 9.22e18, so 9.2e18 still converts and 9.3e18 has no
    // result.
    EXPECT_EQ(WidgetFormat::roundedHalfAwayFromZero(9.3e18), std::nullopt);
    EXPECT_EQ(WidgetFormat::roundedHalfAwayFromZero(-9.3e18), std::nullopt);
    EXPECT_EQ(WidgetFormat::roundedHalfAwayFromZero(nan), std::nullopt);
    EXPECT_EQ(WidgetFormat::roundedHalfAwayFromZero(inf), std::nullopt);
}

} // namespace
} // namespace harbex
