/*
 * Pins the exact texts and numbers for network speed, latency and temperature, with tables of
 * inputs run through SpeedUnit, SpeedTestMath and TemperatureMonitor. The tests share a fixture
 * that switches ICU's default locale to US English and puts the old one back, because the expected
 * strings contain US decimal points and grouping commas. Values that can't be shown become an em
 * dash.
 */
#include "Widgets/System/NetworkSpeedUnit.h"
#include "Widgets/System/SpeedTestMath.h"
#include "Widgets/System/TemperatureMonitor.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <unicode/locid.h>

using namespace harbex;

namespace {

class SystemFormatTests : public ::testing::Test {
protected:
    // The ICU default locale belongs to the whole process, so the old one is saved before the
    // switch and restored for tests that run later.
    void SetUp() override {
        UErrorCode status = U_ZERO_ERROR;
        previous = icu::Locale::getDefault();
        icu::Locale::setDefault(icu::Locale::getUS(), status);
    }
    void TearDown() override {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(previous, status);
    }
    icu::Locale previous;
};

constexpr double inf = std::numeric_limits<double>::infinity();

TEST_F(SystemFormatTests, SpeedNumbersInEveryUnit) {
    using U = NetworkSpeedUnit;
    struct Case {
        U unit;
        double bits;
        const char* number;
        const char* compact;
    };
    // Input is in bits per second, and byte units divide by 8: 12,000,000 bits are 1.50 MB/s.
    // Negative finite rates are held at 0. The two forms can differ: 100 MB/s is 100.00 but
    // compact 100, and 5 kB/s is 5 but compact 5.00.
    const Case cases[] = {
        {U::mbps, 0, "0", "0"},
        {U::mbps, -5, "0", "0"},
        {U::kbps, -1e9, "0", "0"},
        {U::mbps, 12'345'678, "12.3", "12.3"},
        {U::mbps, 5'000'000, "5.00", "5.00"},
        {U::mbps, 250'000'000, "250", "250"},
        {U::gbps, 1'200'000'000, "1.20", "1.20"},
        {U::kbps, 1'500'000, "1,500", "1,500"},
        {U::megabytesPerSecond, 12'000'000, "1.50", "1.50"},
        {U::megabytesPerSecond, 80'000'000'000, "10,000", "10,000"},
        {U::megabytesPerSecond, 800'000'000, "100.00", "100"},
        {U::kilobytesPerSecond, 800'000, "100", "100"},
        {U::kilobytesPerSecond, 40'000, "5", "5.00"},
        {U::mbps, std::nan(""), "\u2014", "\u2014"},
        {U::gbps, inf, "\u2014", "\u2014"},
        {U::kbps, -inf, "\u2014", "\u2014"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SpeedUnit::rawValue(c.unit) + " " + std::to_string(c.bits));
        EXPECT_EQ(SpeedUnit::number(c.unit, c.bits), c.number);
        EXPECT_EQ(SpeedUnit::compactNumber(c.unit, c.bits), c.compact);
    }
}

TEST_F(SystemFormatTests, TheStoredUnitSetting) {
    EXPECT_EQ(SpeedUnit::fromSetting(std::string("gbps")), NetworkSpeedUnit::gbps);
    EXPECT_EQ(SpeedUnit::fromSetting(std::string("")), NetworkSpeedUnit::mbps);
    EXPECT_EQ(SpeedUnit::fromSetting(std::nullopt), NetworkSpeedUnit::mbps);
    for (NetworkSpeedUnit unit : SpeedUnit::all())
        EXPECT_EQ(SpeedUnit::fromRawValue(SpeedUnit::rawValue(unit)), unit);
    EXPECT_EQ(SpeedUnit::label(NetworkSpeedUnit::megabytesPerSecond), "MB/s");
}

TEST_F(SystemFormatTests, Milliseconds) {
    // The number of decimals follows the unrounded value: 9.96 is below 10, so it keeps one
    // decimal and reads 10.0, while 12.5 rounds to 13.
    const std::pair<double, const char*> cases[] = {
        {-1, "\u2014"}, {std::nan(""), "\u2014"}, {inf, "\u2014"},      {1e9, "\u2014"}, {12.5, "13"}, {4.46, "4.5"},
        {0, "0.0"},     {9.96, "10.0"},           {123456.4, "123456"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(SpeedTestMath::milliseconds(value), text) << value;
}

TEST_F(SystemFormatTests, MedianAndJitter) {
    // The input needn't be sorted: 1, 2, 3, 4 has the middle pair 2 and 3, hence 2.5.
    EXPECT_EQ(SpeedTestMath::median({4, 1, 3, 2}), 2.5);
    EXPECT_EQ(SpeedTestMath::median({5, 1, 3}), 3);
    EXPECT_EQ(SpeedTestMath::median({}), 0);
    // No difference across rounds: (2 + 1 + 0) / 3, not counting |30 − 21|.
    EXPECT_EQ(SpeedTestMath::jitter({{20, 22, 21}, {30, 30}}), 1);
    EXPECT_EQ(SpeedTestMath::jitter({{20}, {}}), 0);
}

TEST_F(SystemFormatTests, TemperatureTexts) {
    // -0.4 must lose its sign when it rounds to 0; a huge finite reading such as 1e300 gets the
    // dash just like infinity.
    const std::pair<std::optional<double>, const char*> cases[] = {
        {47.5, "48 \u00B0C"}, {47.4, "47 \u00B0C"}, {-0.4, "0 \u00B0C"}, {std::nan(""), "\u2014"},
        {inf, "\u2014"},      {-inf, "\u2014"},     {1e300, "\u2014"},   {std::nullopt, "\u2014"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(TemperatureMonitor::text(value), text);
}

} // namespace
