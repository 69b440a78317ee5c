/*
 * Draws the system, temperature, activity and disk cards and registers them, with their popups, in
 * the shared registries. When a card is asked for, its factory copies the monitor's figures into
 * plain values, and the card's body picks a layout from the shape of its size and builds the views
 * from those values alone. The monitors are captured by reference, so they must outlive the
 * registered factories and the views these return. One disk reading, held by shared pointer,
 * serves the overview and the disk card. The monitor-backed cards start and stop sampling as they
 * appear and disappear.
 */
#include "Widgets/System/Views/SystemViews.h"

#include "Foundation/UserDefaults.h"
#include "Widgets/Framework/AIFittingText.h"
#include "Widgets/Framework/WidgetFormat.h"
#include "Widgets/Framework/WidgetParts.h"
#include "Widgets/Framework/WidgetPopupContent.h"
#include "Widgets/Framework/WidgetRegistry.h"
#include "Widgets/System/ConnectionMonitor.h"
#include "Widgets/System/GaugeFigures.h"
#include "Widgets/System/SystemMonitor.h"
#include "Widgets/System/TemperatureMonitor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <numeric>

namespace harbex {

using namespace ui;

namespace {

Paint primaryPaint(double opacity = 1) { return Paint(Style::primary).opacity(opacity); }
Paint muted() { return primaryPaint(0.82); }

// Callers order the candidates from the fullest wording to the shortest. An empty list becomes one
// empty string, so there is at least one text to choose from.
View fitting(std::vector<std::string> candidates, Font font, std::optional<double> width = std::nullopt) {
    if (candidates.empty())
        candidates.push_back("");
    return AIFittingText{std::move(candidates), font}.body(width);
}

// An icon and its title side by side, 2 points apart.
View compactLabel(const std::string& symbol, const Paint& iconColor, const std::string& title, Font font) {
    return HStack(Alignment::center, 2, {Symbol(symbol).font(font).foregroundStyle(iconColor), Text(title).font(font)});
}

// Fixed to two decimals, so 1.5 reads "1.50". The write is bounded by the buffer, and a value too
// long for it would be cut off.
std::string twoDigits(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return buffer;
}

// The braces pick the iterator-range constructor, as deque iterators do not convert to double. The
// result is a copy, so a snapshot keeps its history while the monitor goes on sampling.
std::vector<double> listOf(const std::deque<double>& values) { return {values.begin(), values.end()}; }

View sparkline(const std::vector<double>& values, double maxValue, const Paint& color, bool filled) {
    return widgetSparkline(values, maxValue, color, filled);
}

// A near-square tile: one ring with its value and label.
View smallGauge(double fraction, const Paint& color, const std::string& value, const std::string& label, double size) {
    // The ring takes 0.62 of the tile and leaves the rest to the gap and the label. A 50-point
    // tile gets a 31-point ring, a 2-point gap and a 6.5-point label.
    const double d = 0.62 * size;
    return VStack(Alignment::center, 0.04 * size,
                  {
                      widgetMiniRing(fraction, color, d, value),
                      Text(label)
                          .font(Font::system(std::max(0.13 * size, 1.0), Weight::semibold))
                          .foregroundStyle(muted())
                          .lineLimit(1),
                  })
        .frame(size, size);
}

// The first number in /proc/uptime is the seconds since boot. If the file can't be opened or
// parsed, the stream tests false and the uptime is 0.
double systemUptimeSeconds() {
    std::ifstream file("/proc/uptime");
    double seconds = 0;
    file >> seconds;
    return file ? seconds : 0;
}

} // namespace

// ---- Pieces ------------------------------------------------------------------

View Ring::body() const {
    // The ring's outer side is only 0.66 of `size`, so a caller passes more than the width it
    // wants filled: tallSystemCard passes 1.3 × its width and gets a ring 0.858 of that width.
    const double line = 0.07 * size, side = 0.66 * size;
    const auto figures = ringFigures(fraction, valueText);
    // A stroke is centred on its path, so insetting by half the line keeps its outer edge inside
    // the frame. The arc below needs the same inset to lie on this track.
    std::vector<View> layers{Circle().stroke(primaryPaint(0.22), line).padding(line / 2)};
    // With no arc figure, or one of zero, only the faint track is drawn. The text in the middle is
    // shown either way.
    if (figures.arc && *figures.arc > 0)
        layers.push_back(Arc(0, 360 * *figures.arc).stroke(color, line).padding(line / 2));
    std::vector<View> centre{Text(figures.text)
                                 .font(Font::rounded(std::max(0.18 * size, 1.0), Weight::semibold).monospacedDigits())
                                 .lineLimit(1)
                                 .minimumScaleFactor(0.5)};
    // An empty label adds no row, which leaves the figure alone in the centre.
    if (!label.empty())
        centre.push_back(Text(label)
                             .font(Font::system(std::max(0.1 * size, 1.0), Weight::semibold))
                             .foregroundStyle(muted())
                             .lineLimit(1)
                             .minimumScaleFactor(0.5));
    // The padding takes 0.1 of `size` on each side, leaving 0.46 of it for the texts, which shrink
    // to as little as half their size before they are cut.
    layers.push_back(VStack(Alignment::center, 0, std::move(centre)).padding(0.1 * size));
    return ZStack(std::move(layers)).frame(side, side);
}

SystemArrangement systemArrangement(Size size) {
    const double w = size.width, h = size.height;
    // The shorter side counts as at least 1, so a card of zero size doesn't divide by zero: its
    // ratio is 0 and it comes out as small.
    const double shorter = std::max(std::min(w, h), 1.0), r = std::max(w, h) / shorter;
    // Height is tested first because `r` is the same for a tall card and a wide one. 60 × 200
    // gives r = 3.33 and veryTall, 60 × 120 gives r = 2 and tall.
    if (h > 1.5 * w)
        return r >= 3 ? SystemArrangement::veryTall : SystemArrangement::tall;
    // Near-square cards in either direction end here, such as 60 × 52 with r = 1.15.
    if (r < 1.5)
        return SystemArrangement::small;
    // 120 × 52 has r = 2.3 and is medium, 200 × 52 has r = 3.85 and is large.
    return r < 3 ? SystemArrangement::medium : SystemArrangement::large;
}

// The monitor cards have no column layout, so small, tall and very tall all become compact, which
// the cards draw within their shorter side.
MonitorArrangement monitorArrangement(Size size) {
    switch (systemArrangement(size)) {
    case SystemArrangement::medium: return MonitorArrangement::medium;
    case SystemArrangement::large: return MonitorArrangement::large;
    default: return MonitorArrangement::compact;
    }
}

std::string memoryBytes(std::uint64_t bytes) {
    static const char* units[] = {"bytes", "KB", "MB", "GB", "TB", "PB", "EB"};
    // Capped at the largest signed 64-bit value before the conversion, so the largest result is 8
    // EB.
    double value = static_cast<double>(std::min<std::uint64_t>(bytes, std::numeric_limits<std::int64_t>::max()));
    int unit = 0;
    // Each step divides by 1024, not 1000. 17179869184 bytes go through three divisions to 16 and
    // the unit GB. The bound of 6 is the last index of `units`.
    while (value >= 1024 && unit < 6) {
        value /= 1024;
        ++unit;
    }
    // Below 1024 nothing was divided, so the whole number is printed without a decimal.
    if (unit == 0)
        return std::to_string(bytes) + " bytes";
    // One decimal below 100 and none from there on keeps the text about equally long: 16 is
    // written with one decimal, 250 with none.
    return systemLocaleNumber(value, value < 100 ? 1 : 0) + " " + units[unit];
}

// ---- Snapshot ----------------------------------------------------------------

SystemSnapshot SystemSnapshot::of(const SystemMonitor& monitor) {
    // All figures are taken in one go, so a card draws its text, rings and charts from the same
    // sample. `disk` is not filled in here: systemCard adds it for the one layout that shows it.
    SystemSnapshot s;
    s.cpu = monitor.cpu();
    s.cpuUser = monitor.cpuUser();
    s.cpuSystem = monitor.cpuSystem();
    s.coreCount = monitor.coreCount();
    s.cpuHistory = listOf(monitor.cpuHistory());
    s.memoryHistory = listOf(monitor.memoryHistory());
    s.downloadHistory = listOf(monitor.downloadHistory());
    s.uploadHistory = listOf(monitor.uploadHistory());
    s.memoryUsed = monitor.memoryUsed();
    s.memoryTotal = monitor.memoryTotal();
    s.swapUsed = monitor.swapUsed();
    const auto& parts = monitor.memoryParts();
    s.app = parts.app;
    s.wired = parts.wired;
    s.compressed = parts.compressed;
    s.cached = parts.cached;
    s.downloadRate = monitor.downloadRate();
    s.uploadRate = monitor.uploadRate();
    s.downloadTotal = monitor.downloadTotal();
    s.uploadTotal = monitor.uploadTotal();
    s.connection = monitor.connection();
    s.loadAverage = monitor.loadAverage();
    // memoryPressureStats compares these exact words, so a changed spelling here has to be changed
    // there as well.
    switch (monitor.memoryPressure()) {
    case MemoryPressure::normal: s.memoryPressure = "normal"; break;
    case MemoryPressure::warning: s.memoryPressure = "warning"; break;
    case MemoryPressure::critical: s.memoryPressure = "critical"; break;
    }
    // Uptime comes from the system and not from the monitor, so it is read afresh for each
    // snapshot.
    s.uptime = systemUptimeSeconds();
    // The unit is looked up in the settings at each snapshot, so a change shows the next time a
    // card is built.
    auto stored = WidgetSettings::networkSpeedUnit.string(*UserDefaults::standard());
    s.speedUnit = SpeedUnit::fromSetting(stored);
    return s;
}

double SystemSnapshot::memoryFraction() const {
    // A total of zero gives 0 instead of a division by zero, so the rings and percentages have a
    // number to draw.
    return memoryTotal == 0 ? 0 : static_cast<double>(memoryUsed) / static_cast<double>(memoryTotal);
}

double SystemSnapshot::networkScale() const {
    // Download and upload share one top, so their lines can be compared by height. Peaks of 500
    // and 200 give 600, which puts the highest point at five sixths of the chart.
    double peak = 0;
    for (double v : downloadHistory)
        peak = std::max(peak, v);
    for (double v : uploadHistory)
        peak = std::max(peak, v);
    // With an idle network the top stays at 1.2 instead of sinking to 0, so tiny samples are not
    // blown up to full height.
    return peak > 1 ? peak * 1.2 : 1.2;
}

// ---- System card -------------------------------------------------------------

namespace {

// Each figure keeps one colour through its ring, chart and key, which is what lets a reader match
// them. Orange does double duty for disk and upload, and the memory breakdown borrows it for
// compressed memory.
const Paint cpuBlue = Paint(Color::blue);
const Paint memoryPurple = Paint(Color::purple);
const Paint diskOrange = Paint(Color::orange);
const Paint downCyan = Paint(Color::cyan);
const Paint upOrange = Paint(Color::orange);

// `valueSize` is in card units, not points: it is multiplied by `u` like the fixed sizes. The
// value may shrink to 0.6 of its size, while the detail line changes its wording instead.
View headline(const std::string& title, const std::string& value, const Paint& color, std::vector<std::string> detail,
              double valueSize, double u) {
    return VStack(
        Alignment::leading, 0,
        {
            Text(title).font(Font::system(9 * u, Weight::semibold)).foregroundStyle(muted()).lineLimit(1),
            Text(value)
                .font(Font::rounded(valueSize * u, Weight::semibold).monospacedDigits())
                .foregroundStyle(color)
                .lineLimit(1)
                .minimumScaleFactor(0.6),
            fitting(std::move(detail), Font::system(8 * u, Weight::medium).monospacedDigits()).foregroundStyle(muted()),
        });
}

} // namespace

// The candidates run from the fullest to the shortest. The large card shows the user and system
// shares in a column of their own, so its detail line turns to the load average.
std::vector<std::string> SystemWidgetCard::cpuDetail(bool large) const {
    const std::string cores = std::to_string(data.coreCount) + " cores";
    if (large) {
        // front() needs an element, so without a load average only the core count is offered.
        if (data.loadAverage.empty())
            return {cores};
        const std::string load = "Load " + twoDigits(data.loadAverage.front());
        return {load + " · " + cores, load, cores};
    }
    const std::string apps = "Apps " + WidgetFormat::percent(data.cpuUser);
    return {apps + " · System " + WidgetFormat::percent(data.cpuSystem), apps, cores};
}

// networkContent prints the rates as bare numbers, so the unit stays in every candidate and only
// the address and the kind of connection are dropped for space.
std::vector<std::string> SystemWidgetCard::networkDetail(bool large) const {
    const std::string kind = data.connection ? data.connection->kind : "Offline";
    const std::string unit = SpeedUnit::label(data.speedUnit);
    if (large && data.connection && data.connection->address)
        return {kind + " · " + *data.connection->address + " · " + unit, kind + " · " + unit};
    return {kind + " · " + unit, unit};
}

// The load average is offered on the large card only, and is the first thing to go when the line
// is too long.
std::vector<std::string> SystemWidgetCard::overviewDetail(bool large) const {
    const std::string up = WidgetFormat::duration(data.uptime);
    if (large && !data.loadAverage.empty())
        return {"Up " + up + " · Load " + twoDigits(data.loadAverage.front()), "Up " + up};
    return {"Up " + up, up};
}

std::string SystemWidgetCard::loadHelp() const {
    // The text names three averages, so with a list of any other length there is no help at all.
    // This check also keeps the indexes below in range.
    if (data.loadAverage.size() != 3)
        return "";
    return "Load average: " + twoDigits(data.loadAverage[0]) + ", " + twoDigits(data.loadAverage[1]) + ", " +
           twoDigits(data.loadAverage[2]) + " (1, 5 and 15 minutes)";
}

namespace {

// The network rates as the card shows them: both directions in the chosen unit, and the unit's name.
struct SystemRates {
    std::string unitLabel, down, up;
};

// The monitor's rates are in bytes per second and the speed units count bits, hence the factor of
// 8: 1,000,000 bytes per second goes in as 8,000,000.
SystemRates systemRates(const SystemSnapshot& data) {
    return {SpeedUnit::label(data.speedUnit), SpeedUnit::compactNumber(data.speedUnit, data.downloadRate * 8),
            SpeedUnit::compactNumber(data.speedUnit, data.uploadRate * 8)};
}

// `unit` is the length that all sizes scale with: the width for a column card, the height for a
// small one. The unit's name gets a row of its own since the two numbers don't carry it.
View rateStack(const SystemRates& rates, double unit, bool centred) {
    Font font = Font::system(0.17 * unit, Weight::semibold).monospacedDigits();
    return VStack(centred ? Alignment::center : Alignment::leading, (centred ? 0.06 : 0.03) * unit,
                  {
                      compactLabel("arrow.down", downCyan, rates.down, font).lineLimit(1).minimumScaleFactor(0.6),
                      compactLabel("arrow.up", upOrange, rates.up, font).lineLimit(1).minimumScaleFactor(0.6),
                      Text(rates.unitLabel)
                          .font(Font::system(0.12 * unit, Weight::semibold))
                          .foregroundStyle(muted())
                          .lineLimit(1)
                          .minimumScaleFactor(0.6),
                  });
}

// A tall or very tall card: one column of rings and charts.
View tallSystemCard(const SystemWidgetCard& card, const SystemRates& rates, bool veryTall) {
    const SystemSnapshot& data = card.data;
    // A column card is limited by its width, so everything in it scales with `w`, and the height
    // only decides how much is shown.
    const double w = card.size.width, h = card.size.height;
    // The heights are chosen to fit the shortest card of each kind. A tall one is over 1.5 w high,
    // and the CPU ring, gap and chart take 0.858 + 0.12 + 0.5 = 1.478 w. At 3 w, the longer chart
    // brings them to 2.378 w.
    const double chartHeight = (veryTall ? 1.4 : 0.5) * w;
    std::vector<View> rows;
    switch (card.style) {
    case WidgetStyle::cpu:
        rows.push_back(Ring{data.cpu, cpuBlue, "CPU", std::nullopt, 1.3 * w}.body());
        rows.push_back(sparkline(data.cpuHistory, 1, cpuBlue, true).frameHeight(chartHeight));
        break;
    case WidgetStyle::memory:
        rows.push_back(Ring{data.memoryFraction(), memoryPurple, "RAM", std::nullopt, 1.3 * w}.body());
        rows.push_back(sparkline(data.memoryHistory, 1, memoryPurple, true).frameHeight(chartHeight));
        // The amount in use is added only where the very tall card has room below the chart.
        if (veryTall)
            rows.push_back(Text(memoryBytes(data.memoryUsed))
                               .font(Font::system(0.14 * w, Weight::medium))
                               .foregroundStyle(muted())
                               .lineLimit(1)
                               .minimumScaleFactor(0.6));
        break;
    case WidgetStyle::network:
        rows.push_back(rateStack(rates, w, true));
        // Both lines use networkScale(), so they share one top. Upload has no fill, which keeps
        // the download area visible where they cross.
        if (veryTall)
            rows.push_back(ZStack({sparkline(data.downloadHistory, data.networkScale(), downCyan, true),
                                   sparkline(data.uploadHistory, data.networkScale(), upOrange, false)})
                               .frameHeight(1.4 * w));
        break;
    // Any style without a column of its own gets the overview: both rings, and the rates as well
    // on a very tall card.
    default:
        rows.push_back(Ring{data.cpu, cpuBlue, "CPU", std::nullopt, 1.3 * w}.body());
        rows.push_back(Ring{data.memoryFraction(), memoryPurple, "RAM", std::nullopt, 1.3 * w}.body());
        if (veryTall)
            rows.push_back(rateStack(rates, w, true));
    }
    // The side padding leaves 0.88 w, just enough for the rings' 0.858 w.
    return VStack(Alignment::center, 0.12 * w, std::move(rows)).paddingHorizontal(0.06 * w).frame(w, h);
}

// The smallest card: one gauge, or the rates.
View smallSystemCard(const SystemWidgetCard& card, const SystemRates& rates) {
    // There is room for one figure only. Memory and network show their own, and every other style,
    // the overview included, falls through to the CPU gauge.
    const SystemSnapshot& data = card.data;
    const double w = card.size.width, h = card.size.height;
    if (card.style == WidgetStyle::memory)
        return smallGauge(data.memoryFraction(), memoryPurple, WidgetFormat::percent(data.memoryFraction()), "RAM", h)
            .frame(w, h);
    if (card.style == WidgetStyle::network)
        return rateStack(rates, h, false).paddingHorizontal(0.14 * h).frame(w, h, Alignment::leading);
    return smallGauge(data.cpu, cpuBlue, WidgetFormat::percent(data.cpu), "CPU", h).frame(w, h);
}

View cpuContent(const SystemWidgetCard& card, bool large, double u) {
    const SystemSnapshot& data = card.data;
    // The headline has layout priority, so its text is given room first and the chart stretches
    // over what is left, down to 34 u. The chart's top is 1 because the CPU history holds
    // fractions.
    std::vector<View> row{
        headline("CPU", WidgetFormat::percent(data.cpu), primaryPaint(), card.cpuDetail(large), 20, u)
            .layoutPriority(1),
        WidgetChart{{{data.cpuHistory, cpuBlue, true}}, 1, u}.body().frame(
            Frame{.height = 36 * u, .minWidth = 34 * u, .maxWidth = std::numeric_limits<double>::infinity()}),
    };
    // The split into apps and system replaces the medium card's detail line. It keeps its natural
    // width, so only the chart gives way, and its help is empty unless there are three load
    // averages.
    if (large)
        row.push_back(
            VStack(Alignment::leading, 3 * u,
                   {
                       WidgetStat{{"Apps"}, {WidgetFormat::percent(data.cpuUser)}, cpuBlue, 11, u}.body(),
                       WidgetStat{{"System"}, {WidgetFormat::percent(data.cpuSystem)}, Paint(Color::red), 11, u}.body(),
                   })
                .fixedSize()
                .help(card.loadHelp()));
    return HStack(Alignment::center, 7 * u, std::move(row));
}

// The large memory card's bar of what holds the memory, with its key.
View memoryBreakdown(const SystemSnapshot& data, double w, double u) {
    // Counted as at least one byte, so a total of zero does not make the shares below divide by
    // zero.
    const double total = static_cast<double>(std::max<std::uint64_t>(data.memoryTotal, 1));
    // The bar needs a width in numbers, so the rest of the row is subtracted: two gaps of 7 u, and
    // 60 u and 45 u for the columns on either side. A 300 × 52 card has u = 1 and a bar of 181.
    // The floor of 20 u keeps the bar from vanishing.
    const double barWidth = std::max(w - 7 * u * 2 - 60 * u - 45 * u, 20 * u);
    // The order here is the order of the key below. Cached files have a segment but no key line,
    // so the help text accounts for them.
    WidgetPartsBar bar{{{data.app / total, memoryPurple},
                        {data.wired / total, Paint(Color::pink)},
                        {data.compressed / total, diskOrange},
                        {data.cached / total, primaryPaint(0.28)}},
                       u};
    return VStack(Alignment::leading, 4 * u,
                  {
                      bar.body(barWidth),
                      VStack(Alignment::leading, 0.5 * u,
                             {
                                 WidgetKey{memoryPurple, {"App " + memoryBytes(data.app), "App"}, u}.body(),
                                 WidgetKey{Paint(Color::pink), {"Wired " + memoryBytes(data.wired), "Wired"}, u}.body(),
                                 WidgetKey{diskOrange,
                                           {"Compressed " + memoryBytes(data.compressed),
                                            "Comp. " + memoryBytes(data.compressed), "Compressed"},
                                           u}
                                     .body(),
                             })
                          .help("The rest of the bar's light end is files kept in memory to open faster: " +
                                memoryBytes(data.cached)),
                  })
        .maxWidth(Alignment::leading);
}

// The large memory card's pressure and swap.
View memoryPressureStats(const SystemSnapshot& data, double u) {
    // Any word other than these two, an empty one included, reads as Normal in green.
    const bool warning = data.memoryPressure == "warning", critical = data.memoryPressure == "critical";
    return VStack(Alignment::leading, 3 * u,
                  {
                      WidgetStat{{"Pressure"},
                                 {critical  ? "Critical"
                                  : warning ? "Warning"
                                            : "Normal"},
                                 Paint(critical  ? Color::red
                                       : warning ? Color::yellow
                                                 : Color::green),
                                 10,
                                 u}
                          .body(),
                      WidgetStat{{"Swap"}, {memoryBytes(data.swapUsed)}, primaryPaint(), 10, u}.body(),
                  })
        .fixedSize();
}

View memoryContent(const SystemWidgetCard& card, bool large, double u) {
    const SystemSnapshot& data = card.data;
    const double f = data.memoryFraction();
    // The large card leaves the used amount out, because the percentage and the breakdown beside
    // it already tell it. The medium card names both amounts and can fall back to the used one
    // alone.
    std::vector<std::string> detail =
        large ? std::vector<std::string>{"of " + memoryBytes(data.memoryTotal)}
              : std::vector<std::string>{memoryBytes(data.memoryUsed) + " of " + memoryBytes(data.memoryTotal),
                                         memoryBytes(data.memoryUsed)};
    View head =
        headline("Memory", WidgetFormat::percent(f), primaryPaint(), detail, large ? 18 : 20, u).layoutPriority(1);
    // On the large card the headline keeps its natural width, as memoryBreakdown has worked out
    // its bar from fixed shares of the row.
    std::vector<View> row{large ? head.fixedSize() : head};
    // Only the medium card draws the history. On the large one the breakdown and the pressure
    // column take the chart's place.
    if (!large) {
        row.push_back(WidgetChart{{{data.memoryHistory, memoryPurple, true}}, 1, u}.body().frame(
            Frame{.height = 36 * u, .minWidth = 34 * u, .maxWidth = std::numeric_limits<double>::infinity()}));
    } else {
        row.push_back(memoryBreakdown(data, card.size.width, u));
        row.push_back(memoryPressureStats(data, u));
    }
    return HStack(Alignment::center, 7 * u, std::move(row));
}

View networkContent(const SystemWidgetCard& card, const SystemRates& rates, bool large, double u) {
    const SystemSnapshot& data = card.data;
    Font rateFont = Font::rounded(11 * u, Weight::semibold).monospacedDigits();
    // The rates keep their natural width, so digits are not squeezed as they change, and the chart
    // takes up the slack. It is 26 u high, lower than the CPU and memory charts, to make room for
    // the header line above the row.
    std::vector<View> row{
        VStack(Alignment::leading, u,
               {compactLabel("arrow.down", downCyan, rates.down, rateFont).lineLimit(1),
                compactLabel("arrow.up", upOrange, rates.up, rateFont).lineLimit(1)})
            .fixedSize(),
        WidgetChart{
            {{data.downloadHistory, downCyan, true}, {data.uploadHistory, upOrange, false}}, data.networkScale(), u}
            .body()
            .frame(Frame{.height = 26 * u, .minWidth = 30 * u, .maxWidth = std::numeric_limits<double>::infinity()}),
    };
    // The totals are amounts of data, so they are written in bytes, whatever bit unit is chosen
    // for the rates.
    if (large) {
        Font totalFont = Font::rounded(9 * u, Weight::semibold).monospacedDigits();
        row.push_back(
            VStack(Alignment::leading, 0,
                   {
                       Text("Session").font(Font::system(8.5 * u, Weight::medium)).foregroundStyle(muted()),
                       compactLabel("arrow.down", downCyan, WidgetFormat::diskBytes(data.downloadTotal), totalFont)
                           .lineLimit(1),
                       compactLabel("arrow.up", upOrange, WidgetFormat::diskBytes(data.uploadTotal), totalFont)
                           .lineLimit(1),
                   })
                .fixedSize()
                .help("Received and sent since Harbex started"));
    }
    return VStack(Alignment::leading, 4 * u,
                  {
                      WidgetHeader{{"Network"}, card.networkDetail(large), u}.body(card.size.width),
                      HStack(Alignment::center, 7 * u, std::move(row)),
                  });
}

View overviewContent(const SystemWidgetCard& card, bool large, double u) {
    const SystemSnapshot& data = card.data;
    const double w = card.size.width;
    // The shares below leave out the 5 u gaps between the rings: two on the large card, one on the
    // medium. A large card of 220 × 52 has u = 1, and each of its three rings gets (220 - 10) / 3
    // = 70.
    const double f = data.memoryFraction();
    // Each ring stat gets an equal share of the row, so its texts choose for that width.
    const double share = large ? (w - 10 * u) / 3 : (w - 5 * u) / 2;
    // On the medium card memory prefers the amount in use and falls back to the percentage. The
    // large card's narrower thirds show the percentage only.
    std::vector<View> row{
        WidgetRingStat{data.cpu, cpuBlue, {"CPU"}, {WidgetFormat::percent(data.cpu)}, std::nullopt, 17, u}
            .body(share)
            .maxWidth(Alignment::leading),
        WidgetRingStat{f,
                       memoryPurple,
                       {"Memory", "RAM"},
                       large ? std::vector<std::string>{WidgetFormat::percent(f)}
                             : std::vector<std::string>{memoryBytes(data.memoryUsed), WidgetFormat::percent(f)},
                       std::nullopt,
                       17,
                       u}
            .body(share)
            .maxWidth(Alignment::leading),
    };
    // The disk figures are there only because systemCard fills them in for this very layout. Its
    // condition and this one have to stay in step.
    if (large)
        row.push_back(WidgetRingStat{data.disk.usedFraction(),
                                     diskOrange,
                                     {"Disk"},
                                     {WidgetFormat::percent(data.disk.usedFraction())},
                                     std::nullopt,
                                     17,
                                     u}
                          .body(share)
                          .maxWidth(Alignment::leading));
    return VStack(Alignment::leading, 4 * u,
                  {
                      WidgetHeader{{"System"}, card.overviewDetail(large), u}.body(w),
                      HStack(Alignment::center, 5 * u, std::move(row)),
                  });
}

} // namespace

View SystemWidgetCard::body() const {
    const auto arrangement = systemArrangement(size);
    const SystemRates rates = systemRates(data);
    // The column and small layouts return early, so below this point the arrangement is either
    // medium or large and one flag is enough.
    if (arrangement == SystemArrangement::tall || arrangement == SystemArrangement::veryTall)
        return tallSystemCard(*this, rates, arrangement == SystemArrangement::veryTall);
    if (arrangement == SystemArrangement::small)
        return smallSystemCard(*this, rates);

    const bool large = arrangement == SystemArrangement::large;
    // Sizes in the wide layouts are written for a card 52 points high and scaled by `u`. On a card
    // of 104 points u is 2, and a 9 u title is 18 points high.
    const double u = size.height / 52;
    View content;
    // Styles other than these three show the overview, the same fallback as in the column layout.
    if (style == WidgetStyle::cpu)
        content = cpuContent(*this, large, u);
    else if (style == WidgetStyle::memory)
        content = memoryContent(*this, large, u);
    else if (style == WidgetStyle::network)
        content = networkContent(*this, rates, large, u);
    else
        content = overviewContent(*this, large, u);
    return content.frame(size.width, size.height, Alignment::leading);
}

// ---- Temperature -------------------------------------------------------------

namespace {

// The limits are the same as in TemperatureCard::word, so the colour and the word agree. Exactly
// 60 is orange and "Warm", exactly 80 is red and "Hot".
Paint temperatureColor(double t) { return Paint(t < 60 ? Color::green : t < 80 ? Color::orange : Color::red); }

std::string wholeDegrees(double t) {
    // Only the text is rounded. 59.6 reads 60 but is still coloured and named by its true value,
    // as below 60. A figure that can't be rounded becomes a dash.
    auto rounded = WidgetFormat::roundedHalfAwayFromZero(t);
    return rounded ? std::to_string(*rounded) : std::string("—");
}

} // namespace

TemperatureCard::ThermalStat TemperatureCard::thermalStat(ThermalState state) {
    // There is no default case, so a compiler can warn when a state is added. An unknown state
    // leaves the switch and gets the dash in the secondary style.
    switch (state) {
    case ThermalState::nominal: return {"Normal", Color::green};
    case ThermalState::fair: return {"Fair", Color::yellow};
    case ThermalState::serious: return {"Serious", Color::orange};
    case ThermalState::critical: return {"Critical", Color::red};
    case ThermalState::unknown: break;
    }
    return {"\u2014", Style::secondary};
}

std::string TemperatureCard::word(double celsius) { return celsius < 60 ? "Cool" : celsius < 80 ? "Warm" : "Hot"; }

std::string TemperatureCard::text(double celsius) { return wholeDegrees(celsius) + "°"; }

View TemperatureCard::body() const {
    const double w = size.width, h = size.height, m = std::min(w, h);
    // Without a CPU reading there is nothing to scale or colour. A dash stands for a monitor that
    // has not read yet, "N/A" for one that has read and found no CPU temperature.
    if (!cpu) {
        return VStack(Alignment::center, 0.04 * m,
                      {
                          Symbol("thermometer.medium").font(Font::system(std::max(0.24 * m, 1.0))),
                          Text(hasRead ? "N/A" : "—")
                              .font(Font::system(std::max(0.13 * m, 1.0), Weight::semibold))
                              .lineLimit(1)
                              .fixedSize(),
                      })
            .foregroundStyle(muted())
            .frame(w, h);
    }
    // The ring is full at 100 degrees: 72 fills 0.72 of it, and anything hotter is held at 1.
    const double t = *cpu, fraction = std::min(t / 100, 1.0);
    const auto arrangement = monitorArrangement(size);
    if (arrangement == MonitorArrangement::compact)
        return smallGauge(fraction, temperatureColor(t), text(t), "CPU", m).frame(w, h);
    const bool large = arrangement == MonitorArrangement::large;
    const double u = h / 52;
    // A line needs two points, so a shorter history is replaced by the current reading twice,
    // drawn flat. It also means the minimum and maximum below are never sought in an empty list.
    std::vector<double> series = history.size() >= 2 ? history : std::vector<double>{t, t};
    std::vector<View> texts{
        Text("CPU").font(Font::system(9 * u, Weight::semibold)).foregroundStyle(muted()),
        Text(word(t)).font(Font::rounded(12 * u, Weight::semibold)).foregroundStyle(temperatureColor(t)),
    };
    // The large card passes no width because its stack keeps its natural size. On a medium card of
    // 120 × 52, u is 1 and the text has 120 - 26 - 13 - 38 = 43 points to choose for.
    if (hottest)
        // Medium leaves the stack what the ring, the gaps and the thermal stat do not take.
        texts.push_back(fitting({"Hottest " + text(*hottest), text(*hottest) + " max"},
                                Font::system(8 * u, Weight::medium).monospacedDigits(),
                                large ? std::optional<double>() : std::max(w - 26 * u - 13 * u - 38 * u, 0.0))
                            .foregroundStyle(muted()));
    View stack = VStack(Alignment::leading, 0, std::move(texts));
    const ThermalStat heat = thermalStat(thermal);
    // Built on demand, since the medium and large rows place the same stat differently and each
    // uses it once.
    auto thermalView = [&] { return WidgetStat{{"Thermal"}, {heat.word}, heat.color, 10, u}.body(); };
    // The medium stack's frame repeats the width handed to fitting() above. If the two drift
    // apart, the wording is chosen for a width the text doesn't have.
    std::vector<View> row{widgetMiniRing(fraction, temperatureColor(t), (large ? 30 : 26) * u, text(t)),
                          large ? stack.fixedSize()
                                : stack.frameWidth(std::max(w - 26 * u - 13 * u - 38 * u, 0.0), Alignment::leading)};
    if (!large) {
        row.push_back(Spacer(3 * u));
        row.push_back(thermalView().fixedSize().layoutPriority(1));
    } else {
        // These are iterators into `series`, so it must stay unchanged while they are in use
        // below.
        auto [low, high] = std::minmax_element(series.begin(), series.end());
        // The top is 5 degrees above the highest reading and at least 60, so a cool machine draws
        // a low line: a high of 50 gives a top of 60, a high of 72 gives 77.
        row.push_back(WidgetChart{{{series, temperatureColor(t), true}}, std::max(*high + 5, 60.0), u}.body().frame(
            Frame{.height = 32 * u, .minWidth = 22 * u, .maxWidth = std::numeric_limits<double>::infinity()}));
        row.push_back(
            VStack(
                Alignment::leading, 3 * u,
                {
                    WidgetStat{
                        {"Last 5 min"}, {wholeDegrees(*low) + "–" + wholeDegrees(*high) + "°"}, primaryPaint(), 10, u}
                        .body(),
                    thermalView(),
                })
                .fixedSize());
    }
    return HStack(Alignment::center, (large ? 6 : 5) * u, std::move(row)).frame(w, h, Alignment::leading);
}

// ---- Activity ----------------------------------------------------------------

View ActivityCard::body() const {
    const double w = size.width, h = size.height, m = std::min(w, h);
    const auto arrangement = monitorArrangement(size);
    // The compact card has no figures, only the two histories laid over each other, both with a
    // top of 1 so that they can be compared.
    if (arrangement == MonitorArrangement::compact)
        return ZStack(
                   {sparkline(data.memoryHistory, 1, memoryPurple, true), sparkline(data.cpuHistory, 1, cpuBlue, true)})
            .padding(0.14 * m)
            .frame(w, h);
    const double u = h / 52;
    // Shared by the medium and large layouts, which differ only in the frame they give it and in
    // what stands beside it.
    WidgetChart chart{{{data.memoryHistory, memoryPurple, true}, {data.cpuHistory, cpuBlue, true}}, 1, u};
    if (arrangement == MonitorArrangement::medium) {
        return VStack(Alignment::leading, 3 * u,
                      {
                          HStack(Alignment::center, 6 * u,
                                 {
                                     WidgetKey{cpuBlue, {"CPU " + WidgetFormat::percent(data.cpu)}, u}.body(),
                                     WidgetKey{memoryPurple, {"RAM " + WidgetFormat::percent(data.memoryFraction())}, u}
                                         .body(),
                                 })
                              .help("The last two minutes"),
                          chart.body().frameHeight(30 * u),
                      })
            .frame(w, h, Alignment::leading);
    }
    Font cellFont = Font::rounded(10 * u, Weight::semibold).monospacedDigits();
    // Returns exactly four cells: the key, then now, average and peak. The grid below picks them
    // by index, so their order matters.
    auto statRow = [&](const std::string& label, const Paint& color, const std::vector<double>& values, double now) {
        // Without a history both the average and the peak are the current value, which avoids
        // dividing by zero and reading the end of an empty list. Samples of 0.2, 0.4 and 0.6 give
        // 40% and 60%. The 0.0 makes the sum a double.
        double average = values.empty() ? now : std::accumulate(values.begin(), values.end(), 0.0) / values.size();
        double peak = values.empty() ? now : *std::max_element(values.begin(), values.end());
        return std::vector<View>{
            WidgetKey{color, {label}, u}.body().frame(
                Frame{.maxWidth = std::numeric_limits<double>::infinity(), .alignment = Alignment::leading}),
            Text(WidgetFormat::percent(now)).font(cellFont),
            Text(WidgetFormat::percent(average)).font(cellFont),
            Text(WidgetFormat::percent(peak)).font(cellFont),
        };
    };
    // A grid as columns: every column aligned to its trailing edge, the key column to its leading one.
    auto header = [&](const std::string& title) {
        return Text(title).font(Font::system(8 * u, Weight::medium)).foregroundStyle(muted());
    };
    auto cpuRow = statRow("CPU", cpuBlue, data.cpuHistory, data.cpu);
    auto ramRow = statRow("RAM", memoryPurple, data.memoryHistory, data.memoryFraction());
    // The key column has no title, so an invisible one holds its height. Without it the labels
    // would sit one row too high beside their figures.
    std::vector<View> columns{VStack(Alignment::leading, 1.5 * u, {header("Now").opacity(0), cpuRow[0], ramRow[0]})};
    const char* titles[] = {"Now", "Avg", "Peak"};
    // `c` is the cell's index in a row from statRow, where 0 is the key, so the titles are one
    // behind.
    for (int c = 1; c <= 3; ++c)
        columns.push_back(VStack(Alignment::trailing, 1.5 * u, {header(titles[c - 1]), cpuRow[c], ramRow[c]}));
    return HStack(Alignment::center, 6 * u,
                  {
                      HStack(Alignment::bottom, 5 * u, std::move(columns)).fixedSize(),
                      chart.body().frame(Frame{.height = 40 * u, .maxWidth = std::numeric_limits<double>::infinity()}),
                  })
        .frame(w, h, Alignment::leading);
}

// ---- Disk --------------------------------------------------------------------

DiskVolume DiskCard::startup() const {
    for (const auto& volume : volumes)
        if (volume.isStartup)
            return volume;
    // With no volume marked as startup, one is made up from the plain disk reading, so the card
    // has a main volume even when the list is empty.
    return DiskVolume{"/", "/", disk.free, disk.total, true, 0, disk.reserved};
}

std::vector<DiskVolume> DiskCard::others() const {
    std::vector<DiskVolume> result;
    // At most two, in the order of the list, which is as many as the large card's row is divided
    // for.
    for (const auto& volume : volumes)
        if (!volume.isStartup && result.size() < 2)
            result.push_back(volume);
    return result;
}

namespace {

// The startup volume's name, what is free and of how much.
View startupVolumeText(const DiskVolume& main, double textWidth, double u) {
    // All three texts choose their wording for the same width as the frame around them. A name too
    // long for it gives way to "Disk", and the free space drops its "free".
    const std::string free = WidgetFormat::diskBytes(main.free);
    return VStack(Alignment::leading, 0,
                  {
                      fitting({main.name, "Disk"}, Font::system(9 * u, Weight::semibold), textWidth)
                          .foregroundStyle(muted()),
                      fitting({free + " free", free}, Font::rounded(12 * u, Weight::semibold).monospacedDigits(),
                              textWidth),
                      fitting({"of " + WidgetFormat::diskBytes(main.total)},
                              Font::system(8 * u, Weight::medium).monospacedDigits(), textWidth)
                          .foregroundStyle(muted()),
                  })
        .frameWidth(textWidth, Alignment::leading)
        .layoutPriority(1);
}

// The large card's rest of the row: the other volumes' rings, or with none the used and purgeable space.
void addLargeDiskStats(std::vector<View>& row, const DiskVolume& main, const std::vector<DiskVolume>& rest,
                       double textWidth, double u) {
    // Each volume gets the same width as the startup volume's text, ring included, because
    // DiskCard::body divides the row into rest.size() + 1 equal parts.
    for (const auto& volume : rest) {
        const std::string volumeFree = WidgetFormat::diskBytes(volume.free);
        row.push_back(WidgetRingStat{volume.usedFraction(),
                                     Paint(Color::yellow),
                                     {volume.name},
                                     {volumeFree + " free", volumeFree},
                                     std::nullopt,
                                     17,
                                     u}
                          .body(textWidth)
                          .frameWidth(textWidth, Alignment::leading));
    }
    // The rings and the two stats exclude each other: the body sets space aside for the stats only
    // when there are no other volumes.
    if (!rest.empty())
        return;
    row.push_back(
        WidgetStat{{"Used"}, {WidgetFormat::diskBytes(main.used())}, primaryPaint(), 10, u}.body().fixedSize());
    // Linux keeps no purgeable space: a row that always says 0 says nothing.
    if (main.purgeable > 0)
        row.push_back(
            WidgetStat{{"Purgeable", "Can free"}, {WidgetFormat::diskBytes(main.purgeable)}, primaryPaint(), 10, u}
                .body()
                .fixedSize()
                .help("Space the system frees up by itself when it's needed (caches, local snapshots), counted "
                      "as free"));
}

} // namespace

View DiskCard::body() const {
    const double w = size.width, h = size.height, m = std::min(w, h);
    const auto arrangement = monitorArrangement(size);
    if (arrangement == MonitorArrangement::compact) {
        // The compact card takes its figure straight from the disk reading and doesn't look at the
        // list of volumes.
        const double f = disk.usedFraction();
        auto rounded = WidgetFormat::roundedHalfAwayFromZero(f * 100);
        return smallGauge(f, diskOrange, std::to_string(rounded.value_or(0)) + "%", "Disk", m).frame(w, h);
    }
    const bool large = arrangement == MonitorArrangement::large;
    const double u = h / 52;
    const DiskVolume main = startup();
    // Only the large card has room for other volumes. Elsewhere the list stays empty.
    const auto rest = large ? others() : std::vector<DiskVolume>{};
    // The texts choose their candidates for a known width: the share of the row
    // the ring, the gaps and (large) the other volumes or the two stats leave.
    const double afterRing = std::max(w - 30 * u - 6 * u, 0.0);
    // On a large card of 300 × 52, u is 1 and 264 points are left beside the ring. With no other
    // volumes the text gets 264 - 12 - 80 = 172, with two it gets (264 - 12) / 3 = 84.
    double textWidth = afterRing;
    if (large)
        textWidth = rest.empty() ? std::max(afterRing - 12 * u - 80 * u, 0.0)
                                 : (afterRing - 6 * u * rest.size()) / (rest.size() + 1);
    std::vector<View> row{
        widgetMiniRing(main.usedFraction(), diskOrange, 30 * u, WidgetFormat::percent(main.usedFraction())),
        startupVolumeText(main, textWidth, u),
    };
    if (large)
        addLargeDiskStats(row, main, rest, textWidth, u);
    return HStack(Alignment::center, 6 * u, std::move(row)).frame(w, h, Alignment::leading);
}

// ---- Registration ------------------------------------------------------------

namespace {

// One disk reading shared by the overview and the disk card, refreshed at most once a minute.
struct DiskState {
    // Empty until the first reading, which tells "not read yet" apart from a disk that reports
    // zeros.
    std::optional<DiskSpace> disk;
    std::optional<std::vector<DiskVolume>> volumes;
    // Seconds since 1970, one for each reading, as the overview refreshes the space without
    // touching the volumes.
    double diskReadAt = 0, volumesReadAt = 0;
};

void readDisk(DiskState& state, bool withVolumes) {
    const double now = MainQueue::shared().now().secondsSince1970;
    // The first call reads whatever the clock says. After that a reading 59 seconds old is kept
    // and one of 60 is replaced. Once this has run `disk` is set, so callers may dereference it.
    if (!state.disk || now - state.diskReadAt >= 60) {
        state.disk = DiskSpace::read();
        state.diskReadAt = now;
    }
    // Volumes are listed only for a caller that asks. One that passes false must not count on
    // `volumes` being set.
    if (withVolumes && (!state.volumes || now - state.volumesReadAt >= 60)) {
        state.volumes = DiskVolume::all();
        state.volumesReadAt = now;
    }
}

// A card on screen keeps the monitor sampling; with none, nothing samples.
View watchedBy(SystemMonitor& monitor, View body) {
    // Start and stop come as a pair on the same view, so each card takes back its own request when
    // it leaves the screen.
    return std::move(body).onAppear([&monitor] { monitor.startWatching(); }).onDisappear([&monitor] {
        monitor.stopWatching();
    });
}

// The overview's large card shows the disk beside the figures, unless its face is one figure alone.
View systemCard(SystemMonitor& monitor, DiskState& state, const WidgetCardContext& card) {
    SystemSnapshot data = SystemSnapshot::of(monitor);
    // A card with no style of its own is drawn as the overview.
    const WidgetStyle style = card.style.value_or(WidgetStyle::overview);
    // The test matches the one layout that draws the disk ring, so other cards cost no disk
    // reading. readDisk has to come before the dereference, as it is what fills `state.disk`.
    if (systemArrangement(card.size) == SystemArrangement::large && style != WidgetStyle::cpu &&
        style != WidgetStyle::memory && style != WidgetStyle::network) {
        readDisk(state, false);
        data.disk = *state.disk;
    }
    return watchedBy(monitor, SystemWidgetCard{std::move(data), style, card.size}.body());
}

View temperatureCard(TemperatureMonitor& temperatures, SystemMonitor& monitor, const WidgetCardContext& card) {
    // The card owns a copy of the history, so it doesn't depend on the monitor's list while it is
    // drawn.
    std::vector<double> history(temperatures.history().begin(), temperatures.history().end());
    View body = TemperatureCard{temperatures.cpu(), temperatures.hottest(), std::move(history), temperatures.hasRead(),
                                card.size,          monitor.thermalState()}
                    .body();
    // Its thermal state comes with the monitor's samples.
    if (card.isPreview)
        return watchedBy(monitor, std::move(body));
    // A card in use watches both monitors, one for the temperatures and one for the thermal state.
    // A preview has returned above with the system monitor alone, so it doesn't start the
    // temperature readings.
    return body
        .onAppear([&temperatures, &monitor] {
            temperatures.startWatching();
            monitor.startWatching();
        })
        .onDisappear([&temperatures, &monitor] {
            // Has to mirror the two starts above, or one of the monitors would be left with a
            // request that nobody takes back.
            temperatures.stopWatching();
            monitor.stopWatching();
        });
}

void registerSystemPopups(SystemMonitor& monitor, TemperatureMonitor& temperatures, const NetworkPopupHooks& hooks) {
    auto& popups = WidgetPopupContent::shared();
    // The hooks are captured by copy because the parameter is gone by the time a popup opens. The
    // monitor is captured by reference and has to live on.
    popups.registerContent(WidgetPopupContent::Popup::system, [&monitor, hooks](const WidgetPopupContext&) {
        return liveSystemPopup(monitor, ConnectionMonitor::shared(), SpeedTest::shared(), hooks);
    });
    // Opened from its own card, the network popup has no page to return to, so `back` is left
    // empty and no "System" button is shown.
    popups.registerContent(WidgetPopupContent::Popup::network, [&monitor, hooks](const WidgetPopupContext&) {
        return liveNetworkPopup(monitor, ConnectionMonitor::shared(), SpeedTest::shared(), {}, hooks)
            .frame(Frame{.maxWidth = infinity, .alignment = Alignment::topLeading});
    });
    popups.registerContent(WidgetPopupContent::Popup::temperature,
                           [&temperatures](const WidgetPopupContext&) { return liveTemperaturePopup(temperatures); });
}

} // namespace

void registerSystemWidgets(SystemMonitor& monitor, TemperatureMonitor& temperatures, NetworkPopupHooks hooks) {
    auto& registry = WidgetRegistry::shared();
    // Each factory that needs the disk holds a copy of this pointer, so the reading lives as long
    // as they do and is shared between them.
    auto state = std::make_shared<DiskState>();
    // One factory serves all four kinds and never looks at the kind: the face is decided by the
    // style in the card's context.
    for (auto kind : {DockWidgetKind::system, DockWidgetKind::cpu, DockWidgetKind::memory, DockWidgetKind::network})
        registry.registerCard(
            kind, [&monitor, state](const WidgetCardContext& card) { return systemCard(monitor, *state, card); });
    registry.registerCard(DockWidgetKind::cpuTemperature, [&temperatures, &monitor](const WidgetCardContext& card) {
        return temperatureCard(temperatures, monitor, card);
    });
    registry.registerCard(DockWidgetKind::activity, [&monitor](const WidgetCardContext& card) {
        return watchedBy(monitor, ActivityCard{SystemSnapshot::of(monitor), card.size}.body());
    });
    // This card doesn't watch the monitor, as none of its figures come from it. Passing true makes
    // readDisk fill both optionals, which the next line dereferences.
    registry.registerCard(DockWidgetKind::disk, [state](const WidgetCardContext& card) {
        readDisk(*state, true);
        return DiskCard{*state->disk, *state->volumes, card.size}.body();
    });
    registerSystemPopups(monitor, temperatures, hooks);
}

} // namespace harbex
