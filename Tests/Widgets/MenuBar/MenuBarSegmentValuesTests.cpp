/*
 * Pins the exact text and symbol names that readings turn into before the strip draws them. The
 * functions under test take plain values plus a detail string that picks the wording, so no
 * widget, store or clock is needed here. The tables sit on the edges: rounding halves, a missing
 * reading, a zero divisor, infinity and NaN. Where there is nothing to show, a function gives a
 * dash, an empty text or nullopt, and callers depend on which of these it is.
 */
#include "Widgets/MenuBar/MenuBarSegmentValues.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace harbex;
namespace V = MenuBarSegmentValues;

TEST(MenuBarSegmentValues, BatterySymbolThresholds) {
    struct Row {
        int percent;
        bool charging;
        const char* symbol;
    };
    // The symbol is the nearest quarter, so the steps fall at 12.5, 37.5, 62.5 and 87.5: 12 still
    // gives 0 and 13 gives 25. Charging overrides the level, as 5 and 100 both give the bolt.
    for (const Row& row :
         {Row{0, false, "battery.0percent"}, Row{12, false, "battery.0percent"}, Row{13, false, "battery.25percent"},
          Row{37, false, "battery.25percent"}, Row{38, false, "battery.50percent"}, Row{62, false, "battery.50percent"},
          Row{63, false, "battery.75percent"}, Row{87, false, "battery.75percent"},
          Row{88, false, "battery.100percent"}, Row{100, false, "battery.100percent"}, Row{5, true, "bolt.fill"},
          Row{100, true, "bolt.fill"}}) {
        EXPECT_EQ(V::batterySymbol(V::Battery{row.percent, row.charging}, true), row.symbol) << row.percent;
    }
    // The last argument is the symbol switch: with a battery present and the switch off there is
    // no symbol at all.
    EXPECT_EQ(V::batterySymbol(V::Battery{50, false}, false), std::nullopt);
    // A Mac without a battery shows the empty battery whatever the switch says.
    EXPECT_EQ(V::batterySymbol(std::nullopt, false), "battery.0percent");
    EXPECT_EQ(V::batteryText(V::Battery{73, false}), "73%");
    EXPECT_EQ(V::batteryText(std::nullopt), "");
}

namespace {
// Shares no base class with a real reading. That fiveHour accepts it shows that it is a template,
// which needs a matching shape and not a certain type.
struct FakeReading {
    double percentage;
    Date resetsAt;
    // Inclusive, so at Date(2000) a reading that resets at 2000 already counts as reset; the
    // fourth row relies on this.
    bool hasReset(Date at) const { return at >= resetsAt; }
};
} // namespace

TEST(MenuBarSegmentValues, AIUsageFiveHour) {
    const Date now(1000);
    const FakeReading claude{41.5, Date(2000)};
    const FakeReading codex{90, Date(2000)};
    struct Row {
        std::optional<FakeReading> claude, codex;
        Date at;
        const char* detail;
        const char* text;
    };
    for (const Row& row : {
             Row{claude, codex, now, "used", "42%"},      // Claude wins over Codex
             Row{claude, codex, now, "left", "59% left"}, // 58.5 rounds away from zero
             Row{std::nullopt, codex, now, "used", "90%"},
             Row{claude, codex, Date(2000), "used", "0%"}, // reset: 0 until new data
             Row{claude, std::nullopt, Date(2500), "left", "100% left"},
             Row{std::nullopt, std::nullopt, now, "used", "\u2014"},
         }) {
        // fiveHour chooses the reading and applies the reset, while aiUsageText only words the
        // number. For 41.5 that is 42% used, or 100 − 41.5 = 58.5, shown as 59% left.
        EXPECT_EQ(V::aiUsageText(V::fiveHour(row.claude, row.codex, row.at), row.detail), row.text);
    }
}

TEST(MenuBarSegmentValues, NetworkRatesAreBitsThenDividedByTheUnit) {
    using U = V::NetworkSpeedUnit;
    struct Row {
        const char* detail;
        double down, up;
        U unit;
        const char* text;
    };
    // Rates come in as bytes per second: 156,250 × 8 = 1,250,000 bits, divided by 1,000,000 is
    // 1.25 Mbps. Decimals shrink as the number grows, from 1.25 to 16.0 to 160; zero has none, and
    // infinity becomes a dash.
    for (const Row& row : {
             Row{"both", 156'250, 47'500, U::mbps, "\u2193 1.25  \u2191 0.38 Mbps"},
             Row{"down", 1'000'000, 0, U::megabytesPerSecond, "\u2193 1.00 MB/s"}, // ×8 then ÷8,000,000
             Row{"up", 0, 2'000'000, U::mbps, "\u2191 16.0 Mbps"},
             Row{"down", 20'000'000, 0, U::mbps, "\u2193 160 Mbps"},
             Row{"down", 0, 0, U::kbps, "\u2193 0 Kbps"},
             Row{"down", std::numeric_limits<double>::infinity(), 0, U::gbps, "\u2193 \u2014 Gbps"},
         }) {
        EXPECT_EQ(V::networkText(row.detail, row.down, row.up, row.unit), row.text);
    }
}

TEST(MenuBarSegmentValues, TemperatureBeforeAndAfterReading) {
    // The flag tells whether a reading has been attempted: a missing value is a dash before that
    // and "N/A" after it.
    EXPECT_EQ(V::temperatureText(std::nullopt, false), "\u2014\u00B0");
    EXPECT_EQ(V::temperatureText(std::nullopt, true), "N/A");
    EXPECT_EQ(V::temperatureText(52.5, true), "53 \u00B0C");
}

TEST(MenuBarSegmentValues, MarketsShowAChangeOnlyWithAPositivePreviousClose) {
    struct Row {
        std::optional<double> previousClose;
        const char* detail;
        std::optional<std::string> change;
    };
    // The change is measured against the previous close: (105 − 100) / 100 is +5.00%, and (105 −
    // 110) / 110 is −4.55%, written with a true minus sign, U+2212. A close of zero can't be
    // divided by, so it counts as missing.
    for (const Row& row : {Row{100.0, "priceChange", "+5.00%"}, Row{110.0, "priceChange", "\u22124.55%"},
                           Row{0.0, "priceChange", std::nullopt}, Row{std::nullopt, "priceChange", std::nullopt},
                           Row{100.0, "price", std::nullopt}}) {
        auto text = V::marketText(V::MarketQuote{"AAPL", 105, row.previousClose}, row.detail);
        EXPECT_EQ(text.price, "AAPL 105.00");
        EXPECT_EQ(text.change, row.change);
    }
    EXPECT_EQ(V::marketText(std::nullopt, "price").price, "\u2014");
    // Small prices get more decimals: 1.5 shows four, 105 shows two, and 1234.6 is rounded to a
    // whole number with a thousands separator.
    EXPECT_EQ(V::marketPrice(1234.6), "1,235");
    EXPECT_EQ(V::marketPrice(1.5), "1.5000");
}

TEST(MenuBarSegmentValues, NotesShowTheFirstNonEmptyLine) {
    EXPECT_EQ(V::noteText("\n\nthird\nfourth", "firstLine"), "third");
    EXPECT_EQ(V::noteText("only", "firstLine"), "only");
    EXPECT_EQ(V::noteText("\n\n", "firstLine"), std::nullopt);
    EXPECT_EQ(V::noteText("", "firstLine"), std::nullopt);
    // The "icon" detail gives no text even when the note has some.
    EXPECT_EQ(V::noteText("text", "icon"), std::nullopt);
}

TEST(MenuBarSegmentValues, SystemDiskAndCounts) {
    // Memory is used over total, 1 / 4 = 25%; the CPU share is a fraction, so 0.125 is 12.5% and
    // rounds up to 13%.
    EXPECT_EQ(V::systemText("memory", 0.5, 1, 4), "RAM 25%");
    EXPECT_EQ(V::systemText("cpu", 0.125, 1, 4), "CPU 13%");
    // A total of zero has to give 0% and not divide by it.
    EXPECT_EQ(V::systemText("both", 0.5, 0, 0), "CPU 50%  RAM 0%");
    EXPECT_EQ(V::cpuPercent(std::nan("")), "\u2014%");
    // Used of used + available, as `df` reads it (21016004 K used, 79321184 K available).
    EXPECT_EQ(V::diskPercent(21'016'004, 79'321'184), "21%");
    EXPECT_EQ(V::diskPercent(75, 25), "75%");
    EXPECT_EQ(V::diskPercent(0, 0), "0%");
    // Awake takes the place of the count, although two toggles are on as well.
    EXPECT_EQ(V::quickTogglesText(true, {true, true}), "Awake");
    EXPECT_EQ(V::quickTogglesText(false, {true, false, true, false, false, false}), "2 on");
    EXPECT_EQ(V::mediaText("Song", "Band", "titleArtist"), "Song \u00B7 Band");
    // Without an artist the separator goes too, so no dot is left hanging after the title.
    EXPECT_EQ(V::mediaText("Song", "", "titleArtist"), "Song");
    EXPECT_EQ(V::mediaText("Song", "Band", "title"), "Song");
}
