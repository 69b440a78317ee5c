/*
 * Tests the network, temperature and system popups and the metric cell of the speed test, both as
 * plain logic and as laid-out views. Each popup is a value: a test fills its data, calls body()
 * and wraps the result in panel(), then an Inspector looks up texts, frames or tap targets. Since
 * body() reads the data when it is called, a change to the data needs a new body and a new
 * Inspector. The render tests also write PNG sheets for viewing, and time is passed in as a number
 * or moved by a ManualClock.
 */
#include "Foundation/MainQueue.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/Snapshot.h"
#include "Widgets/System/SystemMonitor.h"
#include "Widgets/System/Views/SystemPopups.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>

namespace harbex {
namespace systempopupstests {

using namespace ui;
using Metric = SpeedTest::Metric;
using Kind = SpeedTest::PhaseKind;
using Content = SpeedMetricCell::Content;

std::string pngPath(const std::string& name) {
    // Creating the folder on each call is harmless if it exists, and lets any test run first or
    // alone.
    std::filesystem::create_directories(HARBEX_PNG_DIR);
    return std::string(HARBEX_PNG_DIR) + "/" + name + ".png";
}

// A popup as the panel shows it: 520 points wide on the dark popup backing.
View panel(View content, double height) {
    // The padding is added outside the frame, so a panel measures 552 points across and 32 more
    // than the given height. The inspectors allow for this: height 470 makes 502, inspected at
    // 510.
    return content.frame(Frame{.width = 520, .height = height, .alignment = Alignment::topLeading})
        .padding(16)
        .background(RoundedRectangle(18, CornerStyle::continuous).fill(Paint(Color(0.13, 0.13, 0.16))))
        .colorScheme(ColorScheme::dark);
}

// Takes the popups by value and moves them into the sheet; callers that still need a view
// afterwards build it again.
bool writeSheet(std::vector<View> popups, const std::string& name) {
    View sheet = HStack(Alignment::top, 20, std::move(popups)).padding(20).background(Paint(Color(0.06, 0.06, 0.08)));
    return static_cast<bool>(writePng(sheet, sizeThatFits(sheet, Proposal{}), 2, pngPath(name)));
}

// An empty optional stands for a metric without a result. Whether it counts as failed is set
// separately through the measurement's failed set.
SpeedTest::Measurement measurement(std::optional<double> ping, std::optional<double> jitter, std::optional<double> down,
                                   std::optional<double> up) {
    SpeedTest::Measurement m;
    m.date = Date(1'797'000'000); // Dec 12, 2026
    m.connection = "Wi-Fi";
    m.ping = ping;
    m.jitter = jitter;
    m.download = down;
    m.upload = up;
    return m;
}

// An evening on home Wi-Fi: a video call upstream, a download in the middle.
NetworkPopupData homeWifi() {
    NetworkPopupData d;
    for (int i = 0; i < 60; ++i) {
        // A slow wave between 0.6e6 and 2.2e6, raised by 6.2e6 for the samples 36 to 49 to give
        // the chart a clear plateau.
        d.downloadHistory.push_back(1.4e6 + 8e5 * std::sin(i / 4.0) + (i > 35 && i < 50 ? 6.2e6 : 0));
        d.uploadHistory.push_back(3.2e5 + 1.2e5 * std::cos(i / 5.0));
    }
    // The current rates repeat the last history entry, so the figures agree with the right end of
    // the chart.
    d.downloadRate = d.downloadHistory.back();
    d.uploadRate = d.uploadHistory.back();
    d.summary = "Connected over Wi-Fi";
    d.symbol = "wifi";
    d.hardware = "Wi-Fi";
    d.identifier = "wlp2s0";
    return d;
}

// The times are plain seconds given by the test, so each moment of the animation can be examined
// without waiting. follow() takes new content at a moment and look() tells how the cell appears at
// one.
TEST(SpeedMetricCellTest, RevealRollsFromTheLastFigureAndNeverReplays) {
    SpeedMetricCell::Reveal reveal;
    const UUID first = UUID::random(), second = UUID::random();
    // Live readings show without an animation and leave 40e6 as the figure from which the next
    // reveal rolls.
    reveal.follow(Content::live(40e6), false, 0, false);
    reveal.follow(Content::measured(93e6, first), true, 10, false);
    auto start = reveal.look(10);
    EXPECT_DOUBLE_EQ(start.number, 40e6) << "the number starts at the last live reading";
    EXPECT_DOUBLE_EQ(start.blur, 6);
    EXPECT_DOUBLE_EQ(start.offset, 7);
    EXPECT_DOUBLE_EQ(start.opacity, 0.25);
    EXPECT_TRUE(start.running);
    // After 0.2 s the number is under way; the bounds leave the exact curve open, which has a test
    // of its own.
    auto middle = reveal.look(10.2);
    EXPECT_GT(middle.number, 40e6);
    EXPECT_LT(middle.number, 93e6);
    // By 0.75 s after the start the reveal has to be over, with the blur gone and full opacity.
    auto end = reveal.look(10.75);
    EXPECT_DOUBLE_EQ(end.number, 93e6);
    EXPECT_DOUBLE_EQ(end.blur, 0);
    EXPECT_DOUBLE_EQ(end.opacity, 1);
    EXPECT_FALSE(end.running);

    // The same measurement again (a rebuild, or a popup opened later) does not replay.
    reveal.follow(Content::measured(93e6, first), true, 20, false);
    // The id is still that of the first measurement, so nothing runs although an animation was
    // asked for at 20.
    EXPECT_FALSE(reveal.look(20).running);
    EXPECT_DOUBLE_EQ(reveal.look(20).number, 93e6);

    // Without an animation a new value shows at once.
    reveal.follow(Content::measured(51e6, second), false, 30, false);
    EXPECT_FALSE(reveal.look(30).running);
    EXPECT_DOUBLE_EQ(reveal.look(30).number, 51e6);

    // Reduce Motion: the figure at once, only a fade over 0.2 s.
    reveal.follow(Content::empty(), false, 40, false);
    // A fresh id makes this a new result, so the missing roll, blur and offset are due to the last
    // argument and not to a repeated measurement.
    reveal.follow(Content::measured(12, UUID::random()), true, 40, true);
    auto reduced = reveal.look(40);
    EXPECT_DOUBLE_EQ(reduced.number, 12);
    EXPECT_DOUBLE_EQ(reduced.blur, 0);
    EXPECT_DOUBLE_EQ(reduced.offset, 0);
    EXPECT_DOUBLE_EQ(reduced.opacity, 0.25);
    // The fade starts at 40 with an opacity of 0.25 and is complete 0.2 s later.
    EXPECT_DOUBLE_EQ(reveal.look(40.2).opacity, 1);
    EXPECT_FALSE(reveal.look(40.2).running);
}

TEST(SpeedMetricCellTest, TheRevealCurveRisesFastAndSettles) {
    EXPECT_EQ(SpeedMetricCell::revealProgress(0), 0);
    EXPECT_EQ(SpeedMetricCell::revealProgress(1), 1);
    // A progress that is not a number counts as the start, so it cannot spread into the opacity or
    // the figure.
    EXPECT_EQ(SpeedMetricCell::revealProgress(std::nan("")), 0);
    // Less than a third of the time covers more than 85 % of the way.
    EXPECT_GT(SpeedMetricCell::revealProgress(0.3), 0.85);
    double last = 0;
    for (int i = 1; i <= 20; ++i) {
        const double p = SpeedMetricCell::revealProgress(i / 20.0);
        // Equal neighbours are allowed, since the curve may flatten out near its end; it must not
        // fall back.
        EXPECT_GE(p, last);
        last = p;
    }
}

TEST(SpeedMetricCellTest, ValuesAndCaptions) {
    struct Case {
        Metric metric;
        Content content;
        const char* shows;
    };
    // Speeds are given in bits per second and shown in Mbps: 93e6 gives 93.0 and 512e3 gives 0.51,
    // so small values get more decimals. The ping of 12.5 ms rounds up to 13, while 4.46 ms keeps
    // one decimal.
    const Case cases[] = {
        {Metric::download, Content::empty(), "\u2014"},
        {Metric::download, Content::waiting(), "Testing\u2026"},
        {Metric::upload, Content::failed(), "Failed"},
        {Metric::download, Content::stale(93e6), "93.0"},
        {Metric::download, Content::live(512e3), "0.51"},
        {Metric::ping, Content::measured(12.5, UUID::random()), "13"},
        {Metric::jitter, Content::measured(4.46, UUID::random()), "4.5"},
    };
    for (const Case& c : cases) {
        SpeedMetricCell cell{c.metric, c.content, NetworkSpeedUnit::mbps, false, false};
        // The content's value is passed for both numbers of the Reveal, so the cell shows its
        // final figure at time 0 instead of one in motion.
        Inspector inspector(cell.body(SpeedMetricCell::Reveal{c.content.value, c.content.value}, 0), {200, 60});
        EXPECT_TRUE(inspector.find(std::string(c.shows))) << c.shows;
        EXPECT_TRUE(inspector.find(SpeedMetricCell::title(c.metric)));
    }
    // The chosen network unit applies to the speeds; jitter stays in milliseconds whatever the
    // unit is.
    EXPECT_EQ((SpeedMetricCell{Metric::download, {}, NetworkSpeedUnit::megabytesPerSecond}.caption()), "MB/s");
    EXPECT_EQ((SpeedMetricCell{Metric::jitter, {}, NetworkSpeedUnit::megabytesPerSecond}.caption()), "ms");
}

// Walks one popup through the phases of a test. What a cell shows depends on the phase, the
// current measurement, the live reading and the previous measurement, and each step changes a few
// of these, so the order of the steps matters.
TEST(NetworkPopupTest, WhatEachCellShows) {
    NetworkPopup popup{homeWifi()};
    // A reference, so that each change reaches the popup without being assigned back.
    auto& d = popup.data;
    d.previous = measurement(18, 2, 90e6, 40e6);
    // Measuring the download, no live reading yet: the previous figure dimmed.
    d.phase = {Kind::testing, Metric::download, ""};
    d.current = measurement(14, 1.5, std::nullopt, std::nullopt);
    // Compares the kind alone, because measured content also carries an id.
    EXPECT_EQ(popup.content(Metric::ping).kind, Content::Kind::measured);
    EXPECT_EQ(popup.content(Metric::download), Content::stale(90e6));
    EXPECT_EQ(popup.content(Metric::upload), Content::stale(40e6));
    // The cell being measured is active; the upload is still to come and stays inactive while it
    // shows its old figure.
    EXPECT_TRUE(popup.cell(Metric::download).isActive);
    EXPECT_FALSE(popup.cell(Metric::upload).isActive);
    d.live = 61e6;
    EXPECT_EQ(popup.content(Metric::download), Content::live(61e6));
    EXPECT_EQ(popup.content(Metric::upload), Content::stale(40e6)) << "a live reading belongs to the measured metric";
    // No previous test: the measured metric waits, the others are empty.
    d.previous.reset();
    d.live.reset();
    EXPECT_EQ(popup.content(Metric::download), Content::waiting());
    EXPECT_EQ(popup.content(Metric::upload), Content::empty());
    // A failed direction.
    d.phase = {Kind::failed, Metric::ping, "The upload couldn\u2019t be measured."};
    d.current->download = 88e6;
    // The phase names the ping, yet the upload cell is the one that fails: the cell goes by the
    // measurement's failed set.
    d.current->failed = {Metric::upload};
    EXPECT_EQ(popup.content(Metric::upload), Content::failed());
    // A failed direction does not take the reveal from one that was measured.
    EXPECT_TRUE(popup.cell(Metric::download).reveals);
    // Idle and cancelled show no reveal.
    for (auto kind : {Kind::idle, Kind::cancelled}) {
        d.phase = {kind, Metric::ping, ""};
        EXPECT_FALSE(popup.cell(Metric::download).reveals);
    }
}

TEST(NetworkPopupTest, StatusLines) {
    NetworkPopup popup{homeWifi()};
    auto& d = popup.data;
    // With no result yet, the line explains the test and warns about the data it uses.
    EXPECT_EQ(popup.statusText(),
              "Measures real ping, jitter, download and upload with macOS\u2019s network quality test. "
              "Uses some data (a few hundred MB on a fast connection).");
    d.phase = {Kind::starting, Metric::ping, ""};
    EXPECT_EQ(popup.statusText(), "Measuring against Apple\u2019s servers with macOS\u2019s network quality test.");
    d.phase = {Kind::cancelled, Metric::ping, ""};
    // There is no measurement to refer to yet, so the sentence about the shown test is left out.
    EXPECT_EQ(popup.statusText(), "Test cancelled.");
    d.current = measurement(14, 1.5, 93e6, 41e6);
    // The expected date comes from the popup's own formatter, so the comparison does not hang on
    // the time zone or the wording of dates.
    const std::string date = NetworkPopup::measurementDate(d.current->date);
    EXPECT_EQ(popup.statusText(), "Test cancelled. Showing the test from " + date + ".");
    d.phase = {Kind::finished, Metric::ping, ""};
    EXPECT_EQ(popup.statusText(), date + " \u00b7 Wi-Fi \u00b7 measured against Apple\u2019s servers");
    d.current->connection.reset();
    // A missing connection takes its separator along, leaving no doubled dot.
    EXPECT_EQ(popup.statusText(), date + " \u00b7 measured against Apple\u2019s servers");
    d.phase = {Kind::failed, Metric::ping, "The test couldn\u2019t reach the server."};
    // The error text replaces the date line even though a measurement is still present.
    EXPECT_EQ(popup.statusText(), "The test couldn\u2019t reach the server.");
}

TEST(NetworkPopupTest, HistoryScaleAndTheCardAtOpening) {
    // The top is the largest value of both series plus a fifth, with the largest taken as at least
    // 1. So no data gives 1.2, and 40 gives 48. The entry that is not a number is skipped.
    EXPECT_DOUBLE_EQ(NetworkPopup::historyTop({}, {}), 1.2);
    EXPECT_DOUBLE_EQ(NetworkPopup::historyTop({0.5, 1}, {1}), 1.2);
    EXPECT_DOUBLE_EQ(NetworkPopup::historyTop({10, 2}, {40, std::nan("")}), 48);

    NetworkPopupData none, stored;
    stored.stored = measurement(14, 1.5, 93e6, 41e6);
    struct Case {
        bool keep, wasShown;
        const NetworkPopupData* data;
        bool shown;
    };
    // The card opens when the result is to be kept, was shown before and exists. Each of the last
    // three cases takes away one of these conditions.
    const Case cases[] = {
        {true, true, &stored, true},
        {false, true, &stored, false},
        {true, false, &stored, false},
        {true, true, &none, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NetworkPopup::initialResultShown(c.keep, c.wasShown, *c.data), c.shown);
}

TEST(NetworkPopupTest, LiveCardButtonsTagsAndIdentity) {
    NetworkPopup popup{homeWifi()};
    bool shown = false, started = false;
    popup.setResultShown = [&](bool value) { shown = value; };
    // The two callbacks set separate flags, because one tap on the button has to both open the
    // card and start the test.
    popup.start = [&] { started = true; };
    {
        Inspector inspector(panel(popup.body(), 300), {560, 340});
        EXPECT_FALSE(inspector.find("Last Result")) << "nothing measured yet";
        // The button is labelled Speed Test too, so that text alone proves nothing; together with
        // Ping it would mean the result card is open.
        EXPECT_FALSE(inspector.find("Speed Test").has_value() && inspector.find("Ping").has_value());
        EXPECT_TRUE(inspector.find("Hardware"));
        EXPECT_TRUE(inspector.find("wlp2s0"));
        inspector.tap(inspector.get("Speed Test"));
        EXPECT_TRUE(shown);
        EXPECT_TRUE(started);
    }
    // An interface without a known device: only the identifier; metered links carry their tags.
    popup.data.hardware.reset();
    popup.data.identifier = "tun0";
    popup.data.isExpensive = popup.data.isConstrained = true;
    // A stored measurement is what makes the Last Result button appear; it was absent in the block
    // above.
    popup.data.stored = measurement(14, 1.5, 93e6, 41e6);
    Inspector inspector(panel(popup.body(), 300), {560, 340});
    EXPECT_FALSE(inspector.find("Hardware"));
    EXPECT_TRUE(inspector.find("Identifier"));
    EXPECT_TRUE(inspector.find("Metered"));
    EXPECT_TRUE(inspector.find("Low Data Mode"));
    EXPECT_TRUE(inspector.find("Last Result"));
}

TEST(NetworkPopupTest, RendersEveryState) {
    std::vector<View> popups;
    NetworkPopup idle{homeWifi()};
    popups.push_back(panel(idle.body(), 470));

    // The second value opens the result card in place of the live one.
    NetworkPopup testing{homeWifi(), true};
    testing.data.phase = {Kind::testing, Metric::download, ""};
    testing.data.previous = measurement(19, 2.4, 87.2e6, 38.9e6);
    testing.data.current = measurement(14.2, 1.46, std::nullopt, std::nullopt);
    // The download cell shows this reading, while the upload, not reached yet, falls back to the
    // 38.9e6 of the previous test.
    testing.data.live = 212.4e6;
    popups.push_back(panel(testing.body(), 470));

    NetworkPopup finished{homeWifi(), true};
    finished.data.phase = {Kind::finished, Metric::ping, ""};
    finished.data.current = measurement(14.2, 1.46, 243.7e6, 41.3e6);
    finished.back = [] {};
    popups.push_back(panel(finished.body(), 470));

    NetworkPopup failed{homeWifi(), true};
    failed.data.phase = {Kind::failed, Metric::ping, "The upload couldn\u2019t be measured."};
    failed.data.current = measurement(14.2, 1.46, 243.7e6, std::nullopt);
    failed.data.current->failed = {Metric::upload};
    // Losing the connection as well shows the failed result and the Not Connected header in one
    // picture.
    failed.data.isConnected = false;
    failed.data.summary = "Not Connected";
    failed.data.symbol = "wifi.slash";
    popups.push_back(panel(failed.body(), 470));
    ASSERT_TRUE(writeSheet(std::move(popups), "NetworkPopup"));

    // The views were moved into the sheet, so the finished popup is built again for the inspector.
    Inspector inspector(panel(finished.body(), 470), {560, 510});
    EXPECT_TRUE(inspector.find("244"));
    EXPECT_TRUE(inspector.find("Share"));
    EXPECT_TRUE(inspector.find("System"));
}

TEST(TemperaturePopupTest, ColoursScaleAndNote) {
    // A colour begins exactly at its limit: 59.9 is still green, 60 is orange and 80 is red.
    EXPECT_EQ(TemperaturePopup::color(59.9).resolved(ColorScheme::dark), Color::green);
    EXPECT_EQ(TemperaturePopup::color(60).resolved(ColorScheme::dark), Color::orange);
    EXPECT_EQ(TemperaturePopup::color(80).resolved(ColorScheme::dark), Color::red);
    // The top is the highest reading plus 5 degrees but at least 60: 71 gives 76, while 50 and 55
    // both give 60. An empty history gets a fixed 65.
    EXPECT_EQ(TemperaturePopup::chartTop({}), 65);
    EXPECT_EQ(TemperaturePopup::chartTop({50, 48}), 60);
    EXPECT_EQ(TemperaturePopup::chartTop({55}), 60);
    EXPECT_EQ(TemperaturePopup::chartTop({71, 64}), 76);
    // With a reading every five seconds, 24 entries make 120 s, or 2 minutes. 23 entries make 115
    // s, which is cut to 1, and an empty history also says 1.
    for (auto [entries, minutes] : {std::pair<std::size_t, int>{0, 1}, {23, 1}, {24, 2}, {60, 5}})
        EXPECT_EQ(TemperaturePopup::minutes(entries), minutes) << entries;

    // An average over 8 sensors without a hottest value: the line for the hottest sensor has to
    // disappear, not show a made-up number.
    TemperaturePopup popup{61.6, std::nullopt, 8, {}, true};
    Inspector inspector(panel(popup.body(), 330), {560, 370});
    EXPECT_TRUE(inspector.find("CPU die, average of 8 sensors"));
    EXPECT_FALSE(inspector.find("Hottest sensor 72 °C"));
    EXPECT_TRUE(inspector.find(
        "Read every five seconds from the chip\u2019s own sensors while this widget is shown. Last 1 min."));
}

TEST(TemperaturePopupTest, RendersEveryState) {
    std::vector<double> history;
    for (int i = 0; i < 60; ++i)
        history.push_back(57 + 8 * std::sin(i / 7.0) + (i > 45 ? 9 : 0));
    // In turn: the default popup, one with the flag set but no reading, and one with an average, a
    // hottest sensor and a full history.
    std::vector<View> popups{
        panel(TemperaturePopup{}.body(), 330),
        panel(TemperaturePopup{std::nullopt, std::nullopt, 0, {}, true}.body(), 330),
        panel(TemperaturePopup{history.back(), 79.5, 8, history, true}.body(), 330),
    };
    ASSERT_TRUE(writeSheet(std::move(popups), "TemperaturePopup"));
    Inspector inspector(panel(TemperaturePopup{std::nullopt, std::nullopt, 0, {}, true}.body(), 330), {560, 370});
    EXPECT_TRUE(inspector.find("CPU temperature isn\u2019t available on this computer."));
}

TEST(SystemPopupTest, Texts) {
    // Seconds are cut off, so 89 s is 1 minute. From one day on, days and hours are shown and the
    // minutes dropped: 86399 s is 23h 59m, 86400 s is 1d 0h. A time that is not a number counts as
    // 0.
    for (auto [seconds, text] : {std::pair<double, const char*>{89, "0h 1m"},
                                 {300, "0h 5m"},
                                 {86399, "23h 59m"},
                                 {86400, "1d 0h"},
                                 {3 * 86400 + 4 * 3600 + 59, "3d 4h"},
                                 {std::nan(""), "0h 0m"}})
        EXPECT_EQ(SystemPopup::uptime(seconds), text) << seconds;
    // The text changes from one minute to two at 30 samples, and even an empty chart says 1 min.
    for (auto [samples, text] : {std::pair<std::size_t, const char*>{60, "Last 3 min"},
                                 {30, "Last 2 min"},
                                 {29, "Last 1 min"},
                                 {0, "Last 1 min"}})
        EXPECT_EQ(SystemPopup::chartSpan(samples), text) << samples;
    // The share is held between 0 and 1 before it is shown, and 45.5 % rounds up to 46.
    for (auto [fraction, percent] : {std::pair{1.3, 100}, {-0.2, 0}, {0.455, 46}, {0.0, 0}})
        EXPECT_EQ(GaugeCard::percent(fraction), percent) << fraction;
    EXPECT_EQ(GaugeCard::percent(std::nan("")), 0);
    EXPECT_EQ(SystemPopup::versionText("Version 15.1 (Build 24B83)"), "macOS 15.1 (Build 24B83)");
    const std::pair<ThermalState, const char*> thermal[] = {{ThermalState::nominal, "Normal"},
                                                            {ThermalState::fair, "Warm"},
                                                            {ThermalState::serious, "Hot"},
                                                            {ThermalState::critical, "Critical"},
                                                            {ThermalState::unknown, "Unknown"}};
    for (auto [state, word] : thermal) {
        EXPECT_EQ(SystemPopup::thermal(state).word, word);
        // Each state gets a popup of its own, and the word is looked up both in the table and in
        // the drawn text.
        SystemPopup popup;
        popup.data.thermalState = state;
        Inspector inspector(panel(popup.body(), 400), {560, 440});
        EXPECT_TRUE(inspector.find(std::string("Thermal: ") + word)) << word;
    }
    EXPECT_EQ(SystemPopup::thermal(ThermalState::nominal).symbol, "thermometer.low");
    // Unknown (no sensors) is told in the quiet colour, not in the alarm's red.
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        const Color unknown = SystemPopup::thermal(ThermalState::unknown).color.resolved(scheme);
        // Both sides are resolved in the same scheme, since the quiet colour can differ between
        // light and dark.
        EXPECT_EQ(unknown, Paint(Style::secondary).resolved(scheme));
        EXPECT_NE(unknown, Paint(Color::red).resolved(scheme));
    }

    // All totals are 0 here. The gauges must answer 0 instead of dividing by them; index 1 is the
    // memory and index 2 the disk.
    SystemPopup empty;
    auto gauges = empty.gauges();
    ASSERT_EQ(gauges.size(), 3u);
    EXPECT_EQ(gauges[1].fraction, 0) << "no memory total";
    EXPECT_EQ(gauges[2].fraction, 0) << "no disk total";
}

// The gauge row keeps its cards where they are from sample to sample: only
// what they show changes. A card that shifted with the width of its numbers
// would set off the ring's animation with every sample, and an open popup
// would draw frames for most of each two seconds.
TEST(SystemPopupTest, GaugeCardsStayPutWhileTheReadingsChange) {
    struct Reading {
        double cpu;
        std::uint64_t memoryUsed, diskFree;
        double download;
        int cores;
    };
    // The values differ widely in printed width, from 5 % to 100 %, from no download to 9.9e9, and
    // from 8 to 128 cores, so a layout that follows its texts would show up.
    const Reading readings[] = {
        {0.05, 1'100'000'000, 40'000'000'000, 0, 8},
        {0.99, 7'700'000'000, 512'000'000, 1.25e8, 8},
        {0.45, 23'400'000'000, 999'000'000'000, 3e3, 8},
        {1.00, 12'000'000, 3'000'000'000'000, 9.9e9, 128},
    };
    std::optional<std::vector<Rect>> first;
    for (const Reading& reading : readings) {
        SystemPopup popup;
        popup.data.cpu = reading.cpu;
        popup.data.coreCount = reading.cores;
        popup.data.memoryUsed = reading.memoryUsed;
        // The totals stay fixed and exceed each used or free amount in the table, so the fractions
        // remain in range and the readings alone vary.
        popup.data.memoryTotal = 24'000'000'000;
        popup.data.disk.total = 4'000'000'000'000;
        popup.data.disk.free = reading.diskFree;
        popup.data.downloadRate = reading.download;
        popup.data.uploadRate = reading.download / 3;
        Inspector inspector(panel(popup.body(), 400), {560, 440});
        std::vector<Rect> cards;
        for (const char* title : {"CPU", "Memory", "Disk"}) {
            const auto element = inspector.find(title);
            ASSERT_TRUE(element) << title;
            cards.push_back(inspector.frame(*element));
        }
        cards.push_back(inspector.frame(inspector.get(TestId{"networkCard"})));
        // The first reading provides the reference frames; the later ones are compared with it,
        // not with their neighbour, so a slow drift cannot slip through.
        if (!first) {
            first = cards;
            continue;
        }
        for (std::size_t i = 0; i < cards.size(); ++i)
            EXPECT_EQ(cards[i], (*first)[i]) << "card " << i << " moved at a CPU of " << reading.cpu;
    }
}

// The overview with this machine's own readings: two samples 2 s apart.
TEST(SystemPopupTest, RendersThisMachine) {
    ManualClock clock;
    SystemMonitor monitor(std::make_shared<ProcSystemReader>(), nullptr);
    monitor.sample();
    // Being volatile, the sink keeps the compiler from removing the loop, whose work uses
    // processor time between the two samples.
    volatile double sink = 0;
    for (int i = 0; i < 5'000'000; ++i)
        sink = sink + std::sqrt(static_cast<double>(i));
    // Moves the clock by two seconds without waiting for them, so the second sample has an
    // interval to work with.
    clock.advance(2);
    monitor.sample();
    SystemPopupData data = SystemPopupData::of(monitor);
    data.disk = DiskSpace::read();
    // Earlier minutes of the same machine, for a chart with a history.
    for (int i = 0; i < 58; ++i) {
        // Inserting at the front keeps the real readings at the newest end of each chart.
        data.cpuHistory.insert(data.cpuHistory.begin(), 0.2 + 0.15 * std::sin(i / 5.0));
        // Repeats the oldest real value and so draws a flat line up to it; 0.5 serves when there
        // is no value at all.
        data.memoryHistory.insert(data.memoryHistory.begin(),
                                  data.memoryHistory.empty() ? 0.5 : data.memoryHistory.front());
        data.downloadHistory.insert(data.downloadHistory.begin(), 8e5 + 6e5 * std::sin(i / 3.0));
        data.uploadHistory.insert(data.uploadHistory.begin(), 2e5 + 1e5 * std::cos(i / 4.0));
    }
    SystemPopup popup{data};
    SystemPopup hovered{data, true};
    ASSERT_TRUE(writeSheet({panel(popup.body(), 400), panel(hovered.body(), 400)}, "SystemPopup"));

    Inspector inspector(panel(popup.body(), 400), {560, 440});
    // The expected texts are made from the monitor itself, as cores and thermal state differ from
    // machine to machine.
    EXPECT_TRUE(inspector.find(std::to_string(monitor.coreCount()) + " cores"));
    EXPECT_TRUE(inspector.find("Thermal: " + SystemPopup::thermal(monitor.thermalState()).word));
    // Two samples alone would say Last 1 min; the 58 entries put in front lengthen the span.
    EXPECT_TRUE(inspector.find("Last 2 min"));
    bool opened = false;
    popup.showNetwork = [&] { opened = true; };
    // The callback was set after the first body was built, so the tap needs a popup view that
    // contains it.
    Inspector clicking(panel(popup.body(), 400), {560, 440});
    clicking.tap(clicking.get(TestId{"networkCard"}));
    EXPECT_TRUE(opened);
    MainQueue::shared().removeAllWork();
}

} // namespace systempopupstests
} // namespace harbex
