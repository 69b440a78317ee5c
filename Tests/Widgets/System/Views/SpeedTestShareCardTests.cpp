/*
 * Checks the way from a speed test measurement to a shareable picture. A snapshot keeps the usable
 * values, a selection says which parts to show, and the card draws the two together.
 * SpeedTestShareImage::share either hands a configuration to the presenter or raises an alert when
 * there is nothing to show. The last test also writes a PNG sheet for viewing.
 */
#include "Foundation/Calendar.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/Snapshot.h"
#include "Widgets/System/Views/SpeedTestShareCard.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>

namespace harbex {
namespace {

using namespace ui;
using Metric = SpeedTest::Metric;

SpeedTest::Measurement evening() {
    SpeedTest::Measurement m;
    // The one-digit hour and minute bring out the padding: 09.05 in the file name, but 9:05 AM on
    // the card.
    m.date = *Calendar::current().date({.year = 2026, .month = 3, .day = 14, .hour = 9, .minute = 5});
    m.connection = "Wi-Fi";
    m.ping = 14.2;
    m.jitter = 1.46;
    m.download = 243.7e6;
    m.upload = 41.3e6;
    return m;
}

// Takes the ids from the options themselves, so an added option is switched on here as well.
std::set<std::string> allOptions() {
    std::set<std::string> ids;
    for (const auto& option : SpeedTestShareImage::options())
        ids.insert(option.id);
    return ids;
}

TEST(SpeedTestShareCardTest, SnapshotSelectionAndFileName) {
    auto m = evening();
    // Three kinds of unusable number: not a number, negative and absurdly large. The download is
    // left as the single value.
    m.jitter = std::nan("");
    m.upload = -1;
    m.ping = 1e15;
    m.failed = {Metric::upload};
    auto snapshot = SpeedTestShareSnapshot::of(m, NetworkSpeedUnit::gbps);
    EXPECT_EQ(snapshot.values, (std::map<Metric, double>{{Metric::download, 243.7e6}})) << "only usable values";
    EXPECT_EQ(snapshot.failed, std::set<Metric>{Metric::upload});
    EXPECT_EQ(SpeedTestShareCard::fileName(snapshot), "Harbex Speed Test 2026-03-14 at 09.05.png");

    // The number in a metric id picks the metric: 2 is the download, 1 the jitter. Unknown ids
    // such as metric.9 are dropped without an error.
    auto selection = SpeedTestShareSelection::of({"metric.2", "metric.1", "unit", "timestamp", "metric.9", "other"});
    EXPECT_EQ(selection.metrics, (std::set<Metric>{Metric::jitter, Metric::download}));
    EXPECT_TRUE(selection.unit);
    EXPECT_TRUE(selection.timestamp);
    EXPECT_FALSE(selection.connection);
    EXPECT_FALSE(selection.footer);

    const auto& options = SpeedTestShareImage::options();
    // The check has to stop the test here, since front() and back() are undefined on an empty
    // list.
    ASSERT_EQ(options.size(), 8u);
    EXPECT_EQ(options.front().id, "metric.2");
    EXPECT_EQ(options.back().title, "Footer text");
    for (const auto& option : options)
        EXPECT_TRUE(option.defaultOn);
}

TEST(SpeedTestShareCardTest, NothingUsableAlertsInsteadOfAPreview) {
    SpeedTest::Measurement failedEverywhere;
    failedEverywhere.failed = {Metric::ping, Metric::jitter, Metric::download, Metric::upload};
    std::vector<std::string> alerts;
    int previews = 0;
    // The second callback stays empty through the whole test, which is why render gives nothing at
    // the end.
    SpeedTestShareImage::Presenter presenter{[&](const ShareImage::Configuration&) { ++previews; },
                                             {},
                                             [&](const std::string& message, const std::string& information) {
                                                 alerts.push_back(message + " / " + information);
                                             }};
    SpeedTestShareImage::share(failedEverywhere, NetworkSpeedUnit::mbps, presenter);
    EXPECT_EQ(alerts, std::vector<std::string>{"There\u2019s no result to share yet / Run a speed test first."});
    EXPECT_EQ(previews, 0);

    std::optional<ShareImage::Configuration> shown;
    // Keeps a copy of the configuration, so that it can be examined after share has returned.
    presenter.present = [&](const ShareImage::Configuration& configuration) { shown = configuration; };
    SpeedTestShareImage::share(evening(), NetworkSpeedUnit::mbps, presenter);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->title, "Network Speed Test");
    EXPECT_EQ(shown->selection->key(), "shareOptions.speedTest");
    EXPECT_EQ(shown->fileName(), "Harbex Speed Test 2026-03-14 at 09.05.png");
    EXPECT_FALSE(shown->render(allOptions())) << "no drawing without a renderer";
}

TEST(SpeedTestShareCardTest, RendersTheCardWithAndWithoutParts) {
    auto snapshot = SpeedTestShareSnapshot::of(evening(), NetworkSpeedUnit::mbps);
    auto partial = evening();
    // A missing upload listed as failed reads Failed; the missing jitter, which is not listed,
    // reads Not measured.
    partial.upload.reset();
    partial.failed = {Metric::upload};
    partial.jitter.reset();
    partial.connection = "Ethernet";
    std::vector<View> cards{
        SpeedTestShareCard{snapshot, SpeedTestShareSelection::of(allOptions())}.body(),
        SpeedTestShareCard{SpeedTestShareSnapshot::of(partial, NetworkSpeedUnit::gbps),
                           SpeedTestShareSelection::of(allOptions())}
            .body(),
        SpeedTestShareCard{snapshot, SpeedTestShareSelection::of({"metric.0", "connection"})}.body(),
        SpeedTestShareCard{snapshot, SpeedTestShareSelection::of({"footer"})}.body(),
    };
    View sheet = VStack(Alignment::leading, 20, cards).padding(20).background(Paint(Color(0.3, 0.3, 0.34)));
    // An empty proposal lets the sheet take its natural size.
    Size size = sizeThatFits(sheet, Proposal{});
    std::filesystem::create_directories(HARBEX_PNG_DIR);
    ASSERT_TRUE(static_cast<bool>(writePng(sheet, size, 2, std::string(HARBEX_PNG_DIR) + "/SpeedTestShareCard.png")));
    Inspector inspector(sheet, size);
    // 243.7 Mbps is rounded to a whole number. The card in Gbps cannot supply this text.
    EXPECT_TRUE(inspector.find("244"));
    EXPECT_TRUE(inspector.find("Failed"));
    EXPECT_TRUE(inspector.find("Not measured"));
    // Comes from the card whose selection holds the footer but no metric.
    EXPECT_TRUE(inspector.find("Choose what to include."));
    EXPECT_TRUE(inspector.find("macOS network quality test \u00b7 Apple\u2019s servers"));
    EXPECT_TRUE(inspector.find("March 14, 2026 at 9:05 AM"));
}

} // namespace
} // namespace harbex
