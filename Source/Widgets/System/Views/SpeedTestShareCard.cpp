/*
 * Turns one speed test into a picture to share. The measurement is first filtered into a snapshot,
 * a set of enabled option ids then decides which parts appear, and body() lays those out as a dark
 * card of fixed width. share() is the way in: it builds the snapshot, and either raises an alert
 * or hands the presenter a configuration whose render function can be called again for each new
 * set of ids. The id strings tie options() to SpeedTestShareSelection::of, so both have to change
 * together.
 */
#include "Widgets/System/Views/SpeedTestShareCard.h"

#include "Foundation/Calendar.h"
#include "Widgets/AIUsage/Views/AIUsageShareCard.h"
#include "Widgets/System/SpeedTestMath.h"

#include <algorithm>
#include <cmath>

namespace harbex {

using namespace ui;
using Metric = SpeedTest::Metric;

SpeedTestShareSnapshot SpeedTestShareSnapshot::of(const SpeedTest::Measurement& measurement, NetworkSpeedUnit unit) {
    SpeedTestShareSnapshot snapshot;
    snapshot.date = measurement.date;
    snapshot.connection = measurement.connection;
    snapshot.client = measurement.client;
    snapshot.unit = unit;
    snapshot.failed = measurement.failed;
    const std::pair<Metric, std::optional<double>> values[] = {{Metric::ping, measurement.ping},
                                                               {Metric::jitter, measurement.jitter},
                                                               {Metric::download, measurement.download},
                                                               {Metric::upload, measurement.upload}};
    // A value that is absent, not finite, negative or 1e15 and above gets no map entry, and its
    // tile then falls back to a text. Zero is kept.
    for (const auto& [metric, value] : values)
        if (value && std::isfinite(*value) && *value >= 0 && *value < 1e15)
            snapshot.values[metric] = *value;
    return snapshot;
}

// Starts from nothing selected and switches on what the ids name; ids it does not know are
// ignored.
SpeedTestShareSelection SpeedTestShareSelection::of(const std::set<std::string>& enabled) {
    SpeedTestShareSelection selection;
    // The id carries the enumerator's integer value, so reordering Metric would make the ids in
    // options() select the wrong measure.
    for (Metric metric : {Metric::ping, Metric::jitter, Metric::download, Metric::upload})
        if (enabled.count("metric." + std::to_string(static_cast<int>(metric))))
            selection.metrics.insert(metric);
    selection.unit = enabled.count("unit") > 0;
    selection.connection = enabled.count("connection") > 0;
    selection.timestamp = enabled.count("timestamp") > 0;
    selection.footer = enabled.count("footer") > 0;
    return selection;
}

std::string SpeedTestShareCard::fileName(const SpeedTestShareSnapshot& snapshot) {
    // The dot between hour and minute keeps colons, which some file systems refuse, out of the
    // name.
    return "Harbex Speed Test " + Calendar::current().format(snapshot.date, "yyyy-MM-dd 'at' HH.mm") + ".png";
}

namespace {

struct TileLook {
    std::string title, symbol;
    Color tint;
};

TileLook look(Metric metric) {
    switch (metric) {
    case Metric::download: return {"Download", "arrow.down.circle.fill", Color::cyan};
    case Metric::upload: return {"Upload", "arrow.up.circle.fill", Color::orange};
    case Metric::ping: return {"Ping", "stopwatch", Color::green};
    case Metric::jitter: return {"Jitter", "waveform.path", Color::green};
    }
    // Reached only by a value outside the enumeration.
    return {"", "", Color::green};
}

// Draws one measure as a title line over its figure or a text. The large form, used for download
// and upload, differs from the small one in its sizes only.
View tile(const SpeedTestShareSnapshot& m, const SpeedTestShareSelection& selection, Metric metric, bool large,
          double width) {
    const auto l = look(metric);
    std::vector<View> rows{HStack(Alignment::center, 5, {Symbol(l.symbol).foregroundStyle(l.tint), Text(l.title)})
                               .font(Font::system(12.5, Weight::semibold))
                               .foregroundStyle(ShareCardStyle::secondary())};
    // The figure and the fallback text share this height, so a failed tile lines up with a
    // measured one beside it.
    const double frameHeight = large ? 48 : 31;
    if (auto value = m.values.find(metric); value != m.values.end()) {
        const bool throughput = SpeedTest::isThroughput(metric);
        // Throughput is converted to the snapshot's unit, while ping and jitter are printed in
        // milliseconds whatever that unit is.
        std::vector<View> row{
            Text(throughput ? SpeedUnit::number(m.unit, value->second) : SpeedTestMath::milliseconds(value->second))
                .font(Font::rounded(large ? 40 : 26, Weight::semibold).monospacedDigits().tracking(-0.5))};
        // The unit option removes the label of download and upload only; "ms" stays.
        if (!throughput || selection.unit)
            row.push_back(Text(throughput ? SpeedUnit::label(m.unit) : "ms")
                              .font(Font::system(large ? 16 : 13, Weight::semibold))
                              .foregroundStyle(ShareCardStyle::secondary()));
        rows.push_back(HStack(Alignment::firstTextBaseline, 4, std::move(row))
                           .lineLimit(1)
                           .minimumScaleFactor(0.5)
                           .frame(Frame{.height = frameHeight, .alignment = Alignment::bottomLeading}));
    } else {
        // The failed set is asked only when there is no value, so a measure that has both shows
        // its figure.
        rows.push_back(Text(m.failed.count(metric) ? "Failed" : "Not measured")
                           .font(Font::system(large ? 22 : 17, Weight::semibold))
                           .foregroundStyle(ShareCardStyle::tertiary())
                           .frame(Frame{.height = frameHeight, .alignment = Alignment::bottomLeading}));
    }
    return ShareCardStyle::card(VStack(Alignment::leading, large ? 6 : 4, std::move(rows))
                                    .paddingHorizontal(16)
                                    .paddingVertical(large ? 14 : 11)
                                    .frameWidth(width, Alignment::leading));
}

} // namespace

View SpeedTestShareCard::body() const {
    const auto& m = measurement;
    std::vector<View> header{ShareCardStyle::header("Network Speed Test")};
    if (selection.connection && m.connection) {
        // Any connection name other than these two gets the wifi symbol.
        const std::string symbol = *m.connection == "Ethernet"   ? "cable.connector.horizontal"
                                   : *m.connection == "Cellular" ? "antenna.radiowaves.left.and.right"
                                                                 : "wifi";
        header.push_back(HStack(Alignment::center, 5, {Symbol(symbol), Text(*m.connection)})
                             .font(Font::system(12.5, Weight::semibold))
                             .foregroundStyle(ShareCardStyle::secondary())
                             .paddingHorizontal(10)
                             .paddingVertical(5)
                             .background(Capsule().fill(Color(1, 1, 1, 0.1))));
    }
    std::vector<View> rows{HStack(Alignment::center, 12, std::move(header))};
    // The hint stands in for the tiles only; the date and footer line below can still appear with
    // it.
    if (selection.metrics.empty())
        rows.push_back(ShareCardStyle::card(Text("Choose what to include.")
                                                .font(Font::system(14, Weight::medium))
                                                .foregroundStyle(ShareCardStyle::secondary())
                                                .maxWidth(Alignment::leading)
                                                .padding(16)));
    // Adds one row of the chosen metrics, in the order given, and adds nothing when none of them
    // is selected.
    auto row = [&](std::initializer_list<Metric> metrics, bool large) {
        std::vector<Metric> chosen;
        for (Metric metric : metrics)
            if (selection.metrics.count(metric))
                chosen.push_back(metric);
        // The tiles of a row share the card's inner width equally.
        const double n = static_cast<double>(std::max<std::size_t>(chosen.size(), 1));
        // 48 is the 24 of padding on both sides and 12 the gap between tiles. Two tiles get (560 -
        // 48 - 12) / 2 = 250 each, a single one gets 512. The lower bound of 1 on n prevents a
        // division by zero.
        const double tileWidth = (width - 48 - 12 * (n - 1)) / n;
        std::vector<View> tiles;
        for (Metric metric : chosen)
            tiles.push_back(tile(m, selection, metric, large, tileWidth));
        if (!tiles.empty())
            rows.push_back(HStack(Alignment::center, 12, std::move(tiles)));
    };
    row({Metric::download, Metric::upload}, true);
    row({Metric::ping, Metric::jitter}, false);
    if (selection.timestamp || selection.footer) {
        std::vector<View> footer;
        if (selection.timestamp)
            footer.push_back(
                Text(Calendar::current().format(m.date, "MMMM d, yyyy 'at' h:mm a", "en_US")).lineLimit(1).fixedSize());
        // Added even without the date, so the footer text keeps to the right edge in either case.
        footer.push_back(Spacer(12));
        // A measurement without a client name is credited to the macOS test.
        if (selection.footer)
            footer.push_back(Text(m.client ? "Measured with " + *m.client
                                           : std::string("macOS network quality test \u00b7 Apple\u2019s servers"))
                                 .lineLimit(1)
                                 .fixedSize());
        rows.push_back(HStack(Alignment::center, 0, std::move(footer))
                           .font(Font::system(11.5, Weight::medium))
                           .foregroundStyle(ShareCardStyle::tertiary()));
    }
    return VStack(Alignment::leading, 14, std::move(rows))
        .padding(24)
        .frameWidth(width, Alignment::topLeading)
        .foregroundStyle(ShareCardStyle::primary())
        .background(Paint(ShareCardStyle::background()))
        .colorScheme(ColorScheme::dark);
}

namespace SpeedTestShareImage {

const std::vector<ShareImage::Option>& options() {
    // Built on the first call and kept, so the returned reference stays valid. The numbers in the
    // ids are Metric values, and the list order is independent of them.
    static const std::vector<ShareImage::Option> list{
        {"metric.2", "Download", "Results", true},
        {"metric.3", "Upload", "Results", true},
        {"metric.0", "Ping", "Results", true},
        {"metric.1", "Jitter", "Results", true},
        {"unit", "Speed unit", "Details", true},
        {"connection", "Connection type", "Details", true},
        {"timestamp", "Test date and time", "Details", true},
        {"footer", "Footer text", "Details", true},
    };
    return list;
}

// Both closures own copies of the snapshot, and render also owns the png function, so the
// configuration can outlive the arguments it was made from.
ShareImage::Configuration configuration(const SpeedTestShareSnapshot& snapshot, const Presenter& presenter) {
    ShareImage::Configuration c;
    c.title = "Network Speed Test";
    c.selection = &WidgetSettings::shareOptionsSpeedTest;
    c.fileName = [snapshot] { return SpeedTestShareCard::fileName(snapshot); };
    c.options = options();
    c.render = [snapshot,
                png = presenter.png](const std::set<std::string>& enabled) -> std::optional<ShareImage::Bytes> {
        // Calling an empty std::function would throw, so a presenter without png yields no picture
        // instead.
        if (!png)
            return std::nullopt;
        // The selection is made anew on each call, so toggling an option changes the picture
        // without a new configuration.
        SpeedTestShareCard card{snapshot, SpeedTestShareSelection::of(enabled)};
        View view = card.body();
        return png(view, Size{SpeedTestShareCard::width, 0}, 3);
    };
    return c;
}

void share(const SpeedTest::Measurement& measurement, NetworkSpeedUnit unit, const Presenter& presenter) {
    const auto snapshot = SpeedTestShareSnapshot::of(measurement, unit);
    // Tests the filtered values, not the measurement: a test whose only figure is not finite
    // counts as having no result. The alert and the preview are both optional, and without them
    // the call does nothing.
    if (snapshot.values.empty()) {
        if (presenter.alert)
            presenter.alert("There\u2019s no result to share yet", "Run a speed test first.");
        return;
    }
    if (presenter.present)
        presenter.present(configuration(snapshot, presenter));
}

} // namespace SpeedTestShareImage

} // namespace harbex
